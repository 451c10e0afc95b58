// The installed programs as a user meets them: `cmake --install` of this
// build into a fresh prefix (with a blank in its path, which the desktop
// entry's command line must quote), then each program run from there, the
// shell's own lookup of the engine beside it, its manual, and the desktop
// entry with its icon.
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>

#include "enginecommand.h"
#include "testsupport.h"

namespace {
const QString kBuildDir = QStringLiteral(FENK_BIN_DIR "/..");

// The cmake that configured this build, from its cache.
QString buildCmake() {
  QFile cache(kBuildDir + "/CMakeCache.txt");
  if (!cache.open(QIODevice::ReadOnly)) return {};
  const QRegularExpression line(QStringLiteral("^CMAKE_COMMAND:INTERNAL=(.*)$"),
                                QRegularExpression::MultilineOption);
  return line.match(QString::fromUtf8(cache.readAll())).captured(1).trimmed();
}

// The program of a desktop entry's Exec line: its first word, unquoted.
QString execProgram(const QString &exec) {
  if (exec.startsWith('"')) return exec.mid(1, exec.indexOf('"', 1) - 1);
  return exec.section(' ', 0, 0);
}
}  // namespace

class InstallTest : public QObject {
  Q_OBJECT

  QTemporaryDir tmp;
  QString prefix, bin;

private slots:
  void initTestCase() {
    QVERIFY(tmp.isValid());
    prefix = tmp.path() + "/my prefix";
    bin = prefix + "/bin";
    const QString cmake = buildCmake();
    QVERIFY2(!cmake.isEmpty(), "no CMAKE_COMMAND in the build's CMakeCache.txt");
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    // Every install rule is in the default component; naming it keeps the
    // build's install_manifest.txt, a user's list for uninstalling, untouched.
    install.start(cmake, {"--install", kBuildDir, "--prefix", prefix, "--component", "Unspecified"});
    QVERIFY(install.waitForFinished(120000));
    const QByteArray log = install.readAll();
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0, log.constData());
  }

  // Each program starts from the prefix, its libraries found without the
  // build tree, and answers as it does from the build.
  void programRuns_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    QTest::newRow("fenk") << "fenk" << QStringList() << 1 << "Typical Usages:";
    QTest::newRow("fenkimport") << "fenkimport" << QStringList{"--help"} << 0 << "--vcf=FILE";
    QTest::newRow("fenksim") << "fenksim" << QStringList{"--help"} << 0 << "--seed=S";
    QTest::newRow("fenkbatch") << "fenkbatch" << QStringList{"--help"} << 0 << "fenkbatch submit";
  }
  void programRuns() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, says);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(tmp.path());
    p.start(bin + "/" + program, arguments);
    QVERIFY2(p.waitForFinished(30000), qPrintable(program + ": " + p.errorString()));
    const QString out = QString::fromUtf8(p.readAll());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == status && out.contains(says), qPrintable(out));
  }

  // Started from a folder without an engine, the shell takes the fenk beside
  // it; its Help > Reference opens manual.pdf from where documentation is
  // installed, and no manual lies among the programs.
  void shellFindsEngineAndManual() {
    QVERIFY(QFileInfo(bin + "/fenkgui").isExecutable());
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tmp.path()));
    const EngineLocation where = locateFenk(bin);
    QDir::setCurrent(before);
    QCOMPARE(where.program, QFileInfo(bin + "/fenk").absoluteFilePath());
    QCOMPARE(locateManual(bin), prefix + "/share/doc/fenk/manual.pdf");
    QVERIFY(!QFileInfo::exists(bin + "/manual.pdf"));
    QFile manual(locateManual(bin));
    QVERIFY(manual.open(QIODevice::ReadOnly));
    QVERIFY(manual.read(5) == "%PDF-");
  }

  // The entry starts the installed shell and names an icon of the size of
  // the folder it lies in.
  void desktopEntry() {
    QFile entry(prefix + "/share/applications/fenkgui.desktop");
    QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    QMap<QString, QString> keys;
    for (const QString &line : QString::fromUtf8(entry.readAll()).split('\n'))
      if (line.contains('=')) keys[line.section('=', 0, 0)] = line.section('=', 1);
    QCOMPARE(keys.value("Type"), QString("Application"));
    const QString program = execProgram(keys.value("Exec"));
    QCOMPARE(program, bin + "/fenkgui");
    QVERIFY(QFileInfo(program).isExecutable());
    QCOMPARE(keys.value("TryExec"), program);
    const QString icon = prefix + "/share/icons/hicolor/32x32/apps/" + keys.value("Icon") + ".png";
    QImageReader reader(icon);
    QCOMPARE(reader.size(), QSize(32, 32));
  }
};

FENK_GUI_TEST_MAIN(InstallTest)
#include "install_test.moc"
