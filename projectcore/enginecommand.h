// The engine command lines of a run: the program and its argument list, each
// option one argument with its value glued on, as fenk and fenkAdm read them.
//
// What: builds the command of a run without admixture ("./fenk") or with
// admixture ("./fenkAdm") from the project, the run and the run's files.
// Contract: the program is started with this argument list, never through a
// command string, so blanks, tabs and quotes in paths and values stay inside
// their argument and no value can add an option. An empty value of an option
// that the engine takes bare (-p, -g, -m of fenkAdm) is passed as the bare
// option; "-ref" is passed only with a reference column; no argument is
// empty. The counts of the project must be checked by the caller
// (projectCountsProblem) before a command is built from them.
// echo() renders the command as text for the information window, a value
// holding a blank wrapped in double quotes.
#ifndef FENK_ENGINECOMMAND_H
#define FENK_ENGINECOMMAND_H

#include <QList>
#include <QString>
#include <QStringList>

#include "project.h"
#include "run.h"

struct EngineCommand {
  struct Option {
    QString name;   // "-F", "-ref", ...
    QString value;  // glued to the name; empty: the bare option
    bool quotedInEcho = false;
  };
  QString program;
  QList<Option> options;

  QStringList arguments() const;
  QString echo() const;
};

// The files a run hands to its engine besides the data file.
struct RunFiles {
  QString runDirectory;   // output folder, made before the start
  QString configuration;  // the configuration to continue from; empty: none
  QString voronoi;        // the project's Voronoi file
};

EngineCommand fenkCommand(const Project &project, const Run &run, const RunFiles &files);
EngineCommand fenkAdmCommand(const Project &project, const Run &run, const RunFiles &files);

// Where a run without admixture finds fenk: "./fenk" in the current folder,
// as the engines are started, else fenk in programFolder (the folder of the
// fenkgui executable), started by its absolute path. A candidate counts only
// when it is an executable file. program is empty when neither folder holds
// one; folders names the folders looked in, in order, each once.
struct EngineLocation {
  QString program;
  QStringList folders;
};
EngineLocation locateFenk(const QString &programFolder);

// The shell's reference manual, manual.pdf: beside the program (a build
// tree), else where an install puts documentation (PREFIX/share/doc/fenk
// beside PREFIX/bin). When neither holds it, the path beside the program.
QString locateManual(const QString &programFolder);

// A count of the project as the engines take it: plain decimal digits (no
// sign, blank or separator) from 0 to INT_MAX. False for anything else.
bool plainCount(const QString &text, int *value = nullptr);

// The first count of the project (N, A, L, covariates, extra rows and
// columns, dummies) that is not a plain count, as a sentence for a warning;
// empty when all are.
QString projectCountsProblem(const Project &project);

#endif
