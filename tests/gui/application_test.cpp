// The shell's application object turns an exception that escapes a slot into
// a warning instead of ending the program.
#include <QEvent>
#include <functional>
#include <new>
#include <stdexcept>

#include "EngineExit.h"
#include "fenkapplication.h"
#include "testsupport.h"

using namespace fenk;

// Runs its handler on every user event.
class Thrower : public QObject {
public:
  explicit Thrower(std::function<void()> handler) : handler(std::move(handler)) {}
  bool event(QEvent *e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    handler();
    return true;
  }

private:
  std::function<void()> handler;
};

class ApplicationTest : public QObject {
  Q_OBJECT

private slots:
  void escapingExceptionsBecomeWarnings_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("warning");
    QTest::newRow("bad_alloc") << 0 << "Not enough memory for the last command";
    QTest::newRow("length_error") << 1 << "Not enough memory for the last command";
    QTest::newRow("EngineExit") << 2 << "The last command failed.";
    // A window user never sees the standard output: the engine's message is shown.
    QTest::newRow("EngineExit with message") << 4 << "The last command failed: Choldc Failed! Exiting...\nexit";
    QTest::newRow("runtime_error") << 3 << "The last command failed: broken";
  }
  void escapingExceptionsBecomeWarnings() {
    QFETCH(int, kind);
    QFETCH(QString, warning);
    ScriptedSeam seam;
    // A plain object whose event handler throws. A button clicked with the mouse
    // leaked at every click: Qt's GUI and widget libraries are built without
    // exceptions, so unwinding through their mouse delivery skipped the
    // destructors of Qt's copy of the event (the sanitizer build reports it).
    int events = 0;
    Thrower thrower([&] {
      ++events;
      switch (kind) {
        case 0: throw std::bad_alloc();
        case 1: throw std::length_error("vector");
        case 2: throw EngineExit{1};
        case 4: throw EngineExit(1, {OutLine("Choldc Failed! Exiting..."), OutLine("exit")});
        default: throw std::runtime_error("broken");
      }
    });
    seam.expectWarning(warning);
    QEvent first(QEvent::User);
    QVERIFY(!QCoreApplication::sendEvent(&thrower, &first));  // delivered through notify
    QCOMPARE(events, 1);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    // The program goes on: the next event is delivered and guarded again.
    seam.expectWarning(warning);
    QEvent second(QEvent::User);
    QVERIFY(!QCoreApplication::sendEvent(&thrower, &second));
    QCOMPARE(events, 2);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }
};

FENK_GUI_TEST_MAIN_WITH(ApplicationTest, FenkApplication)
#include "application_test.moc"
