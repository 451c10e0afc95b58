// The main window of the shell: workspace, docks, actions, the open project,
// the neighbourhood editor, the summary dialog and the engine process.
#ifndef FENK_FENKGUI_H
#define FENK_FENKGUI_H

#include <gsl/gsl_rng.h>

#include <QMainWindow>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClusterFollow.h"
#include "VectorUtilities.h"
#include "project.h"
#include "run.h"

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTextEdit;
class QToolBar;
class QTableWidgetItem;
class QTreeWidgetItem;
class ClusterPanel;
class ClusterWatch;
class DataWindow;
class GraphWindow;
class ModifyNSDialog;
class NewProjectDialog;
class RunBatch;
struct RunChoice;
class RunSummary;
class SummaryDialog;
class TextWindow;
class ToolTask;
class TreeWidget;
namespace clumpp {
struct OwnedFiles;
}
namespace fenk {
struct DataLayout;
}

class FENKGUI : public QMainWindow {
  Q_OBJECT
  friend struct FenkGuiTestAccess;

public:
  explicit FENKGUI(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~FENKGUI() override;

  // The run batch with the engine process, driven by the run slots below.
  RunBatch *runBatch() const { return batch.get(); }
  // The summary of runs in the summary dialog, kept by the summary slots.
  RunSummary *runSummary() const { return summary.get(); }

protected:
  void closeEvent(QCloseEvent *event) override;
  void changeEvent(QEvent *event) override;

private slots:
  void openData();
  void newProject();
  void openProject();
  void closeProject();
  void saveProject();
  void openGraph();
  void openText();
  void openRecentProject();
  void quit();
  void modify();
  void run();
  void runOnCluster();
  void clusterLooked();
  void saveClusterRuns();
  void cancelClusterRuns(int batchIndex, int runIndex);
  void abort();
  void abortWithoutAsking();
  void generate();
  void resample();
  void importGenotypes();
  void summarize();
  void computeGeo();
  void clearInfoWindow();
  void openReference();
  void about();
  void updateMenus();
  void updateWindowMenu();
  void loadSummaryItem(QTableWidgetItem *item);
  void loadSummaryPlot(const QString &link);
  void loadProjectItem(QTreeWidgetItem *item, int column);
  void deleteRunItem(QString item);
  void removeRunDir(QString dirName);
  void notModifying();
  void notSummarizing();
  bool summaryRangeUpdated();
  void exportToClumppPopfile();
  bool predictRuns();
  void exportTableToText();
  void plotTableDIC();
  void plotTableCOR();
  void plotTableCrit(QString criterion);
  void populateCandidateRuns();
  void populatePredictCandidateRuns(int KmaxIndex);
  void filterCandidateRuns(int percentageIndex);
  void reloadNeighborhoodDiagram();
  void cleError(QProcess::ProcessError error);
  void cleFinished(int exitCode, QProcess::ExitStatus exitStatus);
  void cleReadStandardError();
  void cleReadStandardOutput();
  void cleStarted();
  void cleStateChanged(QProcess::ProcessState newState);

private:
  void createStatusBar();
  void createDockWindows();
  void createActions();
  void createMenus();
  void createToolBars();

  TextWindow *createTextWindow();
  GraphWindow *createGraphWindow();
  DataWindow *createDataWindow(int EC, int ER, bool isRecessiveAllele, bool hasReferenceCol,
                               int nQualVar, int nQuantVar, bool hasSpatialCoord);
  TextWindow *findTextWindow(const QString &fileName);
  GraphWindow *findGraphWindow(const QString &fileName);
  DataWindow *findDataWindow(const QString &fileName);
  void loadText(const QString &fileName);
  void loadGraph(const QString &fileName);
  bool loadData(const QString &fileName, int EC, int ER, bool isRecessiveAllele,
                bool hasReferenceCol, int nQualVar, int nQuantVar, bool hasSpatialCoord);
  void closeText(const QString &fileName);
  void closeGraph(const QString &fileName);
  void closeData(const QString &fileName);
  void addDocumentWindow(QWidget *window);
  QMdiSubWindow *subWindowOf(QWidget *widget) const;
  void arrangeIcons();

  bool writeProjectSettings(const QString &fileName, QString *error = nullptr);
  // "Cannot save project file <file>!" and, on the next line, why.
  QString cannotSaveProject(const QString &why) const;
  // damage, when given, receives what is wrong with a damaged file (empty
  // for a sound one).
  bool readProjectSettings(const QString &fileName, QStringList *damage = nullptr);
  void setDefaultRunParameters();

  QString strippedProjectName(const QString &fullFileName);
  void updateRecentProjectActions();
  void setCurrentProject(const QString &fileName);
  bool loadProject(const QString &fileName);
  // Takes the lock of a project file; false (the user told) when another
  // shell holds it.
  bool lockProject(const QString &fileName);
  // Asks whether to open what a damaged project file still holds, keeping a
  // copy of the file first; false when the user declines or no copy was made.
  bool acceptDamagedProject(const QString &fileName, const QStringList &damage);
  // Runs the New Project form (taking it over) and creates the project it
  // describes; newProject passes an empty form, the import a filled one.
  void createProject(NewProjectDialog *dialog);
  // Asks whether to start a project from a file a tool wrote; Yes opens the
  // New Project form filled in from `dataFile` and its `layout`.
  void offerProject(const QString &dataFile, const fenk::DataLayout &layout);

  bool populateProjectTreeWidget();
  QTreeWidgetItem *addRunToProjectTree(Run &run);

  bool translateCoordinates(fenk::DBL_VCTR_2D &coord);
  // What generateVNC does with the project's Voronoi files already on disk:
  // BuildMissing builds all three when one is missing; Replace builds all
  // three anyway; KeepVoronoiFile never touches an existing Voronoi file and
  // only draws the pictures missing beside it. Old files are replaced only
  // once all three new ones are written.
  enum class VoronoiFiles { BuildMissing, Replace, KeepVoronoiFile };
  bool generateVNC(VoronoiFiles mode = VoronoiFiles::BuildMissing);
  bool buildVoronoiFiles(std::string *error);
  // Whether "coordinates.txt" may be written at `target`: never over a file
  // of the project; over any other file the shell did not write itself only
  // on the user's Yes.
  bool mayWriteCoordinates(const QString &target);
  bool drawPicturesOfVoronoiFile(std::string *error);
  void cascadeWindows();

  // The run dialog, from the default run: false when the user cancels or
  // the batch cannot be run; else what it asks for and the number of runs.
  bool askRunChoice(RunChoice *choice, qint64 *count);
  void performMRun();
  // The next run dialog opens with this run's values.
  void rememberRunParameters(const Run &run);
  void finishClusterSubmission();
  void stopRunForQuit();
  void addMRunToProject();
  void addRunToSummaryTable();
  void removeRunFromSummaryTable(int runIndex, int K);
  void updateDICTable(QStringList list, int index);
  void updateSummaryTable();
  bool initSummary();

  QMdiArea *workspace = nullptr;
  TreeWidget *projectTreeWidget = nullptr;
  SummaryDialog *summaryDialog = nullptr;
  QTreeWidgetItem *projectRunsItem = nullptr;
  QTreeWidgetItem *newRunItem = nullptr;
  QTextEdit *infoWindow = nullptr;

  QAction *openDataAct, *newProjectAct, *openProjectAct, *closeProjectAct, *saveProjectAct,
      *openGraphAct, *openTextAct;
  QAction *recentSeparatorAct;
  enum { MaxRecentProjects = 8 };
  QAction *recentProjectActs[MaxRecentProjects];
  QAction *quitAct;
  QAction *modifyAct, *runAct, *runOnClusterAct, *abortAct, *summarizeAct;
  QAction *generateAct, *resampleAct, *computeGeoAct, *importAct;
  ToolTask *toolTask = nullptr;  // the tools' worker: one tool at a time
  QAction *clearInfoWindowAct;
  QAction *closeAct, *closeAllAct, *tileAct, *cascadeAct, *arrangeAct, *nextAct, *previousAct;
  QAction *windowSeparatorAct;
  QAction *referenceAct, *aboutAct;
  QMenu *fileMenu, *projectMenu, *toolsMenu, *viewMenu, *windowMenu, *helpMenu;
  QToolBar *fileToolBar, *projectToolBar, *toolsToolBar, *viewToolBar, *helpToolBar;

  Project project;
  bool projectOpen = false;
  bool projectModified = false;
  QString projectFile;
  ProjectLock projectLock;  // held from opening a project to closing it
  // Set by loadProject when it refused and has told the user why (the
  // project is held by another shell, or the user declined a damaged file).
  bool openRefused = false;
  bool summarizing = false;
  bool modifying = false;
  ModifyNSDialog *modifyNSDialog = nullptr;
  Run defaultRun;
  Run currentRun;
  std::unique_ptr<RunBatch> batch;
  // Cluster batches: the watch of the open project's batches, their dock,
  // the sbatch of a submission still answering, and the runs whose failure
  // the information window has told.
  ClusterWatch *clusterWatch = nullptr;
  ClusterPanel *clusterPanel = nullptr;
  QProcess *sbatchProcess = nullptr;
  bool clusterSubmitting = false;
  QSet<QString> clusterRunsTold;
  QList<fenkcluster::TakenRun> clusterUnsaved;  // registered, not yet saved
  bool clusterSaveDue = false;                 // a save of them is scheduled
  // Called when an opened project is locked, before its file is read: a
  // seam for tests that change the file there, as fenkbatch may.
  std::function<void(const QString &projectFile)> projectLockedHook;
  gsl_rng *rng = nullptr;
  std::unique_ptr<RunSummary> summary;
  PredictionCodes predictionCodes;
};

// Where the shell keeps its settings (recent projects, the coordinates files
// it wrote): QSettings(settingsOrganisation, settingsApplication).
inline constexpr char settingsOrganisation[] = "Kelvara";
inline constexpr char settingsApplication[] = "FENK GUI";

// Every file of the open project (project file, data, Voronoi files, charts,
// run folders): nothing the shell writes outside the project may replace one.
clumpp::OwnedFiles ownedFiles(const Project &project, const QString &projectFile, const Run &currentRun);

#endif
