// The shell's application object turns an exception that escapes a slot into
// a warning instead of ending the program.
#include <QPushButton>
#include <new>
#include <stdexcept>

#include "EngineExit.h"
#include "fenkapplication.h"
#include "testsupport.h"

class ApplicationTest : public QObject {
  Q_OBJECT

private slots:
  void escapingExceptionsBecomeWarnings_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("warning");
    QTest::newRow("bad_alloc") << 0 << "Not enough memory for the last command";
    QTest::newRow("length_error") << 1 << "Not enough memory for the last command";
    QTest::newRow("EngineExit") << 2 << "The last command failed";
    QTest::newRow("runtime_error") << 3 << "The last command failed: broken";
  }
  void escapingExceptionsBecomeWarnings() {
    QFETCH(int, kind);
    QFETCH(QString, warning);
    ScriptedSeam seam;
    QPushButton button("throw");
    int clicks = 0;
    connect(&button, &QPushButton::clicked, this, [&] {
      ++clicks;
      switch (kind) {
        case 0: throw std::bad_alloc();
        case 1: throw std::length_error("vector");
        case 2: throw EngineExit{1};
        default: throw std::runtime_error("broken");
      }
    });
    button.show();
    seam.expectWarning(warning);
    QTest::mouseClick(&button, Qt::LeftButton);  // the click is an event: delivered through notify
    QCOMPARE(clicks, 1);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
    // The program goes on: the next click is delivered and guarded again.
    seam.expectWarning(warning);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 2);
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }
};

FENK_GUI_TEST_MAIN_WITH(ApplicationTest, FenkApplication)
#include "application_test.moc"
