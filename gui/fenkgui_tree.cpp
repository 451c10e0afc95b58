// Main window: the project tree.
#include <QFileInfo>
#include <QStatusBar>

#include "fenkgui.h"
#include "treewidget.h"

namespace {
// The constructor appends the item to its parent, which then owns it. Lines therefore appear in
// the order of the calls, and clearing the tree frees them.
QTreeWidgetItem *child(QTreeWidgetItem *parent, const QString &text) {
  auto *item = new QTreeWidgetItem(parent);
  item->setText(0, text);
  return item;
}

QTreeWidgetItem *coloured(QTreeWidgetItem *parent, const QString &text, const QColor &colour) {
  QTreeWidgetItem *item = child(parent, text);
  item->setForeground(0, QBrush(colour));
  return item;
}
}  // namespace

// Builds the tree anew from project, so it can be called after any change. The texts matter beyond
// display: loadProjectItem recognises a line by how it begins and ends, so a changed label here
// must be changed there too.
bool FENKGUI::populateProjectTreeWidget() {
  projectTreeWidget->clear();
  const QString yes = tr("Yes"), no = tr("No");

  // With the tree widget as parent this becomes a top-level item.
  auto *root = new QTreeWidgetItem(projectTreeWidget);
  root->setText(0, project.baseName());

  QTreeWidgetItem *info = child(root, tr("Project Information"));
  child(info, tr("Project Name: %1").arg(project.name));
  child(info, tr("Project Path: %1").arg(project.path));
  child(info, tr("Project Data: %1").arg(project.data));
  child(info, tr("Voronoi: %1").arg(project.v));
  child(info, tr("Neighborhood: %1").arg(project.n));
  // loadProjectItem opens the geographic file for a line that begins with "Geographic".
  if (project.hasGeo) child(info, tr("Geographic Distances: %1").arg(project.geoData));

  QTreeWidgetItem *data = child(root, tr("Data Information"));
  child(data, tr("Number of Individuals: %1").arg(project.N));
  child(data, tr("Number of Dummy Individuals: %1").arg(project.D));
  child(data, tr("Ploidy: %1").arg(project.A));
  child(data, tr("Number of Loci: %1").arg(project.L));
  coloured(data, tr("Number of Qualitative Variables: %1").arg(project.nQualVar), QColor(255, 200, 65));
  coloured(data, tr("Number of Quantitative Variables: %1").arg(project.nQuantVar), QColor(158, 228, 71));
  coloured(data, tr("Spatial Coordinates: %1").arg(project.hasSpatialCoord ? yes : no),
           QColor(78, 220, 185));
  child(data, tr("Missing Data Value: %1").arg(project.M));

  QTreeWidgetItem *format = child(root, tr("Data Format"));
  coloured(format, tr("Number of Extra Rows: %1").arg(project.R), QColor(Qt::lightGray));
  coloured(format, tr("Number of Extra Columns: %1").arg(project.C), QColor(Qt::lightGray));

  // Set before the loop, because addRunToProjectTree hangs each run below this item; the old
  // pointer went with clear().
  projectRunsItem = child(root, tr("Project Runs"));
  // By reference and not const: addRunToProjectTree stores the prediction node in the run itself,
  // and a copy would lose it.
  for (Run &run : project.runs) addRunToProjectTree(run);

  root->setExpanded(true);
  return true;
}

// Needs projectRunsItem to be set. Appends one node for the run with a line per setting and
// result, and leaves out lines that do not apply to its model or to the project's data.
QTreeWidgetItem *FENKGUI::addRunToProjectTree(Run &run) {
  const QString yes = tr("Yes"), no = tr("No");
  // Both must hold: the model text and the flag. It decides on the lines for the CAR variance, the
  // initial membership and the hard clustering.
  const bool withAdmixture = run.T == tr("with Admixture") && run.q;
  QTreeWidgetItem *node = child(projectRunsItem, run.name);
  // Marks the node as a run, so it can be told from other nodes without reading its text.
  node->setData(0, TreeWidget::RunNodeRole, true);

  child(node, tr("Used Admixture: %1").arg(run.q ? yes : no));
  if (run.q) child(node, tr("Admixture Model: %1").arg(run.admMod));
  child(node, tr("Maximal Number of Clusters: %1").arg(run.K));
  // The BYM model gets no line for this parameter, nor does a run without admixture.
  if (run.q && run.admMod != tr("BYM"))
    child(node, tr("Spatial Interaction Parameter (init. value): %1").arg(run.P));
  if (project.hasGeo) {
    // The letters m, d and x stand for a distance computed from the data; any other text is shown
    // as it is, so "0.5" gives "Scale Parameter: 0.5".
    if (run.scOpt == "m")
      child(node, tr("Scale Parameter: Mean Distance"));
    else if (run.scOpt == "d")
      child(node, tr("Scale Parameter: Median Distance"));
    else if (run.scOpt == "x")
      child(node, tr("Scale Parameter: Max Distance"));
    else
      child(node, tr("Scale Parameter: %1").arg(run.scOpt));
  }
  if (project.hasSpatialCoord)
    child(node, tr("Trend Degree: %1").arg(run.trendDegree));
  else
    child(node, tr("No Spatial Coordinates"));
  if (withAdmixture) child(node, tr("Initial CAR Variance: %1").arg(run.sigma));
  child(node, tr("Parameter of Allele Freq. Model: %1").arg(run.D));
  child(node, tr("Total Number of Sweeps: %1").arg(run.S));
  child(node, tr("Burn In Number of Sweeps: %1").arg(run.B));
  child(node, tr("Continued Lowest DIC Run: %1").arg(run.C ? yes : no));
  child(node, tr("Started from Neighbour Joining Tree: %1").arg(run.NJ ? yes : no));
  if (run.missingOut) child(node, tr("Missing Data Left Out of the Model: %1").arg(yes));
  child(node, tr("DIC: %1").arg(run.DIC));
  child(node, tr("Average Log-Likelihood: %1").arg(run.L));
  child(node, tr("Log-Likelihood History: %1").arg(run.LH));
  if (withAdmixture) {
    child(node, tr("Initial Membership of Individuals: %1").arg(run.IM));
    child(node, tr("Hard Clustering: %1").arg(run.HC));
  }
  child(node, tr("Assignment Probabilities: %1").arg(run.AP));
  if (run.hasCovariates) {
    child(node, tr("Predicted Assignment Probabilities: %1").arg(run.PPM));
    // Compared as text: anything other than exactly "0" adds the line.
    if (project.nQualVar != "0")
      child(node, tr("Predicted Assignment Probabilities for Each Qualitative Variable : %1").arg(run.PPMqual));
    child(node, tr("Correlation between Estimated and Predicted Probabilities: %1").arg(run.COR));
    child(node, tr("Beta History: %1").arg(run.BH));
  }
  child(node, tr("Textual Results: %1").arg(run.TR));
  if (!predictionCodes.empty()) {
    // Made as soon as the project has prediction codes, even if this run has no file for any of
    // them; it then stays empty.
    run.predictionItem = child(node, tr("Prediction for New Data"));
    for (const QString &code : predictionCodes) {
      // Relative to the project folder, with nothing between the data name and "PPM_": run r1,
      // data d.txt and code a give "r1/d.txtPPM_a". The plot is preferred, the text file is the
      // fallback, and a code with neither gets no line.
      const QString base = run.name + "/" + project.data + "PPM_" + code;
      if (QFileInfo::exists(project.path + "/" + base + ".png"))
        child(run.predictionItem, tr("Prediction for Data %1: %2").arg(code, base + ".png"));
      else if (QFileInfo::exists(project.path + "/" + base + ".txt"))
        child(run.predictionItem, tr("Prediction for Data %1 (no plot): %2").arg(code, base + ".txt"));
    }
  }
  return node;
}

// Decides what to open from the text of the clicked line alone. Lines that fit none of the
// patterns, such as headings, do nothing.
void FENKGUI::loadProjectItem(QTreeWidgetItem *item, int column) {
  if (!item) return;
  const QString text = item->text(column);
  // Everything after the first ": ", so "Prediction for Data a: r1/d.txtPPM_a.png" gives
  // "r1/d.txtPPM_a.png". A later ": " inside the name is kept, and a line without one gives an
  // empty text.
  const QString afterColon = text.section(QStringLiteral(": "), 1);
  if (text.startsWith(tr("Project Data"))) {
    statusBar()->showMessage(tr("hasrefcol %1 ").arg(project.hasReferenceCol ? "T" : "F"), 2000);
    // The same arguments as in loadProject, so the data file is read with the project's own
    // layout.
    loadData(project.path + "/" + project.data, project.C.toInt(), project.R.toInt(), project.rc,
             project.hasReferenceCol, project.nQualVar.toInt(), project.nQuantVar.toInt(),
             project.hasSpatialCoord);
  }
  if (text.endsWith(QStringLiteral(".png"))) loadGraph(project.path + "/" + afterColon);
  // Data and geographic files may end in .txt too, but they are shown by loadData; without these
  // two tests they would also be opened as plain text.
  if (!text.startsWith(tr("Project Data")) && text.endsWith(QStringLiteral(".txt")) &&
      !text.startsWith(tr("Geographic")))
    loadText(project.path + "/" + afterColon);
  // The path comes from project and not from the line, and has no project folder before it. The
  // zeros and false values say that this file has no extra rows or columns, no variables and no
  // coordinates.
  if (text.startsWith(tr("Geographic"))) loadData(project.geoData, 0, 0, false, false, 0, 0, false);
}
