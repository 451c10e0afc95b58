// Main window: the project's Voronoi files and the neighbourhood editor.
#include <gsl/gsl_randist.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextEdit>
#include <cmath>
#include <sstream>

#include "IOUtilities.h"
#include "Voronoi.h"
#include "coordinates.h"
#include "fenkgui.h"
#include "modifynsdialog.h"
#include "uiseam.h"

namespace {
std::string fsPath(const QString &path) { return QFile::encodeName(path).toStdString(); }

// Characters after the first "." of the value as printed with six significant
// digits; the whole length when it has no ".".
int decimalCount(double value) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << value;
  const std::string s = os.str();
  const size_t dot = s.find('.');
  return int(dot == std::string::npos ? s.size() : s.size() - dot - 1);
}
}  // namespace

bool FENKGUI::translateCoordinates(DBL_VCTR_2D &coord) { return TranslateCoordinates(coord); }

bool FENKGUI::generateVNC() {
  const QString vPath = project.path + "/" + project.v;
  const QString nPath = project.path + "/" + project.n;
  const QString cPath = project.path + "/" + project.c;
  if (!project.hasSpatialCoord) {
    infoWindow->append(tr("No Spatial Coordinates.\n"));
    return true;
  }
  auto allExist = [&] {
    return QFileInfo::exists(vPath) && QFileInfo::exists(nPath) && QFileInfo::exists(cPath);
  };
  if (allExist()) return true;

  infoWindow->append(tr("Generating Voronoi Tessellation & Neighborhood System...\n"));
  QApplication::setOverrideCursor(Qt::WaitCursor);

  const int N = project.N.toInt();
  const int D = project.D.toInt();
  DataLayout layout;
  layout.nQualVar = project.nQualVar.toInt();
  layout.nQuantVar = project.nQuantVar.toInt();
  layout.L = project.L.toInt();
  layout.A = project.A.toInt();
  layout.R = project.R.toInt();
  layout.C = project.C.toInt();
  layout.sp = project.sp;
  layout.hasReferenceCol = project.hasReferenceCol;
  layout.rc = project.rc;

  auto fail = [&](const std::string &message) {
    QApplication::restoreOverrideCursor();
    ui::warning(this, QString::fromStdString(message));
    infoWindow->append(tr("Failed.\n"));
    return false;
  };

  if (N < 0 || D < 0 || N + D <= 0) return fail("Uninitialized mat - SaveMatrixNN");
  DBL_VCTR_2D coordinates;
  InitVctr2D(coordinates, N + D, 2, 0.0);
  std::string error;
  if (!loadCoordinates(coordinates, N + D, layout, fsPath(project.path + "/" + project.data), &error))
    return fail(error);
  if (!saveMatrixNN(coordinates, fsPath(QDir::current().filePath(QStringLiteral("coordinates.txt"))),
                    &error))
    return fail(error);

  translateCoordinates(coordinates);

  int d = 0;
  for (int i = 0; i < N; ++i)
    d = std::max(d, std::max(decimalCount(coordinates[size_t(i)][0]),
                             decimalCount(coordinates[size_t(i)][1])));
  const double sigma = 1.0 / (std::pow(10.0, d) * 10.0);
  for (int i = 0; i < N; ++i) {
    coordinates[size_t(i)][0] += gsl_ran_gaussian(rng, sigma);
    coordinates[size_t(i)][1] += gsl_ran_gaussian(rng, sigma);
  }

  std::vector<SPoint> points(size_t(N + D));
  for (int i = 0; i < N + D; ++i) {
    points[size_t(i)].m_psXY.m_dX = coordinates[size_t(i)][0];
    points[size_t(i)].m_psXY.m_dY = coordinates[size_t(i)][1];
    points[size_t(i)].m_nIndex = i;
  }
  std::vector<bool> keep;
  std::vector<double> dataMinMax, dataScale;
  std::vector<CEdge> edges;
  std::vector<std::vector<int>> neighbours;
  std::vector<SPoint> sites = points;
  CVoronoi::GetVoronoi(sites, keep, dataMinMax, dataScale, edges);
  CVoronoi::DrawVoronoi(points, N, keep, dataMinMax, edges, false, fsPath(vPath));
  CVoronoi::GetNeighborhoodSystem(N, edges, neighbours);
  CVoronoi::DrawNeighborhoodSystem(points, dataScale, neighbours, true, fsPath(nPath));
  CVoronoi::SaveVoronoi(points, keep, dataMinMax, dataScale, edges, neighbours, fsPath(cPath));

  QApplication::restoreOverrideCursor();
  if (allExist()) {
    infoWindow->append(tr("Succeeded.\n"));
    return true;
  }
  infoWindow->append(tr("Failed.\n"));
  return false;
}

void FENKGUI::modify() {
  clearInfoWindow();
  if (!project.hasSpatialCoord) return;
  if (!generateVNC()) {
    infoWindow->append(tr("Cannot modify neighborhood system!\n"));
    return;
  }
  modifyNSDialog->N = project.N.toInt();
  modifyNSDialog->n = project.path + "/" + project.n;
  modifyNSDialog->c = project.path + "/" + project.c;
  // The editor refuses a Voronoi file it cannot use; then nothing is shown.
  if (!modifyNSDialog->show()) {
    infoWindow->append(tr("Cannot modify neighborhood system!\n"));
    return;
  }
  loadGraph(project.path + "/" + project.n);
  modifying = true;
  updateMenus();
}

void FENKGUI::reloadNeighborhoodDiagram() {
  if (!project.hasSpatialCoord) return;
  const QString nPath = project.path + "/" + project.n;
  if (!QFileInfo::exists(project.path + "/" + project.v) || !QFileInfo::exists(nPath) ||
      !QFileInfo::exists(project.path + "/" + project.c))
    return;
  closeGraph(nPath);
  loadGraph(nPath);
}
