// A project around a small fenksim data file, written as the new-project
// dialog records it, for the cluster batch tests; and fenkbatch run as a
// user runs it.
#ifndef FENK_TESTS_CLUSTER_PROJECT_H
#define FENK_TESTS_CLUSTER_PROJECT_H

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "project.h"
#include "runchoice.h"

namespace cluster_test {

// Data of N diploid individuals at L loci with one quantitative covariate
// and coordinates, and the project "lake.tp" around it in `dir`.
inline bool MakeSimProject(const QString &dir, int N, int L, Project *p, QString *file) {
  const int status = QProcess::execute(QStringLiteral(FENK_BIN_DIR "/fenksim"),
                                       {"--seed=5", "--N=" + QString::number(N), "--L=" + QString::number(L),
                                        "--alleles=3", "--K=2", "--quant=1", "--coords", "--out=" + dir + "/pop.txt"});
  if (status != 0) return false;
  Project &q = *p;
  q = Project();
  q.name = "lake.tp";
  q.path = dir;
  q.data = "pop.txt";
  q.hasSpatialCoord = true;
  nameDataFiles(q);
  q.N = QString::number(N);
  q.D = "0";
  q.A = "2";
  q.L = QString::number(L);
  q.nQuantVar = "1";
  q.nQualVar = "0";
  q.M = "-9";
  q.R = "0";
  q.C = "0";
  *file = dir + "/lake.tp";
  return writeProjectFile(*file, q, {});
}

// Runs of K 2 and 3, two each, of 30 sweeps: a batch of four small runs.
inline RunChoice SmallChoice() {
  RunChoice c;
  c.fromK = "2";
  c.multipleK = true;
  c.toK = "3";
  c.runsPerK = "2";
  c.sweeps = "30";
  c.burnIn = "10";
  c.trendIndex = 1;
  c.psi = "0.6";
  c.sigma = "1.0";
  c.lambda = "1.0";
  c.scOpt = "m";
  return c;
}

inline QByteArray FileBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct Ran {
  int status = -1;
  QString out, err;
};

// fenkbatch with these arguments; `env` changes the environment it gets.
inline Ran RunFenkbatch(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                        int msecs = 180000) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(FENK_BIN_DIR "/fenkbatch"), args);
  Ran r;
  if (!p.waitForFinished(msecs)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
  r.err = QString::fromLocal8Bit(p.readAllStandardError());
  return r;
}

// The entries of a folder, sorted, for "nothing was added or removed".
inline QStringList Listing(const QString &dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace cluster_test

#endif
