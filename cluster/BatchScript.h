// The array script of a cluster batch, batch.sh: what each task runs.
#ifndef FENK_BATCHSCRIPT_H
#define FENK_BATCHSCRIPT_H

#include <QByteArray>
#include <QString>

#include "ClusterBatch.h"

namespace fenkcluster {

// The job's name: "fenk-", the batch's name in characters that need no
// quoting, "-" and 8 hex digits of a hash of the batch folder's absolute
// path. It tells this batch's jobs from those of a batch of the same name in
// another folder, so that a job whose id was never recorded (a submission
// cut short, a batch submitted again by hand) is found by its name.
QString jobName(const Batch &batch);

// The script's text.
QByteArray batchScript(const Project &project, const Batch &batch);

}  // namespace fenkcluster

#endif
