// fenkgui: the graphical shell of FENK.
#include <QImageReader>

#include "fenkapplication.h"
#include "fenkgui.h"

int main(int argc, char **argv) {
  FenkApplication app(argc, argv);
  // The engine's widest charts exceed Qt's default image allocation limit.
  QImageReader::setAllocationLimit(0);
  int status;
  {
    FENKGUI window;
    window.showMaximized();
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    status = app.exec();
  }
  return status;
}
