#include "runs/runbatch.h"

#include <QFileInfo>

#include "enginecommand.h"

RunBatch::RunBatch(QObject *processParent) : engine(new QProcess(processParent)) {
  engine->setProcessChannelMode(QProcess::MergedChannels);
}

void RunBatch::begin(qint64 size) {
  batchIndex = 0;
  batchSize = size;
}

bool RunBatch::stop() {
  batchIndex = batchSize;
  // The run may have ended (and been registered) meanwhile: then there is
  // nothing left to kill or delete.
  if (engine->state() == QProcess::NotRunning) return false;
  aborting = true;  // its directory goes once the process has ended
  engine->kill();
  return true;
}

bool RunBatch::takeAborted() {
  const bool was = aborting;
  aborting = false;
  return was;
}

QString RunBatch::missingResult() const {
  for (const QString &path : results)
    if (!QFileInfo::exists(path)) return path;
  return QString();
}

void RunBatch::start(const EngineCommand &command, const QStringList &lookedIn) {
  // Set before the start, which may report a failure before it returns.
  aborting = false;
  lookedInVain = lookedIn;
  engine->start(command.program, command.arguments());
}
