// fenkbatch: a project's run batches on a SLURM cluster, from the command
// line. submit writes a batch and sends it as one job array; status lists
// every cluster run of the project and registers the finished ones when the
// project is not open in the shell; cancel ends a run or the project's
// unfinished batches.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <climits>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <functional>
#include <string>

#include <unistd.h>

#include "BatchText.h"
#include "ClusterBatch.h"
#include "ClusterFollow.h"
#include "RememberedOptions.h"
#include "LongOptions.h"
#include "Slurm.h"
#include "enginecommand.h"
#include "project.h"
#include "runchoice.h"
#include "runrecord.h"

using namespace fenkcluster;

namespace {

// One text serves all three subcommands: each hands it to its LongOptions, which prints it for
// --help, and main prints it when no subcommand is given. The defaults named here are plain text;
// the run defaults in use come from resetDefaultRun, so a change there has to be repeated here.
const char *const kHelp =
    "Usage: fenkbatch submit --project=FILE --K=LOW[-HIGH] [options]\n"
    "       fenkbatch status --project=FILE [--tsv]\n"
    "       fenkbatch cancel --project=FILE [--run=NAME]\n"
    "Runs a FENK project's batch of runs on a SLURM cluster as one job array, one\n"
    "task per run, and registers each finished run into the project as the shell\n"
    "registers a local run. Options take their value as --name=VALUE.\n"
    "\n"
    "submit: the runs, as the shell's run dialog asks for them\n"
    "  --project=FILE      the project file (.tp); not open in the shell\n"
    "  --K=LOW[-HIGH]      numbers of clusters, 2 to 216\n"
    "  --runs-per-K=N      runs per number of clusters (default 1)\n"
    "  --sweeps=N          total number of sweeps (default 1200)\n"
    "  --burn-in=N         burn-in sweeps (default 200)\n"
    "  --trend=D           degree of the trend surface, 0 to 3 (default 1; none\n"
    "                      without coordinates)\n"
    "  --dirichlet=X       parameter of the allele frequency model, 1.0 to 10.0\n"
    "                      (default 1.0)\n"
    "  --psi=X             spatial interaction parameter (default 0.6)\n"
    "  --admixture         runs with admixture (fenkAdm, CAR model); then also\n"
    "  --sigma=X           initial variance of CAR (default 1.0)\n"
    "  --update-psi        update the spatial interaction parameter\n"
    "  --update-sigma      update the variance\n"
    "  --scale=m|d|x|X     scale option with geographic distances (default m)\n"
    "  --continue          continue the lowest DIC run\n"
    "  --nj                start from a Neighbour Joining tree\n"
    "  --map=FILE          prediction map\n"
    "  --missing-out       leave allele copies equal to the project's Missing Data\n"
    "                      Value out of the model (fenk -M); runs without admixture\n"
    "submit: the cluster; an option not given takes the value last used for this\n"
    "project, by fenkbatch or by the shell's Run on Cluster (the defaults below\n"
    "for a project never sent to a cluster)\n"
    "  --partition=NAME    partition (default: the cluster's)\n"
    "  --time=LIMIT        time limit per run, as sbatch takes it (default: the\n"
    "                      partition's)\n"
    "  --mem=SIZE          memory per run, as sbatch takes it (default: the\n"
    "                      engine's estimate for this data and K, plus a margin)\n"
    "  --cpus=N            CPUs per run (default 1); the engine uses no more\n"
    "  --max-running=N     the most runs running at once (0: no limit)\n"
    "  --account=NAME      account to charge (default: yours)\n"
    "  --sbatch-arg=ARG    a further sbatch option, passed as given (repeatable):\n"
    "                      --sbatch-arg=--qos=long, --sbatch-arg='-q long'\n"
    "  --before=LINE       a shell line run before each run, e.g. 'module load gsl'\n"
    "                      (repeatable)\n"
    "  --fenk=PATH         fenk on the nodes (default: the fenk beside fenkbatch)\n"
    "  --fenk-adm=PATH     fenkAdm on the nodes (default: beside fenk)\n"
    "  --seed=N|drawn      seeds counted up from N (1 to 2147483647), one per run,\n"
    "                      or each drawn once (the default); the task passes it as\n"
    "                      GSL_RNG_SEED. No seed that an earlier batch of the\n"
    "                      project used is given again: counted seeds step past\n"
    "                      them, and say so\n"
    "  --dry-run           write the batch's files, do not submit them\n"
    "status:\n"
    "  --tsv               tab-separated: run, K, seed, job, state, command\n"
    "cancel:\n"
    "  --run=NAME          the run to cancel (default: every unfinished run)\n"
    "\n"
    "A batch lives in the folder <project>_BATCH_<first run number> of the project\n"
    "folder: batch.sh (the array script), runs.tsv (each run's K, seed and command),\n"
    "logs/N.log (task N's output). States: queued, running, finished (done, not yet\n"
    "registered), registered, failed, cancelled, timeout, out-of-memory, node-fail,\n"
    "preempted, ended (no status left), unconfirmed (out of the queue without a\n"
    "status yet: on a shared filesystem it may come late; ended once accounting\n"
    "says how, or after a minute), job-unknown (submitted, but sbatch's answer was\n"
    "lost and no job of the batch's name is found), refused (its status or results\n"
    "belong to another user). A run folder is deleted only for a cancel asked with\n"
    "cancel or the shell, once the queue confirms it. Exit status 1 with a message\n"
    "for every refusal.\n";

// Longer than sbatch's own retrying, so that it can still report its error itself: an error answer
// lets submit undo everything, while a time-out leaves the batch in doubt and therefore kept.
const int kSbatchMsecs = 120000;  // with no controller sbatch retries for up to a minute
// The limit for one look at the queue and for one scancel, not for a whole subcommand: cancel may
// look many times.
const int kQueueMsecs = 60000;

// Arguments and terminal output are in the locale's 8-bit encoding, so text and qtext convert with
// it in both directions.
std::string text(const QString &s) { return s.toLocal8Bit().toStdString(); }
QString qtext(const std::string &s) { return QString::fromLocal8Bit(s.c_str()); }

// The project, locked when it can be; the lock is kept for the program's life.
struct OpenProject {
  // Absolute once openProject has set it, so that saveProject writes the very file that was locked
  // and read.
  QString file;
  Project project;
  // Read together with the project and written back with it by saveProject.
  PredictionCodes codes;
  ProjectLock lock;
  // Starts as Failed, so that a project whose lock was never tried does not count as locked;
  // status reads it to decide whether it may register runs.
  ProjectLock::Result locked = ProjectLock::Failed;
};

// Prints "program: message" on standard error; the refusal's exit status.
// Refusals return through the callers, so that the project's lock goes
// with them and no lock file is left behind.
int refuse(const std::string &program, const std::string &message) {
  std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
  return 1;
}

// The project's lock file while this program holds it, for the signal
// handler: Ctrl-C or a kill ends the program without its destructors, and a
// lock file left behind would keep the shell and fenkbatch out.
char heldLockPath[4096];
// The handler may run between any two statements, hence volatile sig_atomic_t. It is 1 only while
// heldLockPath holds a complete path to a lock of this program.
volatile sig_atomic_t lockHeld = 0;

// Uses only calls allowed in a signal handler. With the default action restored, the raised signal
// ends the program as that signal would, so the caller's shell sees a death by signal and not an
// ordinary exit.
extern "C" void endOnSignal(int signal) {
  // Without this test a signal could delete the lock file of the shell or another fenkbatch.
  if (lockHeld) ::unlink(heldLockPath);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Called after every try at the lock, successful or not; it arms the signal handler only for a
// lock this program really holds.
void holdLock(const ProjectLock &lock) {
  // Lowered before the path changes, so that the handler never unlinks a half-written one.
  lockHeld = 0;
  const QByteArray path = QFile::encodeName(lock.lockFileName());
  // A path of 4096 bytes or more does not fit with its closing null byte; the flag then stays 0
  // and the handler leaves the file alone.
  if (!lock.isLocked() || path.size() >= qsizetype(sizeof heldLockPath)) return;
  std::memcpy(heldLockPath, path.constData(), size_t(path.size()) + 1);
  lockHeld = 1;
}

// Gives the lock up before the slow or long work after registering.
void letGo(OpenProject &p) {
  // The flag goes first: once unlocked, another program may create its own lock file at the same
  // path, and a signal arriving then must not delete it.
  lockHeld = 0;
  p.lock.unlock();
}

// Finds, locks and reads the project, in that order, so that what is read cannot be changed by
// another lock holder before it is saved. With needLock false it goes on without the lock, and the
// caller must look at p.locked before it writes anything.
bool openProject(const std::string &program, const QString &file, OpenProject &p, bool needLock) {
  // refuse returns 1, so comparing it with 0 prints the message and yields false in one
  // expression; the same form ends every refusal below.
  if (file.isEmpty()) return refuse(program, "--project is required (see --help)") == 0;
  p.file = QFileInfo(file).absoluteFilePath();
  if (!QFileInfo(p.file).isFile()) return refuse(program, "cannot read the project " + text(file) + ": no such file") == 0;
  p.locked = p.lock.lock(p.file);
  holdLock(p.lock);
  if (needLock && p.locked != ProjectLock::Locked) {
    if (p.locked == ProjectLock::HeldByOther)
      return refuse(program, "the project " + text(file) + " is open in the shell (" + text(p.lock.holder()) +
                                 "): use the shell, or close the project there first") == 0;
    return refuse(program, "cannot lock the project " + text(file) + ": " +
                               text(p.lock.failureReason().isEmpty() ? QStringLiteral("its folder cannot be written")
                                                                     : p.lock.failureReason())) == 0;
  }
  // Two grades of trouble: a false return means the file is no project at all, while damage lists
  // what was wrong in one that could still be read.
  QStringList damage;
  if (!readProjectFile(p.file, p.project, p.codes, &damage))
    return refuse(program, "cannot read the project " + text(file) + ": not a FENK project file") == 0;
  // Damage stops only a program that holds the lock, since it could save the partly read project
  // over the file. Without the lock nothing is written, and the readable rest is enough to list
  // states.
  if (!damage.isEmpty() && p.locked == ProjectLock::Locked)
    return refuse(program, "the project file " + text(file) + " is damaged (" + text(damage.first()) +
                               "): open it in the shell, which keeps a copy of it") == 0;
  return true;
}

// To be called only with the lock held, as it replaces the whole project file with what p has in
// memory.
bool saveProject(OpenProject &p, QString *error) { return writeProjectFile(p.file, p.project, p.codes, error); }

// Works in stages: read the options, merge them with the remembered ones, lock and check the
// project, write the batch's files, reserve the runs' names in the project file, then ask sbatch.
// What has to be undone on a failure depends on the stage reached, and after sbatch has been
// asked, on whether a job may exist.
int submit(int argc, char **argv) {
  const std::string program = "fenkbatch submit";
  // Only the names in this list are switches. A new option without a value must be added here as
  // well as to the loop, or the reader would take the following argument as its value.
  fenkcmd::LongOptions args(program, argc, argv,
                            {"admixture", "update-psi", "update-sigma", "continue", "nj", "missing-out", "dry-run"}, kHelp);
  // Without this, --sbatch-arg=--qos=long would be refused, because other values may not start
  // with "--".
  args.SetCarriers({"sbatch-arg"});  // its value is an sbatch option
  QString projectFile;
  Run defaults;
  // The run options start from the defaults of a new run record, so that those not given have the
  // values a fresh Run has.
  resetDefaultRun(defaults);
  RunChoice c;
  c.runsPerK = defaults.runsPerK;
  c.sweeps = defaults.S;
  c.burnIn = defaults.B;
  c.trendIndex = defaults.trendDegree.toInt();
  c.psi = defaults.P;
  c.sigma = defaults.sigma;
  c.lambda = defaults.D;
  c.scOpt = defaults.scOpt;
  // The cluster options not given keep those last used with the project,
  // here or in the shell: each given one is applied to them after reading.
  QList<std::function<void(ClusterOptions &)>> given;
  bool dryRun = false, haveK = false, sbatchArgsGiven = false, beforeGiven = false;
  while (args.Next()) {
    const std::string &name = args.Name();
    const QString value = qtext(args.Value());
    if (name == "project") projectFile = value;
    else if (name == "K") {
      // The search starts at the second character, so a leading minus stays with the number: "3-7"
      // gives 3 and 7, while "-3" stays whole and is judged later by runChoiceProblem.
      const qsizetype dash = value.indexOf('-', 1);
      c.fromK = dash < 0 ? value : value.left(dash);
      c.multipleK = dash >= 0;
      if (c.multipleK) c.toK = value.mid(dash + 1);
      haveK = true;
    } else if (name == "runs-per-K") c.runsPerK = value;
    else if (name == "sweeps") c.sweeps = value;
    else if (name == "burn-in") c.burnIn = value;
    else if (name == "trend") c.trendIndex = static_cast<int>(args.Int(0, 3));
    else if (name == "dirichlet") c.lambda = value;
    else if (name == "psi") c.psi = value;
    else if (name == "admixture") c.admixture = true;
    else if (name == "sigma") c.sigma = value;
    else if (name == "update-psi") c.updatePsi = true;
    else if (name == "update-sigma") c.updateSigma = true;
    else if (name == "scale") c.scOpt = value;
    else if (name == "continue") c.continueLowest = true;
    else if (name == "nj") c.neighbourJoining = true;
    else if (name == "map") c.map = value;
    else if (name == "missing-out") c.missingOut = true;
    else if (name == "partition") given.append([value](ClusterOptions &o) { o.partition = value; });
    else if (name == "time") given.append([value](ClusterOptions &o) { o.time = value; });
    else if (name == "mem") given.append([value](ClusterOptions &o) { o.memory = value; });
    else if (name == "cpus") {
      // Read now and not inside the lambda: args holds only the current option's value, and the
      // lambda runs after the loop has read them all.
      const int cpus = static_cast<int>(args.Int(1, 4096));
      given.append([cpus](ClusterOptions &o) { o.cpus = cpus; });
    } else if (name == "max-running") {
      // 0 is allowed and means no limit.
      const int most = static_cast<int>(args.Int(0, INT_MAX));
      given.append([most](ClusterOptions &o) { o.maxRunning = most; });
    } else if (name == "account") given.append([value](ClusterOptions &o) { o.account = value; });
    else if (name == "sbatch-arg") {
      // Given ones replace the remembered list.
      const bool first = !sbatchArgsGiven;
      sbatchArgsGiven = true;
      // With --sbatch-arg=A --sbatch-arg=B the first lambda clears the remembered list and adds A,
      // the second only adds B. If the option is not given, no lambda runs and the remembered list
      // stays.
      given.append([value, first](ClusterOptions &o) {
        if (first) o.sbatchArgs.clear();
        o.sbatchArgs.append(value);
      });
    } else if (name == "before") {
      const bool first = !beforeGiven;
      beforeGiven = true;
      // Works as for sbatch-arg: the first line given drops the remembered ones, later lines are
      // added in the order given.
      given.append([value, first](ClusterOptions &o) {
        if (first) o.before.clear();
        o.before.append(value);
      });
    } else if (name == "fenk") {
      // Made absolute against the current folder, because the options are remembered for submits
      // started elsewhere. A bare "fenk" therefore means the file in this folder and is not
      // searched on the PATH.
      const QString path = QFileInfo(value).absoluteFilePath();
      given.append([path](ClusterOptions &o) { o.fenk = path; });
    } else if (name == "fenk-adm") {
      const QString path = QFileInfo(value).absoluteFilePath();
      given.append([path](ClusterOptions &o) { o.fenkAdm = path; });
    } else if (name == "seed") {
      if (value == QLatin1String("drawn")) {
        // Needed as an option of its own, since a seed remembered from an earlier batch would
        // otherwise stay in force.
        given.append([](ClusterOptions &o) { o.seedGiven = false; });
      } else {
        const quint32 seed = static_cast<quint32>(args.Int(1, kMaxSeed));
        given.append([seed](ClusterOptions &o) {
          o.seed = seed;
          o.seedGiven = true;
        });
      }
    } else if (name == "dry-run") dryRun = true;
    else args.Unknown();
  }
  // Die ends the program without running destructors, which is acceptable up to here because no
  // lock is held yet; after openProject every refusal returns through refuse instead.
  if (!haveK) fenkcmd::Die(program, "--K is required (see --help)");
  // Looked up by the absolute path, the same form in which remember stores them at the end.
  ClusterOptions o = rememberedOptions(QFileInfo(projectFile).absoluteFilePath());
  // Applied in the order of the command line, so of an option given twice the last one counts.
  for (const auto &set : given) set(o);
  // Checks the merged options, so a remembered value is tested as well as one just given.
  const QString optionsProblem = clusterOptionsProblem(o);
  if (!optionsProblem.isEmpty()) fenkcmd::Die(program, text(optionsProblem));

  OpenProject p;
  if (!openProject(program, projectFile, p, true)) return 1;
  Project &project = p.project;
  // These checks come before planBatch and writeBatch, so a refused choice leaves no batch folder
  // behind.
  const QString counts = projectCountsProblem(project);
  if (!counts.isEmpty()) return refuse(program, text(counts));
  const QString problem = runChoiceProblem(project, c);
  if (!problem.isEmpty()) return refuse(program, text(problem));
  const Run record = batchRunRecord(project, c);
  if (record.q && !QFileInfo(project.path + "/" + project.c).isFile())
    return refuse(program, "runs with admixture need the project's Voronoi file " + text(project.c) +
                              ": open the project in the shell once to make it");
  if (record.C && !QFileInfo(project.path + "/" + project.zadmCAR).isFile())
    return refuse(program, "no configuration file " + text(project.zadmCAR) + " to continue the lowest DIC run from");

  // Kept so that the paths which discard the batch can put it back, and its runs' names are free
  // again for the next submit.
  const int counterBefore = project.i;
  Batch batch;
  QString error;
  if (!planBatch(project, record, batchRunCount(c), o, QCoreApplication::applicationDirPath(), &batch, &error))
    return refuse(program, text(error));
  if (!writeBatch(project, batch, &error)) return refuse(program, text(error));

  // Printed for a dry run too, since the seeds are already fixed in the batch's files.
  if (!batch.seedNote.isEmpty()) std::printf("%s\n", text(batch.seedNote).c_str());
  auto printRuns = [&batch]() {
    for (const BatchRun &r : batch.runs)
      std::printf("%s\tK=%s\tseed=%u\n", text(r.name).c_str(), text(r.K).c_str(), r.seed);
  };
  if (dryRun) {
    // Returns before markSubmitting and saveProject, so the project file is left as it was and the
    // cluster is not asked.
    std::printf("Dry run: batch %s written, not submitted (memory per run %s).\n", text(batch.folder).c_str(),
                text(batch.memory).c_str());
    printRuns();
    return 0;  // the counter stays: the runs' folders keep their names from later runs
  }

  const ToolCall call = sbatchCall(batch);
  // The runs' names are taken and sbatch's asking is noted first: should its
  // answer be lost (Ctrl-C, a time-out), the batch is followed all the same
  // and its job found by its name.
  if (!markSubmitting(batch, &error) || !saveProject(p, &error)) {
    // Nothing has been sent yet, so the batch can be discarded without the risk of a job running
    // from its folder.
    project.i = counterBefore;
    discardBatch(project, batch);
    return refuse(program, text(error));
  }
  // The project's lock stays held during this wait, because a refusal still has to write the
  // project back.
  const ToolResult result = runTool(call, kSbatchMsecs);
  QString jobId, cluster;
  // Only a sure refusal comes here: sbatch could not be run, or it ended by itself with a status
  // above 0. A time-out, or the exit code -1 that a result starts with, goes on to the next test.
  if (!result.started || result.refused()) {
    // sbatch surely did not take it: nothing is kept or reserved.
    project.i = counterBefore;
    // The project file already has the runs' names reserved by the save before sbatch, so putting
    // the counter back in memory alone would not free them.
    saveProject(p, &error);
    discardBatch(project, batch);
    return refuse(program, "sbatch refused the batch: " + text(result.failure(call)));
  }
  // An answer such as "12345;north" gives the id 12345 and the cluster north; "12345" leaves the
  // cluster empty, which means the default one. The cluster is recorded because later calls about
  // the batch must ask the same one.
  if (result.timedOut || !parseJobId(result.output, &jobId, &cluster)) {
    // A job may exist: the batch and its runs' names are kept.
    const QString what = result.timedOut ? QStringLiteral("sbatch did not answer in time")
                                         : QStringLiteral("sbatch answered \"%1\", not a job id").arg(result.output.trimmed());
    // Exit status 1 here does not mean that nothing runs: a caller should ask status before it
    // submits the same runs again.
    return refuse(program, text(what) + "; the batch " + text(batch.folder) +
                               " is kept and followed: fenkbatch status finds its job by name, or says that the "
                               "cluster has none");
  }
  // Without its job file, the batch is followed by its job's name.
  if (!recordJob(batch, jobId, &error, cluster))
    std::fprintf(stderr, "%s: %s (the batch is followed by its job's name)\n", program.c_str(), text(error).c_str());
  // What the shell's dialog and the next submit offer for this project.
  remember(p.file, o, &batch);
  std::printf("Job %s: batch %s, %lld runs, memory per run %s\n", text(jobId).c_str(), text(batch.name).c_str(),
              static_cast<long long>(batch.runs.size()), text(batch.memory).c_str());
  printRuns();
  return 0;
}

// Works in two phases: first it reads the batches and asks the cluster without the lock, then it
// locks the project, reads it again and registers what has finished. The queue's answer is carried
// over from the first phase, so that no slow call is made under the lock.
int status(int argc, char **argv) {
  const std::string program = "fenkbatch status";
  fenkcmd::LongOptions args(program, argc, argv, {"tsv"}, kHelp);
  QString projectFile;
  bool tsv = false;
  while (args.Next()) {
    if (args.Name() == "project") projectFile = qtext(args.Value());
    else if (args.Name() == "tsv") tsv = true;
    else args.Unknown();
  }
  if (projectFile.isEmpty()) return refuse(program, "--project is required (see --help)");
  // The slow calls first, without the lock: the shell may open the project
  // meanwhile, and takes the lock itself.
  Project first;
  // Filled only because the reader asks for it; this first copy of the project is never saved.
  PredictionCodes firstCodes;
  // The checks of openProject are repeated here because calling it would take the lock already.
  if (!QFileInfo(projectFile).isFile())
    return refuse(program, "cannot read the project " + text(projectFile) + ": no such file");
  if (!readProjectFile(QFileInfo(projectFile).absoluteFilePath(), first, firstCodes))
    return refuse(program, "cannot read the project " + text(projectFile) + ": not a FENK project file");
  QStringList problems;
  QList<BatchView> views = readBatches(first, &problems);
  // Trouble with the cluster is collected in problems and does not end the command: the states
  // that the files alone can tell are still listed.
  const QueueView queue = lookNow(first, views, kQueueMsecs, &problems);

  // Then the lock, held only to register and save. The project is read again
  // under it (another shell or fenkbatch may have registered meanwhile), and
  // so are the runs' files.
  OpenProject p;
  if (!openProject(program, projectFile, p, false)) return 1;
  // False when the shell or another program holds the lock, or when it cannot be taken here; the
  // listing below is printed either way.
  const bool registers = p.locked == ProjectLock::Locked;
  // Works out the states anew from the project as it is now and the queue's earlier answer, so
  // that a run registered by someone else in between is not taken a second time.
  tellStates(p.project, views, queue);
  int registeredNow = 0;
  if (registers) {
    // The order matters: takeFinished changes the project in memory, the save makes that lasting,
    // and only then are the runs confirmed. Confirmed before a save that failed, a run would count
    // as registered although the project file lacks it.
    const QList<TakenRun> taken = takeFinished(p.project, views);
    if (!taken.isEmpty()) {
      QString error;
      if (!saveProject(p, &error)) return refuse(program, "cannot register the finished runs: " + text(error));
      confirmRegistered(views, taken);
      registeredNow = taken.size();
    }
    // Done while the lock is still held, because it deletes run folders of the project.
    removeCancelledFolders(p.project, views);
  }
  letGo(p);

  if (tsv) std::printf("run\tK\tseed\tjob\tstate\tcommand\n");
  // The runs and the statuses of a view are parallel lists: index i means the same run in both.
  for (const BatchView &v : views)
    for (int i = 0; i < v.batch.runs.size(); ++i) {
      const BatchRun &r = v.batch.runs.at(i);
      const RunStatus &s = v.status.at(i);
      // Written as the queue shows a task, so it can be given to SLURM's own commands: task 3 of
      // job 812 is "812_3". A batch without a recorded id shows "-".
      const QString job = v.batch.jobId.isEmpty() ? QStringLiteral("-") : v.batch.jobId + "_" + QString::number(r.task);
      if (tsv) {
        std::printf("%s\t%s\t%u\t%s\t%s\t%s\n", text(fieldEscaped(r.name)).c_str(), text(fieldEscaped(r.K)).c_str(), r.seed,
                    text(job).c_str(), text(stateWord(s.state)).c_str(), text(fieldEscaped(r.echo)).c_str());
        // The tab-separated form has exactly one line per run, so the details and log lines below
        // are left out.
        continue;
      }
      std::printf("%s  K=%s  seed=%u  job=%s  %s  %s\n", text(r.name).c_str(), text(r.K).c_str(), r.seed,
                  text(job).c_str(), text(stateWord(s.state)).c_str(), text(r.echo).c_str());
      if (didNotFinish(s.state)) {
        std::printf("    %s; its folder and its log %s are kept\n", text(s.detail).c_str(),
                    text(logPath(v.batch, r.task)).c_str());
        // The end of the task's log is shown indented under its run, without blank lines; an empty
        // tail prints nothing.
        const QString tail = logTail(v.batch, r.task);
        for (const QString &line : tail.split('\n', Qt::SkipEmptyParts))
          std::printf("    | %s\n", text(line).c_str());
      } else if (s.state == RunState::Unconfirmed || s.state == RunState::JobUnknown) {
        // These states may still change, so only the explanation is printed and no log.
        std::printf("    %s\n", text(s.detail).c_str());
      }
    }
  // Standard output is buffered when redirected and standard error is not; without the flush the
  // problems could land in the middle of the table when both go to one file.
  std::fflush(stdout);
  for (const QString &line : problems) std::fprintf(stderr, "fenkbatch status: %s\n", text(line).c_str());
  // With --tsv, standard output carries nothing but the table, so these sentences are left out.
  if (!tsv) {
    if (registeredNow > 0) std::printf("Registered %d finished runs into the project.\n", registeredNow);
    // The field still tells how the locking went, although the lock itself was given up above.
    if (p.locked == ProjectLock::HeldByOther)
      std::printf("The project is open in the shell (%s), which registers the finished runs.\n",
                  text(p.lock.holder()).c_str());
    else if (!registers)
      std::printf("The project cannot be locked here, so finished runs are not registered.\n");
  }
  return 0;
}

// Asks the queue, chooses the runs, sends one scancel per batch, marks the cancelled runs and then
// waits a short while for the queue to confirm. The lock is held until the return, so the project
// cannot be opened in the shell during the wait.
int cancel(int argc, char **argv) {
  const std::string program = "fenkbatch cancel";
  fenkcmd::LongOptions args(program, argc, argv, {}, kHelp);
  QString projectFile, runName;
  while (args.Next()) {
    if (args.Name() == "project") projectFile = qtext(args.Value());
    else if (args.Name() == "run") runName = qtext(args.Value());
    else args.Unknown();
  }
  OpenProject p;
  if (!openProject(program, projectFile, p, true)) return 1;
  QStringList problems;
  QList<BatchView> views = readBatches(p.project, &problems);
  // The queue first: only a task that it shows queued or running is
  // cancelled; a run that has left it ended for a reason of its own.
  QueueView queue = lookNow(p.project, views, kQueueMsecs, &problems);
  // Without the queue's answer there are no ids to cancel by, and a run that has ended by itself
  // could not be told from one still running.
  if (!queue.known)
    return refuse(program, "the queue cannot be asked, so nothing was cancelled: " + text(problems.join("; ")));

  // The runs to cancel, by batch, and the queue's ids that end them.
  QList<QList<int>> chosen(views.size());
  // Parallel to views: chosen[b] has the indexes of the runs to cancel in batch b, and stays empty
  // for a batch that is left alone.
  if (!runName.isEmpty()) {
    // A pair of indexes: first is the batch in views, second the run within it.
    RunRef ref;
    if (!findRun(views, runName, &ref)) return refuse(program, "no cluster run is named " + text(runName));
    const RunStatus &s = views.at(ref.first).status.at(ref.second);
    // A run asked for by name is refused with status 1 when it cannot be cancelled, whereas a
    // cancel of everything passes over such runs silently.
    if (!cancellableState(s.state))
      return refuse(program, text(runName) + " is not queued or running (" + text(stateWord(s.state)) + ")");
    chosen[ref.first] = {ref.second};
  } else {
    for (int b = 0; b < views.size(); ++b)
      for (int i = 0; i < views.at(b).status.size(); ++i)
        if (cancellableState(views.at(b).status.at(i).state)) chosen[b].append(i);
  }
  QStringList asked;  // cancelled, not yet confirmed by the queue
  for (int b = 0; b < views.size(); ++b) {
    if (chosen.at(b).isEmpty()) continue;
    const Batch &batch = views.at(b).batch;
    QList<int> inQueue;
    // Gives the ids for scancel and, in inQueue, the indexes of the runs they stand for. Only
    // those runs are marked and reported below, not all the chosen ones.
    const QStringList ids = queuedIds(batch, chosen.at(b), queue, runName.isEmpty(), &inQueue);
    if (ids.isEmpty()) continue;
    const ToolCall call = scancelCall(batch.cluster, ids);
    const ToolResult r = runTool(call, kQueueMsecs);
    // A failed scancel ends the command at this batch; the batches before it have already been
    // cancelled and marked.
    if (!r.failure(call).isEmpty()) return refuse(program, "scancel: " + text(r.failure(call)));
    // Marked only after scancel has succeeded: the mark records that the user asked for the end,
    // and a run folder may be deleted only for such a cancel.
    markCancelled(batch, inQueue);
    for (int i : inQueue) asked.append(batch.runs.at(i).name);
  }
  if (asked.isEmpty()) {
    std::printf("No cluster run of this project is queued or running.\n");
    return 0;
  }
  // A cancelled run's folder goes once the queue shows its task ended:
  // scancel only asks the scheduler to end it.
  QStringList open = asked;
  // At most 15 looks with 14 pauses of a second between them; the first look follows scancel at
  // once. A slow squeue makes the whole wait longer, as each look has its own time limit.
  for (int look = 0; look < 15 && !open.isEmpty(); ++look) {
    if (look > 0) QThread::msleep(1000);
    QStringList lookProblems;
    queue = lookNow(p.project, views, kQueueMsecs, &lookProblems);
    // The wait ends here without an error, since the cancel itself was accepted; the runs still in
    // open are reported as not yet confirmed.
    if (!queue.known) break;
    removeCancelledFolders(p.project, views);
    // Built anew at each look from the fresh statuses: a cancelled run stays in it until its
    // status allows the folder to be removed.
    open.clear();
    for (const BatchView &v : views)
      for (int i = 0; i < v.status.size(); ++i)
        if (asked.contains(v.batch.runs.at(i).name) && !v.status.at(i).removeFolder) open.append(v.batch.runs.at(i).name);
  }
  for (const QString &name : asked)
    if (open.contains(name))
      std::printf("Cancelled %s; its folder goes once the queue shows it ended (fenkbatch status)\n",
                  text(name).c_str());
    else
      std::printf("Cancelled %s\n", text(name).c_str());
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  // Zeroed, so no flags are set: the caught signal stays blocked while its handler runs, and the
  // one raised there is delivered when the handler returns.
  struct sigaction action = {};
  action.sa_handler = endOnSignal;
  sigemptyset(&action.sa_mask);
  // Installed before any subcommand can take a lock, so there is no moment in which a lock file is
  // held without the handler.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "--help" || what == "-h") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  // The subcommand stands where the options' reader expects the program.
  if (what == "submit") return submit(argc - 1, argv + 1);
  if (what == "status") return status(argc - 1, argv + 1);
  if (what == "cancel") return cancel(argc - 1, argv + 1);
  // Die does not return, so main needs no return value after it.
  fenkcmd::Die("fenkbatch", what.empty() ? "submit, status or cancel? (see --help)"
                                         : "unknown command " + what + " (see --help)");
}
