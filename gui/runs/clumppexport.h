// The files the summary exports: the table as tab-separated text, and the
// popfile and paramfile of CLUMPP (which aligns the cluster labels of
// replicate runs). Building the texts is kept apart from the dialog so that
// their layouts can be checked byte for byte; writing goes through
// saveWholeFiles, so a failed export never leaves a file that looks complete.
#ifndef FENK_CLUMPPEXPORT_H
#define FENK_CLUMPPEXPORT_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace clumpp {

// The table export: the header line, then one line per row, fields joined by
// a tab, each line ended by a line feed. The rows hold the cells of the
// columns Run Label, Kmax, DIC, Correlation, Used Admixture? and Trend Degree.
QByteArray tableText(const QList<QStringList> &rows);

// The membership rows of one run, each as read without its line end.
struct RunRows {
  QString run;
  QString path;  // the file they were read from
  QList<QByteArray> rows;
};

// Estimated memberships: the text results file starts with a title line, a
// header line and one row per individual. Reads at most `n` rows and stops at
// the first line without a word character (the end of the table), so a
// short table yields fewer than n rows. False with a message when the file
// cannot be read.
bool readEstimatedRows(const QString &path, int n, RunRows *out, QString *error);
// Predicted memberships: a membership file; after its title and header
// lines every line with a word character is a row, blank lines are dropped.
bool readPredictedRows(const QString &path, RunRows *out, QString *error);

// Why these runs cannot be exported together, or "" when every run has the
// same number of rows (and at least one), equal to `expected` when it is
// >= 0. CLUMPP reads C rows per run and would silently mix individuals.
QString rowCountProblem(const QList<RunRows> &runs, int expected);

// The popfile: per run its rows, each ended by a line feed, then two empty
// lines (CLUMPP separates the runs by them, also after the last one).
QByteArray popfileText(const QList<RunRows> &runs);

// The 22-key paramfile for a popfile named popfileName (no directory: CLUMPP
// runs in the popfile's folder), K clusters, C rows per run and R runs.
// Some keys end with one blank, as CLUMPP's own sample file has them.
QByteArray paramfileText(const QString &popfileName, int K, int C, int R);

// CLUMPP reads the names of its files into fixed buffers and stops at a
// blank: a popfile name with a blank cannot be opened, and with more than 83
// characters the output name built from it is cut short. "" when fine.
constexpr int kMaxPopfileName = 83;
QString popfileNameProblem(const QString &fileName);

// Whether two paths name the same file (also through links or "..");
// a path that does not exist yet is compared by where a write to it lands.
bool sameFile(const QString &a, const QString &b);

// Where a write to `path` lands: its links followed, also a dangling last
// one (a link to a file not there yet leads the write to that place), and
// its folder made canonical. "" when its links run in a loop or too deep.
// An export checks and writes this path, so the check sees the real target.
QString writeTarget(const QString &path);

// The files of a project that no export may write over: named files (the
// project file, its data, Voronoi files, pictures) and everything inside its
// run folders, new files included (a run folder goes with its run).
struct OwnedFiles {
  QStringList files;
  QStringList folders;
};
// The owned file that writing `path` would replace (`path` itself when it
// lies in an owned folder), or "" when none.
// Compared where the write lands (writeTarget), so symbolic links, dangling
// ones included, and ".." do not hide one.
QString ownedBy(const OwnedFiles &owned, const QString &path);

}  // namespace clumpp

#endif
