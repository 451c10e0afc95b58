// The open project record and its project file (an INI file, ".tp").
#ifndef FENK_PROJECT_H
#define FENK_PROJECT_H

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <set>

#include "run.h"

class Project {
public:
  QString name;
  QString path;
  QString data;
  QString geoData;
  QString v;
  QString n;
  QString c;
  QString znoAdm;
  QString zadmCAR;
  QString zadmBYM;
  QString mlAdmCAR;
  QString mlAdmBYM;
  QString mlnoAdm;
  bool hasGeo = false;
  bool sp = false;
  bool rc = false;
  bool hasReferenceCol = false;
  bool hasSpatialCoord = false;
  QString N;
  QString D;
  QString A;
  QString L;
  QString nQuantVar;
  QString nQualVar;
  QString M;
  QString R;
  QString C;
  int i = 0;
  QList<Run> runs;

  // The part of the project name before its first dot: heads run names and the tree.
  QString baseName() const;
  // What names the summary's charts ("<it>DIC.png"): the base name, or,
  // when another project file of the folder shares the base name (two such
  // projects made before New Project refused it), the name without its
  // ".tp", so that the two never write over each other's charts.
  QString chartName() const;
};

// Names the files a project keeps beside its data file (`data` set): the
// configuration and lowest-DIC files of each model and, with coordinates
// (`hasSpatialCoord` set), the Voronoi file and pictures, else "No".
void nameDataFiles(Project &project);

// Another project file (".tp") in the folder `dir` whose name shares its
// part before the first dot with `projectFileName` (a name, no folder): the
// two would name their run folders, batches and charts alike. Empty when
// there is none.
QString projectSharingBaseName(const QString &dir, const QString &projectFileName);

typedef std::set<QString> PredictionCodes;  // sorted by UTF-16 code units

// Writes the project, its codes and runs. False for an empty path or when the
// file could not be written; *error (when given) then names the file and the
// system's reason ("Cannot write <path>: No space left on device").
bool writeProjectFile(const QString &fileName, const Project &project, const PredictionCodes &codes,
                      QString *error = nullptr);
// Reads a project file. Sets name and path from the file name first (also on
// failure); false for an empty path, a file that is not a regular file or a
// missing or different signature, in which case nothing else changes.
// A damaged file (lines that cannot be read, a file cut short, arrays whose
// counts do not match the entries they hold, a key of the project's sections
// or a list that the writer always writes missing) still reads whatever
// entries it holds, missing keys taking their defaults; `damage`, when given,
// receives one line per problem found, and stays empty for a sound file.
bool readProjectFile(const QString &fileName, Project &project, PredictionCodes &codes,
                     QStringList *damage = nullptr);
// The values that fill the run dialog of a freshly opened project.
void resetDefaultRun(Run &run);

// The shell makes files beside a project file whose names add to the project
// file's name: its lock "<name>.lock", QLockFile's "<name>.lock.rmlock" while
// it takes over a stale lock, a save's temporary "<name>.XXXXXX", a damaged
// file's copy "<name>.damaged<k>", run folders "<base>_RUN_<number>". Each
// must fit the folder's limit on a name (255 bytes mostly), else the project
// would be saved no more and locked no more.
//
// The longest project file name, in bytes of its encoded form, that the
// folder `dir` takes.
int longestProjectFileName(const QString &dir);
// Whether the file name of `projectFile`, and of the file it is a link to,
// leave room for the names made beside it. *length (the longer name's bytes)
// and *longest (its folder's longest project file name) when given.
bool projectFileNameFits(const QString &projectFile, int *length = nullptr, int *longest = nullptr);

// The name of the k-th copy (k >= 1) of a damaged project file, kept beside
// the name it was opened by: "<name>.damaged", then "<name>.damaged<k>".
QString damagedCopyName(const QString &projectFile, int k);
// The damaged copies that are there, beside the name given and beside the
// file it is a link to.
QStringList damagedCopies(const QString &projectFile);

class QLockFile;

// Keeps a project open in one shell at a time. The lock is a file beside the
// project file ("<project file>.lock") naming the holder's process, program
// and host; a lock left by a process that no longer runs on this host is
// taken over. Whatever is not a plain file at the lock's place (a FIFO, a
// link, a folder) counts as a lock held by an unknown process: it is never
// opened, so it cannot block the shell. So does a lock this user cannot
// read (another user's): only a lock read whole that names nobody, left
// half-written by a crash, is removed once it is old. Released by unlock()
// or when the object dies.
class ProjectLock {
public:
  enum Result {
    Locked,       // this object holds the project's lock (also when it held it already)
    HeldByOther,  // another shell holds it (or a lock that cannot be read); see holder()
    NoLock,       // nothing can be written beside the project file (a read-only folder)
    Failed        // the lock file cannot be made for another reason (a full disk, a name too long)
  };
  ProjectLock();
  ~ProjectLock();
  ProjectLock(const ProjectLock &) = delete;
  ProjectLock &operator=(const ProjectLock &) = delete;

  // Locks the project file `projectFile`, giving up any other project first.
  Result lock(const QString &projectFile);
  void unlock();
  bool isLocked() const { return file != nullptr; }
  // After HeldByOther: "process <pid> on <host>" (or "an unknown process"),
  // and after any result the lock file's path.
  QString holder() const { return holderText; }
  QString lockFileName() const { return lockPath; }
  // After Failed: the system's reason ("No space left on device"), or empty
  // when none is known.
  QString failureReason() const { return reasonText; }
  // The lock file's path for a project file (the project file's real path,
  // so that every path reaching one file reaches one lock).
  static QString lockFileFor(const QString &projectFile);

private:
  std::unique_ptr<QLockFile> file;
  QString lockPath;
  QString holderText;
  QString reasonText;
};

#endif
