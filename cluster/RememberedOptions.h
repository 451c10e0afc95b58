// The cluster options last used with a project, by the shell's Run on
// Cluster or by fenkbatch submit: what either offers next for that project.
//
// Contract: kept in the user's settings of the shell (QSettings of the
// organisation "Kelvara" and the application "FENK GUI"), one group per
// project file's absolute path. A project never sent to a cluster gets the
// defaults. A counted seed is remembered as the one after the batch's last,
// so that the next batch goes on from there.
#ifndef FENK_REMEMBEREDOPTIONS_H
#define FENK_REMEMBEREDOPTIONS_H

#include <QString>

#include "ClusterBatch.h"

namespace fenkcluster {

ClusterOptions rememberedOptions(const QString &projectFile);
// Remembers the options a batch was planned with; `batch`, when given, moves
// a counted seed past its runs' seeds.
void remember(const QString &projectFile, const ClusterOptions &options, const Batch *batch = nullptr);

}  // namespace fenkcluster

#endif
