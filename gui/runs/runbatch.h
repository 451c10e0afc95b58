// The run batch: the engine process and where the batch stands. One engine
// runs at a time; the main window's run slots start each run of the batch,
// report the process's signals and register the runs that succeed, and ask
// the batch where it is, what the process last reported and which result
// files the running run must leave.
//
// The process is a child of the window given at construction (it is
// deleted with that window); its standard output and error are merged.
#ifndef FENK_RUNBATCH_H
#define FENK_RUNBATCH_H

#include <QProcess>
#include <QString>
#include <QStringList>
#include <array>

struct EngineCommand;

class RunBatch {
public:
  // The six files a run must leave to be registered, in the order they are
  // tested.
  enum ResultFile { LH = 0, AL, DIC, COR, AP, TR, ResultFileCount };

  explicit RunBatch(QObject *processParent);

  QProcess *process() const { return engine; }

  // The state the process last reported (the main window records each
  // state change as it arrives); NotRunning at first.
  QProcess::ProcessState state() const { return reported; }
  void recordState(QProcess::ProcessState state) { reported = state; }

  // The run being performed, from 0, and the number of runs in the batch;
  // 64 bits: a batch is (upper K - lower K + 1) x runs per K, each up to
  // INT_MAX.
  qint64 index() const { return batchIndex; }
  qint64 size() const { return batchSize; }
  // A run of the batch is still to start.
  bool hasNext() const { return batchIndex < batchSize; }
  // No engine runs and no run of the batch is left to start.
  bool isOver() const { return reported == QProcess::NotRunning && batchIndex >= batchSize; }

  // A new batch of size runs, at its first run.
  void begin(qint64 size);
  // A run has ended (whatever its outcome): the batch moves on.
  void advance() { ++batchIndex; }
  // Ends the batch: no further run starts. When an engine still runs it is
  // killed and its run marked aborted, and true is returned.
  bool stop();
  // Whether the run that just ended was killed by stop(); clears the mark.
  bool takeAborted();

  // Absolute paths of the running run's six result files, by ResultFile.
  void expectResults(const std::array<QString, ResultFileCount> &paths) { results = paths; }
  QString result(ResultFile file) const { return results[file]; }
  // The first of the six files that does not exist; empty when all do.
  QString missingResult() const;

  // Starts the engine. lookedIn: the folders searched in vain for fenk
  // (empty when it was found or not needed), for the error line of a failed
  // start.
  void start(const EngineCommand &command, const QStringList &lookedIn);
  const QStringList &fenkLookedIn() const { return lookedInVain; }

private:
  QProcess *engine;
  QProcess::ProcessState reported = QProcess::NotRunning;
  qint64 batchIndex = 0;
  qint64 batchSize = 0;
  bool aborting = false;  // the running engine was killed by stop()
  QStringList lookedInVain;
  std::array<QString, ResultFileCount> results;
};

#endif
