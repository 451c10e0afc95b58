// The shell's whole-file writer: a file is either replaced whole or kept as
// it was, also on a full disk.
#include <QProcess>

#include "filesizelimit.h"
#include "savefile.h"
#include "testsupport.h"

namespace {

QByteArray contents(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Every name in the folder, hidden ones too: a failed write leaves no
// temporary behind.
QStringList namesIn(const QString &dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class SaveFileTest : public QObject {
  Q_OBJECT
  QTemporaryDir *tmp = nullptr;
  QString D;

private slots:
  void init() {
    tmp = new QTemporaryDir;
    D = tmp->path();
  }
  void cleanup() { delete tmp; }

  void writesAndReplacesWhole() {
    for (const int size : {0, 10, 16 * 1024 + 1, 300 * 1000}) {
      const QByteArray bytes(size, 'x');
      QString error;
      QVERIFY(saveWholeFile(D + "/new.txt", bytes, &error));
      QCOMPARE(contents(D + "/new.txt"), bytes);
      QVERIFY(writeFile(D + "/old.txt", "an old and longer content\n"));
      QVERIFY(saveWholeFile(D + "/old.txt", bytes, &error));
      QCOMPARE(contents(D + "/old.txt"), bytes);
    }
    QCOMPARE(namesIn(D), QStringList({"new.txt", "old.txt"}));
    // A folder that is not there: told, nothing made.
    QString error;
    QVERIFY(!saveWholeFile(D + "/gone/x.txt", "x", &error));
    QVERIFY2(error.contains(D + "/gone/x.txt"), qPrintable(error));
    QVERIFY(!QFileInfo::exists(D + "/gone"));
  }

  // Regression: QSaveFile::commit() reported success although the flush of
  // its buffer had failed, so on a full disk any file under 16 KB became an
  // empty file and the shell said " Success! ".
  void fullDiskKeepsTheOldFile() {
    for (const int size : {12, 16 * 1024 + 1, 300 * 1000}) {
      const QByteArray old = "the old file\n";
      QVERIFY(writeFile(D + "/f.txt", old));
      bool saved;
      QString error;
      {
        FileSizeLimit full(0);
        QVERIFY(full.active());
        saved = saveWholeFile(D + "/f.txt", QByteArray(size, 'y'), &error);
      }
      QVERIFY2(!saved, qPrintable(QString::number(size)));
      QVERIFY2(error.contains(D + "/f.txt") && error.contains("File too large"), qPrintable(error));
      QCOMPARE(contents(D + "/f.txt"), old);
      QCOMPARE(namesIn(D), QStringList({"f.txt"}));
    }
  }

  // A set is replaced only once every file of it is written: the second file
  // failing keeps the first one as it was.
  void aSetIsAllOrNothing() {
    QVERIFY(writeFile(D + "/a.txt", "old a\n"));
    QVERIFY(writeFile(D + "/b.txt", "old b\n"));
    bool saved;
    QString error;
    {
      FileSizeLimit full(1000);
      QVERIFY(full.active());
      saved = saveWholeFiles({{D + "/a.txt", "new a\n"}, {D + "/b.txt", QByteArray(5000, 'b')}}, &error);
    }
    QVERIFY(!saved);
    // Regression: a write cut short by the limit (part of it written) was
    // said as "Unknown error"; the reason is the system's.
    QVERIFY2(error.contains(D + "/b.txt") && error.contains("File too large"), qPrintable(error));
    QCOMPARE(contents(D + "/a.txt"), QByteArray("old a\n"));
    QCOMPARE(contents(D + "/b.txt"), QByteArray("old b\n"));
    QCOMPARE(namesIn(D), QStringList({"a.txt", "b.txt"}));
    QVERIFY(saveWholeFiles({{D + "/a.txt", "new a\n"}, {D + "/b.txt", "new b\n"}}, &error));
    QCOMPARE(contents(D + "/a.txt") + contents(D + "/b.txt"), QByteArray("new a\nnew b\n"));
  }

  // The real thing where a small file system can be mounted (as root): a
  // 200 KB tmpfs filled up.
  void fullTmpfsKeepsTheOldFile() {
    const QString mnt = D + "/small";
    QVERIFY(QDir().mkpath(mnt));
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=200k", "tmpfs", mnt}) != 0)
      QSKIP("cannot mount a tmpfs here (not root)");
    struct Unmount {
      QString dir;
      ~Unmount() { QProcess::execute("umount", {dir}); }
    } unmount{mnt};
    QVERIFY(writeFile(mnt + "/f.txt", "the old file\n"));
    {
      QFile fill(mnt + "/fill");
      QVERIFY(fill.open(QIODevice::WriteOnly));
      const QByteArray block(4096, 'z');
      while (fill.write(block) == block.size() && fill.flush()) {
      }
    }
    QString error;
    QVERIFY(!saveWholeFile(mnt + "/f.txt", "new", &error));
    QVERIFY2(error.contains("No space left on device"), qPrintable(error));
    QCOMPARE(contents(mnt + "/f.txt"), QByteArray("the old file\n"));
    QCOMPARE(namesIn(mnt), QStringList({"f.txt", "fill"}));
  }
};

FENK_GUI_TEST_MAIN(SaveFileTest)
#include "savefile_test.moc"
