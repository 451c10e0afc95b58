// A run's place in its project: its name from the project's run counter, its
// folder, the result files it must leave and the criteria read from them.
// The shell's local batches and the cluster batches name, check and register
// their runs through these, so that a run is the same record either way.
#ifndef FENK_RUNRECORD_H
#define FENK_RUNRECORD_H

#include <QString>
#include <QStringList>

#include "project.h"
#include "run.h"

// The name of the run numbered `counter`: the project's base name, "_RUN_",
// the counter padded with zeros to six digits (more digits past a million).
QString runName(const Project &project, qint64 counter);

// Raises the project's counter to the next run name that no folder or link
// of the project folder holds, so no run writes into another's files, and
// gives that name. False when the counter has reached INT_MAX.
bool takeNextRunName(Project &project, QString *name);

// The run's result paths, relative to the project folder: run name + "/" +
// the data file's name + "LH.png", "AL.txt", and so on.
void setResultPaths(Run &run, const QString &dataFile);

// The six files a run must leave to be registered, as absolute paths, in the
// order they are tested: LH.png, AL.txt, DIC.txt, COR.txt, AP.png, TR.txt.
QStringList registrationFiles(const Project &project, const Run &run);
// The first of `files` that does not exist; empty when all do.
QString firstMissing(const QStringList &files);

// The first line of a criterion file, as text: up to the first line break,
// the whole file without one, empty when it cannot be read.
QString firstLine(const QString &path);
// Reads L, DIC and COR from the run's AL.txt, DIC.txt and COR.txt.
void readCriteria(const Project &project, Run &run);

// Whether `dirName` is a run folder of the project: a direct child of its
// folder, not a link, named after the project with "_RUN_" and digits.
bool isRunDirectory(const Project &project, const QString &dirName);
// Removes a run folder of the project and the files in it; anything that is
// not a run folder of the project is left alone.
void removeRunDirectory(const Project &project, const QString &dirName);

#endif
