// Main window: the project's Voronoi files and the neighbourhood editor.
#include <gsl/gsl_randist.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QSettings>
#include <QTextEdit>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <sstream>
#include <stdexcept>

#include "IOUtilities.h"
#include "Voronoi.h"
#include "coordinates.h"
#include "fenkgui.h"
#include "graphwindow.h"
#include "runs/clumppexport.h"
#include "enginecommand.h"
#include "modifynsdialog.h"
#include "uiseam.h"
#include "voronoicall.h"

using fenk::DBL_VCTR_2D;
using fenk::DataLayout;
using fenk::TranslateCoordinates;
using fenkshell::loadCoordinates;
using fenkshell::saveMatrixNN;
using fenkvoronoi::CEdge;
using fenkvoronoi::CVoronoi;
using fenkvoronoi::SPoint;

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

// A count from the project file. Empty reads 0, as it always has; anything
// else must be a whole number from 0 to INT_MAX (a hand-edited file may hold
// anything).
bool projectCount(const QString &text, const char *name, int &value, std::string *error) {
  if (text.trimmed().isEmpty()) {
    value = 0;
    return true;
  }
  if (!plainCount(text.trimmed(), &value)) {
    *error = std::string("The project's ") + name + " \"" + text.toStdString() +
             "\" is not a whole number from 0 to 2147483647";
    return false;
  }
  return true;
}

// "coordinates.txt" is nobody's file but the shell's, so one already there is
// replaced without a question only when the shell wrote it: each one written
// is remembered (across sessions) by its place and identity. The identity
// holds the change time, which no one can set back, so a file edited or put
// there since no longer matches and is the user's.
const char *const writtenCoordinatesKey = "writtenCoordinates";
const int rememberedCoordinates = 16;  // the latest folders written in

// "<device> <inode> <size> <mtime ns> <ctime ns> <path>" of the regular file
// at `path` itself (not through a link); "" for anything else.
QString writtenIdentity(const QString &path) {
  struct stat st;
  if (::lstat(fsPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  auto ns = [](const timespec &t) { return QString::number(qint64(t.tv_sec) * 1000000000 + t.tv_nsec); };
  return QStringLiteral("%1 %2 %3 %4 %5 %6")
      .arg(quint64(st.st_dev))
      .arg(quint64(st.st_ino))
      .arg(qint64(st.st_size))
      .arg(ns(st.st_mtim), ns(st.st_ctim), path);
}

// The same place however the current folder was named.
QString coordinatesPlace(const QString &target) {
  const QFileInfo fi(target);
  const QString folder = QFileInfo(fi.absolutePath()).canonicalFilePath();
  return folder.isEmpty() ? fi.absoluteFilePath() : folder + "/" + fi.fileName();
}

bool writtenByThisShell(const QString &target) {
  const QString identity = writtenIdentity(coordinatesPlace(target));
  return !identity.isEmpty() &&
         QSettings(settingsOrganisation, settingsApplication).value(writtenCoordinatesKey).toStringList().contains(identity);
}

void rememberWritten(const QString &target) {
  const QString place = coordinatesPlace(target);
  const QString identity = writtenIdentity(place);
  if (identity.isEmpty()) return;
  QSettings settings(settingsOrganisation, settingsApplication);
  QStringList written = settings.value(writtenCoordinatesKey).toStringList();
  // One entry per place: the file written before this one is gone.
  const QString suffix = " " + place;
  written.erase(std::remove_if(written.begin(), written.end(),
                               [&](const QString &entry) { return entry.endsWith(suffix); }),
                written.end());
  written.prepend(identity);
  while (written.size() > rememberedCoordinates) written.removeLast();
  settings.setValue(writtenCoordinatesKey, written);
}

QRect globalRect(const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// Moves the editor off the picture it edits: to the right-hand end of the
// workspace when the picture leaves room there, else to its bottom. The
// editor opens as wide as its lists ask, up to two thirds of the screen,
// which on common screens (1600 or 1920 wide) is wider than the room beside
// a picture of a few hundred pixels; there it is narrowed to that room, or
// made lower for the room below, as far as its layout allows. When the
// workspace is too small for both the editor stays where it is.
void keepPictureInSight(QWidget *editor, const QMdiArea *workspace, const GraphWindow *picture) {
  if (!picture || !picture->widget() || !workspace->isVisible()) return;
  const QRect area = globalRect(workspace->viewport());
  const QRect shown = globalRect(picture->widget()).intersected(globalRect(picture->viewport()));
  const QRect frame = editor->frameGeometry();
  if (shown.isEmpty() || !frame.intersects(shown)) return;
  // The window frame around the editor's own rectangle.
  const QSize margins = frame.size() - editor->size();
  const QSize least = editor->minimumSizeHint().expandedTo(editor->minimumSize()) + margins;
  const int roomRight = area.right() - shown.right();
  const int roomBelow = area.bottom() - shown.bottom();
  const bool tallEnough = frame.height() <= area.height();
  const bool wideEnough = frame.width() <= area.width();
  if (tallEnough && frame.width() <= roomRight) {
    editor->move(area.right() + 1 - frame.width(), area.top());
  } else if (wideEnough && frame.height() <= roomBelow) {
    editor->move(area.left(), area.bottom() + 1 - frame.height());
  } else if (tallEnough && least.width() <= roomRight) {
    editor->resize(roomRight - margins.width(), editor->height());
    editor->move(area.right() + 1 - roomRight, area.top());
  } else if (wideEnough && least.height() <= roomBelow) {
    editor->resize(editor->width(), roomBelow - margins.height());
    editor->move(area.left(), area.bottom() + 1 - roomBelow);
  }
}
}  // namespace

bool FENKGUI::translateCoordinates(DBL_VCTR_2D &coord) { return TranslateCoordinates(coord); }

bool FENKGUI::generateVNC(VoronoiFiles mode) {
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
  if (mode != VoronoiFiles::Replace && allExist()) return true;
  const bool redraw = mode == VoronoiFiles::KeepVoronoiFile && QFileInfo::exists(cPath);

  infoWindow->append(redraw ? tr("Drawing the pictures of the Voronoi file...\n")
                            : tr("Generating Voronoi Tessellation & Neighborhood System...\n"));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::string error;
  bool ok = false;
  try {
    ok = redraw ? drawPicturesOfVoronoiFile(&error) : buildVoronoiFiles(&error);
  } catch (const std::bad_alloc &) {
    error = "Not enough memory for the Voronoi diagram of this project";
  } catch (const std::length_error &) {
    error = "Not enough memory for the Voronoi diagram of this project";
  }
  QApplication::restoreOverrideCursor();
  if (ok && allExist()) {
    infoWindow->append(tr("Succeeded.\n"));
    return true;
  }
  if (error.empty()) error = "The Voronoi files were not all written";
  const QString cause = QString::fromStdString(error);
  infoWindow->append(cause);
  infoWindow->append(tr("Failed.\n"));
  ui::warning(this, tr("Cannot make the Voronoi files of this project:\n%1").arg(cause));
  return false;
}

bool FENKGUI::buildVoronoiFiles(std::string *error) {
  int N = 0, D = 0, A = 0, L = 0, nQual = 0, nQuant = 0, R = 0, C = 0;
  if (!projectCount(project.N, "number of individuals N", N, error) ||
      !projectCount(project.D, "number of dummy individuals D", D, error) ||
      !projectCount(project.A, "ploidy A", A, error) ||
      !projectCount(project.L, "number of loci L", L, error) ||
      !projectCount(project.nQualVar, "number of qualitative variables", nQual, error) ||
      !projectCount(project.nQuantVar, "number of quantitative variables", nQuant, error) ||
      !projectCount(project.R, "number of extra rows R", R, error) ||
      !projectCount(project.C, "number of extra columns C", C, error))
    return false;
  DataLayout layout;
  layout.individuals = N;
  layout.dummies = D;
  layout.ploidy = A;
  layout.loci = L;
  layout.qualitative = nQual;
  layout.quantitative = nQuant;
  layout.extraRows = R;
  layout.extraColumns = C;
  layout.oneRowPerIndividual = project.sp;
  layout.referenceColumn = project.hasReferenceCol;
  layout.recessiveRow = project.rc;
  if ((long long)N + D == 0) {
    *error = "The project has no individuals (N + D = 0)";
    return false;
  }
  if (!rng) {
    *error = "The random-number generator could not be made; the coordinates cannot be jittered";
    return false;
  }

  // Sized by what the file holds, not by the counts: an absurd count ends the
  // reading early instead of allocating for it.
  DBL_VCTR_2D coordinates;
  if (!loadCoordinates(coordinates, layout, fsPath(project.path + "/" + project.data), error))
    return false;
  const QString target = QDir::current().filePath(QStringLiteral("coordinates.txt"));
  if (mayWriteCoordinates(target)) {
    // Written beside it and moved over it only when whole: on a full disk the
    // old file stays. Nothing reads it, so a failure is said and the Voronoi
    // files are made all the same: a shell started in a folder it cannot
    // write in could otherwise run no project.
    FileSet written;
    std::string failure;
    if (!saveMatrixNN(coordinates, fsPath(written.add(target)), &failure)) {
      const int cause = errno;
      failure = "Cannot write file " + fsPath(target) + ": " + std::strerror(cause) + " - SaveMatrixNN";
    } else if (written.commit(&failure)) {
      rememberWritten(target);
    }
    if (!failure.empty())
      infoWindow->append(QString::fromStdString(failure) + tr("\nThe Voronoi files are made all the same.\n"));
  }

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

  const size_t rows = coordinates.size();
  std::vector<SPoint> points(rows);
  for (size_t i = 0; i < rows; ++i) {
    points[i].m_psXY.m_dX = coordinates[i][0];
    points[i].m_psXY.m_dY = coordinates[i][1];
    points[i].m_nIndex = int(i);
  }
  std::vector<bool> keep;
  std::vector<double> dataMinMax, dataScale;
  std::vector<CEdge> edges;
  std::vector<std::vector<int>> neighbours;
  FileSet files;
  const std::string vPart = fsPath(files.add(project.path + "/" + project.v));
  const std::string nPart = fsPath(files.add(project.path + "/" + project.n));
  const std::string cPart = fsPath(files.add(project.path + "/" + project.c));
  const bool built =
      voronoiCall(
          [&](std::string *m) { return CVoronoi::GetVoronoi(points, keep, dataMinMax, dataScale, edges, m); },
          error, "The Voronoi diagram could not be built") &&
      voronoiCall(
          [&](std::string *m) { return CVoronoi::DrawVoronoi(points, N, keep, dataMinMax, edges, false, vPart, m); },
          error, "The Voronoi diagram could not be drawn") &&
      voronoiCall([&](std::string *m) { return CVoronoi::GetNeighborhoodSystem(N, edges, neighbours, m); }, error,
                  "The neighborhood system could not be built") &&
      voronoiCall(
          [&](std::string *m) {
            return CVoronoi::DrawNeighborhoodSystem(points, dataScale, neighbours, true, nPart, m);
          },
          error, "The neighborhood system could not be drawn") &&
      voronoiCall(
          [&](std::string *m) {
            return CVoronoi::SaveVoronoi(points, keep, dataMinMax, dataScale, edges, neighbours, cPart, m);
          },
          error, "The Voronoi file could not be written") &&
      files.commit(error);
  if (!built) *error = files.named(*error);
  return built;
}

bool FENKGUI::mayWriteCoordinates(const QString &target) {
  // A link counts as what it leads to: a link to a project file is one.
  const QString owned = clumpp::ownedBy(ownedFiles(project, projectFile, currentRun), target);
  if (!owned.isEmpty()) {
    infoWindow->append(!QFileInfo(target).isSymLink()
                           ? tr("The coordinates are not written to %1: it is a file of the project.\n").arg(target)
                           : tr("The coordinates are not written to %1: it leads to %2, a file of the project.\n")
                                 .arg(target, owned));
    return false;
  }
  const QFileInfo fi(target);
  if ((!fi.exists() && !fi.isSymLink()) || writtenByThisShell(target)) return true;
  // Asked with the normal cursor; the files are then built under the wait cursor.
  const bool waiting = QApplication::overrideCursor() != nullptr;
  if (waiting) QApplication::restoreOverrideCursor();
  const bool yes = ui::question(
      this, tr("The current folder already holds a file coordinates.txt that FENK GUI did not write:\n%1\n\n"
               "Replace it with the coordinates of this project?\n"
               "Yes replaces it; No keeps it (the Voronoi files are made all the same).")
                .arg(target));
  if (waiting) QApplication::setOverrideCursor(Qt::WaitCursor);
  if (!yes) infoWindow->append(tr("%1 is kept: the coordinates are not written to it.\n").arg(target));
  return yes;
}

bool FENKGUI::drawPicturesOfVoronoiFile(std::string *error) {
  int N = 0;
  if (!projectCount(project.N, "number of individuals N", N, error)) return false;
  const QString cPath = project.path + "/" + project.c;
  std::vector<SPoint> points;
  std::vector<bool> keep;
  std::vector<double> dataMinMax, dataScale;
  std::vector<CEdge> edges;
  std::vector<std::vector<int>> neighbours;
  if (!voronoiCall(
           [&](std::string *m) {
             return CVoronoi::LoadVoronoi(points, keep, dataMinMax, dataScale, edges, neighbours, fsPath(cPath), m);
           },
           error, "The Voronoi file could not be read"))
    return false;
  if (neighbours.size() != size_t(N)) {
    *error = "The Voronoi file " + fsPath(cPath) + " holds " + std::to_string(neighbours.size()) +
             " neighbour lists for the project's " + std::to_string(N) + " individuals";
    return false;
  }
  // Only the missing pictures: one that is there already shows this file.
  FileSet files;
  const QString vPath = project.path + "/" + project.v;
  const QString nPath = project.path + "/" + project.n;
  if (!QFileInfo::exists(vPath)) {
    const std::string vPart = fsPath(files.add(vPath));
    if (!voronoiCall(
             [&](std::string *m) { return CVoronoi::DrawVoronoi(points, N, keep, dataMinMax, edges, false, vPart, m); },
             error, "The Voronoi diagram could not be drawn")) {
      *error = files.named(*error);
      return false;
    }
  }
  if (!QFileInfo::exists(nPath)) {
    const std::string nPart = fsPath(files.add(nPath));
    if (!voronoiCall(
             [&](std::string *m) {
               return CVoronoi::DrawNeighborhoodSystem(points, dataScale, neighbours, true, nPart, m);
             },
             error, "The neighborhood system could not be drawn")) {
      *error = files.named(*error);
      return false;
    }
  }
  return files.commit(error);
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
  // Centred over the main window at each opening, then moved off the picture.
  modifyNSDialog->setAttribute(Qt::WA_Moved, false);
  // The editor refuses a Voronoi file it cannot use; then nothing is shown.
  if (!modifyNSDialog->show()) {
    infoWindow->append(modifyNSDialog->lastError());
    infoWindow->append(tr("Cannot modify neighborhood system!\n"));
    return;
  }
  loadGraph(project.path + "/" + project.n);
  keepPictureInSight(modifyNSDialog, workspace, findGraphWindow(project.path + "/" + project.n));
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
