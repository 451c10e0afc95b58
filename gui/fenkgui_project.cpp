// Main window: the project file, the project's life cycle, recent projects and
// the deletion of runs.
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QRegularExpression>
#include <QSettings>
#include <QTextEdit>

#include "fenkgui.h"
#include "runs/clusterpanel.h"
#include "runs/clusterwatch.h"
#include "runrecord.h"
#include "newprojectdialog.h"
#include "runs/summarydialog.h"
#include "tools/tooltask.h"
#include "treewidget.h"
#include "uiseam.h"

namespace {
// Settings key of the list of project file names, newest first. The same key serves reading,
// reordering and trimming, so the menu and the stored list stay in step.
const char *const recentKey = "recentProjectList";
}  // namespace

// Writes the members project and predictionCodes as they stand. deleteRunItem calls
// writeProjectFile itself because it must write a changed copy instead.
bool FENKGUI::writeProjectSettings(const QString &fileName, QString *error) {
  return writeProjectFile(fileName, project, predictionCodes, error);
}

// Fills project and predictionCodes in place. A true result may still come with entries in damage,
// and loadProject then lets acceptDamagedProject decide.
bool FENKGUI::readProjectSettings(const QString &fileName, QStringList *damage) {
  return readProjectFile(fileName, project, predictionCodes, damage);
}

void FENKGUI::setDefaultRunParameters() { resetDefaultRun(defaultRun); }

void FENKGUI::newProject() { createProject(new NewProjectDialog); }

// Takes over the dialog and deletes it on each way out. The new project is saved first and then
// read back through loadProject, so a new project and an opened one get their tree, data and
// summary by the same path.
void FENKGUI::createProject(NewProjectDialog *dialog) {
  if (UiSeam::current().exec(dialog) != QDialog::Accepted) {
    delete dialog;
    return;
  }
  // Before the lock and the fields below: closing saves the old project from the same members and
  // gives up the same projectLock.
  closeProject();

  // A project of that name that another shell holds is not written over.
  if (!lockProject(dialog->cleanProjectPath() + "/" + dialog->nameLineEdit->text() + tr(".tp"))) {
    // lockProject has already told the user why. The old project is closed by now and is not
    // reopened.
    updateMenus();
    delete dialog;
    return;
  }
  project.name = dialog->nameLineEdit->text();
  project.path = dialog->cleanProjectPath();
  // Only the file name is kept, since readers put project.path before it. The geographic file
  // below keeps its whole path and is opened without project.path.
  project.data = QFileInfo(dialog->cleanDataPath()).fileName();
  project.hasGeo = !dialog->geoDataLineEdit->text().isEmpty();
  project.geoData = dialog->cleanGeoDataPath();
  project.N = dialog->nLineEdit->text();
  project.D = dialog->dLineEdit->text();
  project.A = dialog->aLineEdit->text();
  project.L = dialog->lLineEdit->text();
  project.nQuantVar = dialog->quantLineEdit->text();
  project.nQualVar = dialog->qualLineEdit->text();
  project.M = dialog->mLineEdit->text();
  project.sp = dialog->specialCheckBox->isChecked();
  project.rc = dialog->recessiveCheckBox->isChecked();
  project.hasReferenceCol = dialog->referenceColCheckBox->isChecked();
  project.hasSpatialCoord = dialog->coordCheckBox->isChecked();
  // Needs the fields above, and has to run before project.c is used for the Voronoi path below.
  nameDataFiles(project);
  VoronoiFiles voronoiFiles = VoronoiFiles::Replace;
  if (project.hasSpatialCoord) {
    // Another project of the same data file in this folder shares the Voronoi
    // file, with the neighbourhood edits made there: replacing it is the
    // user's call. No (the default) keeps it.
    const QString cPath = project.path + "/" + project.c;
    // The question comes up only when the file exists. Without one, Replace stands and generateVNC
    // builds everything.
    if (QFileInfo::exists(cPath) &&
        !ui::question(this, tr("The folder already holds a Voronoi file of %1:\n%2\n"
                               "It may hold neighborhood changes made in another project.\n\n"
                               "Replace it with a new Voronoi diagram built from the data file?\n"
                               "Yes replaces it (its changes are lost); No keeps it for this project.")
                                .arg(project.data, cPath)))
      voronoiFiles = VoronoiFiles::KeepVoronoiFile;
  }
  project.R = dialog->rLineEdit->text();
  project.C = dialog->cLineEdit->text();
  // closeProject returns early when no project was open, so leftovers of an earlier failed load
  // are emptied here and do not reach the new file.
  project.i = 0;
  project.runs.clear();
  predictionCodes.clear();

  // saveProject does nothing while this flag is false. It clears the flag only after a successful
  // write, so a flag still set after the call means the write failed.
  projectModified = true;
  projectFile = project.path + "/" + project.name + tr(".tp");
  saveProject();
  if (projectModified) {
    // The file could not be written (already reported): no project to open.
    projectModified = false;
    // projectOpen is still false, so closeProject would return without releasing the lock taken
    // above.
    projectLock.unlock();
    updateMenus();
    delete dialog;
    return;
  }

  // Cleared before the Voronoi step, so that its messages remain to be read.
  clearInfoWindow();
  if (voronoiFiles == VoronoiFiles::KeepVoronoiFile)
    infoWindow->append(tr("The Voronoi file %1 is kept.\n").arg(project.c));
  // A failure here does not stop the creation: the project file is already written, and the
  // project is opened with this notice.
  if (!generateVNC(voronoiFiles)) infoWindow->append(tr("You may not be able to run this project!\n"));

  if (!loadProject(projectFile)) {
    // closeProject ignores a project that is not marked open. Marking it makes the clean-up run:
    // half-filled tree, runs and lock all go.
    projectOpen = true;
    closeProject();
  }
  updateMenus();
  delete dialog;
}

void FENKGUI::openProject() {
  const QString app = tr("FENK GUI");
  const QString name = UiSeam::current().openFileName(
      this, tr("Open %1 Project").arg(app), QDir::currentPath(),
      tr("%1 Projects (*.tp);;All Files (*.*)").arg(app));
  if (name.isEmpty()) return;
  // Choosing the project that is already open leaves it alone instead of closing and reloading it.
  if (projectOpen && name == projectFile) return;
  closeProject();
  if (!loadProject(name)) {
    // loadProject can fail after it has taken the lock and filled the tree. The flag is set so
    // that closeProject clears this up instead of returning at once.
    projectOpen = true;
    closeProject();
    // When openRefused is set the user has already been told or has said No, so a second message
    // would be noise.
    if (!openRefused) ui::warning(this, tr("Cannot open project!"));
  }
  updateMenus();
}

void FENKGUI::openRecentProject() {
  auto *action = qobject_cast<QAction *>(sender());
  if (!action) return;
  const QString fileName = action->data().toString();
  if (projectOpen && fileName == projectFile) return;
  closeProject();
  // loadProject resets this flag, but it is not called when the file does not exist. A true left
  // from an earlier refusal would then keep the vanished project in the list.
  openRefused = false;
  if (!QFileInfo::exists(fileName) || !loadProject(fileName)) {
    projectOpen = true;
    closeProject();
    // A project that is busy or that the user chose not to open stays listed.
    if (openRefused) {
      updateMenus();
      return;
    }
    ui::warning(this, tr("Cannot open this recent project!\nIt will be removed from the recent project list."));
    QSettings settings(settingsOrganisation, settingsApplication);
    QStringList files = settings.value(recentKey).toStringList();
    // Done after the failed open and on a freshly read list, because the closing and loading above
    // may take any time and other windows share these settings.
    files.removeAll(fileName);
    while (files.size() > MaxRecentProjects) files.removeLast();
    settings.setValue(recentKey, files);
    updateRecentProjectActions();
  }
  updateMenus();
}

// On false the project may be half loaded and the lock held: the callers set projectOpen and call
// closeProject. openRefused tells them whether the user already knows the reason. Only the full
// run to the end marks the project open and puts it at the head of the recent list.
bool FENKGUI::loadProject(const QString &fileName) {
  openRefused = false;
  if (fileName.isEmpty()) return false;
  // A name that leaves no room for the lock's and the saves' names beside it
  // opened unlocked and could not be saved: refused.
  int length = 0, longest = 0;
  if (!projectFileNameFits(fileName, &length, &longest)) {
    openRefused = true;
    ui::warning(this, tr("Cannot open the project %1!\n"
                         "The name of its file has %2 bytes; FENK GUI opens a project whose file name has "
                         "at most %3 bytes, so that the names of its lock file and of its saves fit beside it.\n\n"
                         "Please shorten the name of the project file.")
                          .arg(fileName)
                          .arg(length)
                          .arg(longest));
    return false;
  }
  // Locked before it is read: runs that fenkbatch registers between a read
  // and the lock would be lost at the next save.
  if (!lockProject(fileName)) return false;
  // Runs, when set, at the point where the lock is settled and nothing of the file has been read.
  if (projectLockedHook) projectLockedHook(fileName);
  QStringList damage;
  if (!readProjectSettings(fileName, &damage)) return false;
  // Asked before the tree and the data are filled; at this point project already holds what could
  // be read.
  if (!damage.isEmpty() && !acceptDamagedProject(fileName, damage)) return false;
  populateProjectTreeWidget();
  if (!loadData(project.path + "/" + project.data, project.C.toInt(), project.R.toInt(), project.rc,
                project.hasReferenceCol, project.nQualVar.toInt(), project.nQuantVar.toInt(),
                project.hasSpatialCoord))
    return false;
  if (!initSummary()) return false;
  projectOpen = true;
  setCurrentProject(fileName);
  setDefaultRunParameters();
  // What was noted about cluster runs belongs to the previous project, so it is emptied before the
  // watch starts on this one.
  clusterRunsTold.clear();
  clusterUnsaved.clear();
  clusterSaveDue = false;
  // The watch gets the address of the member itself. closeProject takes it back with
  // follow(nullptr) before it empties the runs.
  clusterWatch->follow(&project);
  return true;
}

// True means the caller may go on, with or without a lock file. Each false return has set
// openRefused and shown its own message, so callers add none.
bool FENKGUI::lockProject(const QString &fileName) {
  switch (projectLock.lock(fileName)) {
    case ProjectLock::Locked:
      return true;
    case ProjectLock::NoLock:
      // Nothing can be written beside the project file (a read-only folder):
      // no other shell can save it either.
      return true;
    case ProjectLock::Failed:
      // Never opened unlocked: another shell could open it too.
      openRefused = true;
      ui::warning(this, projectLock.failureReason().isEmpty()
                            ? tr("Cannot make the lock file %1 of the project %2!\nThe project is not opened.")
                                  .arg(projectLock.lockFileName(), QFileInfo(fileName).fileName())
                            : tr("Cannot make the lock file %1 of the project %2!\nCannot write %1: %3\n"
                                 "The project is not opened.")
                                  .arg(projectLock.lockFileName(), QFileInfo(fileName).fileName(),
                                       projectLock.failureReason()));
      return false;
    case ProjectLock::HeldByOther:
      break;
  }
  openRefused = true;
  ui::warning(this, tr("The project %1 is open in another FENK GUI (%2).\n"
                       "A project can be open in only one FENK GUI at a time.\n\n"
                       "If that FENK GUI no longer runs, remove the lock file %3.")
                        .arg(QFileInfo(fileName).fileName(), projectLock.holder(), projectLock.lockFileName()));
  return false;
}

bool FENKGUI::acceptDamagedProject(const QString &fileName, const QStringList &damage) {
  // The copy keeps what the damaged file held before the project is saved.
  QString copy = damagedCopyName(fileName, 1);
  // exists() follows links and is false for a link whose target is gone, so isSymLink() is asked
  // as well. If the names for 1 and 2 are taken, the copy gets the name for 3.
  for (int k = 2; QFileInfo::exists(copy) || QFileInfo(copy).isSymLink(); ++k) copy = damagedCopyName(fileName, k);
  const QString question =
      tr("The project file %1 is damaged:\n%2\n\n"
         "FENK GUI can open what it still holds: %3 runs and %4 prediction codes. "
         "Saving the project then writes the project file anew; the damaged file is "
         "first copied to %5.\n\nOpen the project?")
          .arg(fileName, QStringLiteral("- ") + damage.join(QStringLiteral("\n- ")))
          .arg(project.runs.size())
          .arg(predictionCodes.size())
          .arg(copy);
  // Set before the question so that both a No and a failed copy count as refused: the project
  // stays in the recent list and no second message appears. Only a finished copy clears it.
  openRefused = true;
  if (!ui::question(this, question)) return false;
  if (!QFile::copy(fileName, copy)) {
    ui::warning(this, tr("Cannot copy the damaged project file %1 to %2!\nThe project is not opened.")
                          .arg(fileName, copy));
    return false;
  }
  openRefused = false;
  return true;
}

void FENKGUI::setCurrentProject(const QString &fileName) {
  projectFile = fileName;
  QSettings settings(settingsOrganisation, settingsApplication);
  QStringList files = settings.value(recentKey).toStringList();
  // Removed before it is put in front, so a name appears once: A, B, C becomes C, A, B when C is
  // opened.
  files.removeAll(fileName);
  files.prepend(fileName);
  while (files.size() > MaxRecentProjects) files.removeLast();
  settings.setValue(recentKey, files);
  updateRecentProjectActions();
}

void FENKGUI::updateRecentProjectActions() {
  QSettings settings(settingsOrganisation, settingsApplication);
  const QStringList files = settings.value(recentKey).toStringList();
  // The stored list may be longer than the menu has actions; the surplus is not shown.
  const int numRecent = int(qMin<qsizetype>(files.size(), MaxRecentProjects));
  for (int j = 0; j < numRecent; ++j) {
    recentProjectActs[j]->setText(
        tr("Recent Project &%1: %2").arg(j + 1).arg(strippedProjectName(files.at(j))));
    // The action carries the full name for openRecentProject, while its text shows only the file
    // name. The first entry reads "&1", which makes the digit its menu shortcut.
    recentProjectActs[j]->setData(files.at(j));
    recentProjectActs[j]->setVisible(true);
  }
  // Actions beyond the list still hold old texts from a longer list, so they are hidden.
  for (int j = numRecent; j < MaxRecentProjects; ++j) recentProjectActs[j]->setVisible(false);
  recentSeparatorAct->setVisible(numRecent > 0);
}

QString FENKGUI::strippedProjectName(const QString &fullFileName) {
  return QFileInfo(fullFileName).fileName();
}

QString FENKGUI::cannotSaveProject(const QString &why) const {
  return tr("Cannot save project file %1!").arg(projectFile) + "\n" + why;
}

// The flag survives a failed write, so the next call tries again and createProject can detect the
// failure.
void FENKGUI::saveProject() {
  if (!projectModified) return;
  QString error;
  if (writeProjectSettings(projectFile, &error))
    projectModified = false;
  else
    ui::warning(this, cannotSaveProject(error));
  updateMenus();
}

void FENKGUI::closeProject() {
  if (!projectOpen) return;
  // Asked when the user closes the project, not when opening another closes it.
  if (sender() == closeProjectAct && toolTask->working()) {
    if (!ui::question(this, tr("%1\nThe tool is still working. Cancel it and close the project?")
                                .arg(toolTask->status())))
      return;
    // Reached only after a Yes; a No has returned with the project still open.
    toolTask->cancel();
  }
  // Cluster work is settled first, while project, its file name and its lock are all still valid,
  // so that saveProject below can include what it changes.
  finishClusterSubmission();
  saveClusterRuns();
  // The watch must let go of project before its runs are cleared.
  clusterWatch->follow(nullptr);
  clusterPanel->clear();
  saveProject();
  if (summarizing) {
    summaryDialog->close();
    summarizing = false;
  }
  summaryDialog->clear();
  projectTreeWidget->clear();
  // clear() above deleted the tree's items, so these pointers would lead to freed memory.
  projectRunsItem = nullptr;
  newRunItem = nullptr;
  workspace->closeAllSubWindows();
  clearInfoWindow();
  project.runs.clear();
  predictionCodes.clear();
  setDefaultRunParameters();
  // Released after the last save, so another shell cannot take the project while this one may
  // still write it.
  projectLock.unlock();
  projectOpen = false;
  updateMenus();
}

void FENKGUI::deleteRunItem(QString item) {
  int index = -1;
  for (int j = 0; j < project.runs.size(); ++j) {
    // The first run of that name is taken; with no match the index stays -1 and nothing is
    // deleted.
    if (project.runs.at(j).name == item) {
      index = j;
      break;
    }
  }
  // Only a run of this project has a directory to remove.
  if (index < 0) return;
  // The folder goes only once the project file no longer lists the run: when
  // that file cannot be written (a full disk), the run stays whole, in the
  // project, its file and on the disk.
  Project without = project;
  without.runs.removeAt(index);
  QString error;
  if (!writeProjectFile(projectFile, without, predictionCodes, &error)) {
    ui::warning(this, cannotSaveProject(error) + "\n\n" + tr("The run %1 is not deleted.").arg(item));
    // Rebuilt from project, which still lists the run, so the tree shows it as kept.
    populateProjectTreeWidget();
    updateMenus();
    return;
  }
  // Read before the removal: afterwards this index belongs to the next run or is past the end. The
  // summary table needs both values.
  const int K = project.runs.at(index).K.toInt();
  project.runs.removeAt(index);
  removeRunFromSummaryTable(index, K);
  // The file just written came from a copy of project, so it also holds any earlier unsaved
  // changes.
  projectModified = false;
  updateMenus();
  removeRunDir(project.path + "/" + item);
}

void FENKGUI::removeRunDir(QString dirName) { removeRunDirectory(project, dirName); }
