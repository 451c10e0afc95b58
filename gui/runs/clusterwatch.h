// Follows the open project's cluster batches for the main window.
//
// What: every few seconds, tells the state of every run of every batch of
// the project, and says so (looked()); the main window then registers the
// finished runs and shows the states.
// Contract: nothing here waits on the GUI thread: squeue (one per cluster
// that the batches name), then sacct when a run left the queue without a
// status, run as QProcesses whose answers arrive as events, one after the
// other. The queue is asked only while a run may still change. A batch is
// read once, when it first appears; a look costs a few folder listings per
// batch beside the answers.
// follow(nullptr) stops following (the project closed) and drops what was
// read; a squeue still running then is killed.
#ifndef FENK_CLUSTERWATCH_H
#define FENK_CLUSTERWATCH_H

#include <QDateTime>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include "ClusterFollow.h"
#include "Slurm.h"

class ClusterWatch : public QObject {
  Q_OBJECT
public:
  explicit ClusterWatch(QObject *parent = nullptr);
  ~ClusterWatch() override;

  // The project to follow (not owned; it must outlive the following), or
  // nullptr. A new project is looked at at once.
  void follow(const Project *project);
  // A look as soon as the event loop runs (after a submission or a cancel).
  void lookSoon();
  void setInterval(int msecs) { timer.setInterval(msecs); }

  QList<fenkcluster::BatchView> &views() { return batches; }
  // What the last look's squeue and sacct said (known false when squeue
  // could not be asked).
  const fenkcluster::QueueView &queueView() const { return last; }
  // Why the last look could not ask the queue; empty when it could.
  QString queueProblem() const { return problem; }
  bool looking() const { return queue != nullptr; }

signals:
  // The states were told anew.
  void looked();

private:
  void look();
  void askNext();
  void answered(const fenkcluster::ToolCall &call, const fenkcluster::ToolResult &result);
  void told();
  void readNewBatches();

  const Project *project = nullptr;
  QTimer timer;
  QProcess *queue = nullptr;  // the squeue or sacct being asked
  QList<fenkcluster::ToolCall> pending;  // the look's calls still to make
  fenkcluster::QueueView seen;           // their answers so far
  fenkcluster::QueueView last;           // the last look's, whole
  QDateTime accountingAsked;             // when sacct was last asked
  bool lookAgain = false;     // a look was asked for while it was out
  QList<fenkcluster::BatchView> batches;
  QString problem;
  QStringList unreadable;  // batch folders that could not be read, told once
};

#endif
