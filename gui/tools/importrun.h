// The genotype import as the shell runs it: the fenkimport program beside the
// shell's executable, run as a child process so that an import too large for
// the memory, or one that fails in any other way, cannot take the shell down.
// Here: the program's place, its command line from the form's options, the
// counts read back from its summary, and what a killed fenkimport leaves
// behind removed.
#ifndef FENK_IMPORTRUN_H
#define FENK_IMPORTRUN_H

#include <QString>
#include <QStringList>
#include <vector>

#include "VcfImport.h"

// fenkimport beside the shell's executable, or the program set below.
QString importProgram();
// Tests: the program built beside the shell (the tests' own folder has none);
// an empty path restores the default.
void setImportProgram(const QString &path);

// The command line (no shell) for `options`; paths are made absolute, so that
// none starts with "--". Empty, with the reason in *problem, when a column
// name cannot be passed (empty, holding a comma, or starting with "--").
QStringList importArguments(const fenktools::ImportOptions &options, QString *problem);

// The counts of the summary fenkimport prints (fenktools::ImportSummary) into
// `result`; false when one of them is missing.
bool readImportSummary(const QString &summary, fenktools::ImportResult &result);

// The files an import writes: the data file, its loci file and its levels file.
QStringList importOutputs(const QString &dataFile);

// What a file was before an import, to tell one the import put there.
struct FileMark {
  QString path;
  bool existed = false;
  qint64 device = 0, inode = 0, size = 0, mtimeNs = 0;
};
std::vector<FileMark> markFiles(const QStringList &paths);

// After fenkimport (its file name `program`, its process `pid`) was killed:
// removes its temporaries in the outputs' folder (named after program and
// process, see fileio/OwnedTemp.h) and every output that is not the file it
// was before (renamed into place before the kill): nothing of the import is
// left. Files of other programs and processes are left alone.
void removeImportLeftovers(const QString &program, qint64 pid, const std::vector<FileMark> &before);

#endif
