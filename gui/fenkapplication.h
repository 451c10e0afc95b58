// The shell's application object. Its one addition is a last guard: an
// exception that escapes an event handler or a slot (std::bad_alloc from an
// absurd size, an engine routine's EngineExit, ...) becomes a warning instead
// of ending the program through std::terminate. The shell's own operations
// catch what they expect; this only stops what they missed.
#ifndef FENK_FENKAPPLICATION_H
#define FENK_FENKAPPLICATION_H

#include <QApplication>

class FenkApplication : public QApplication {
  Q_OBJECT
public:
  FenkApplication(int &argc, char **argv);
  bool notify(QObject *receiver, QEvent *event) override;
};

#endif
