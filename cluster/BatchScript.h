// The array script of a cluster batch, batch.sh: what each task runs.
#ifndef FENK_BATCHSCRIPT_H
#define FENK_BATCHSCRIPT_H

#include <QByteArray>
#include <QString>

#include "ClusterBatch.h"

namespace fenkcluster {

// The job's name: the batch's, in characters that need no quoting.
QString jobName(const QString &batchName);

// The script's text.
QByteArray batchScript(const Project &project, const Batch &batch);

}  // namespace fenkcluster

#endif
