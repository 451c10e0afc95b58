// The project file: round trip, defaults of missing keys, refused signatures,
// damaged files, inputs that are no regular files, failed saves, the lock.
#include <QDateTime>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QSysInfo>
#include <climits>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include "project.h"
#include "testsupport.h"

namespace {
Run sampleRun(int k, bool admixture) {
  Run r;
  r.name = QStringLiteral("study_RUN_%1").arg(k, 6, 10, QLatin1Char('0'));
  r.q = admixture;
  r.updateParameters = admixture;
  r.updatePsiParameter = !admixture;
  r.hasCovariates = k % 2 == 0;
  r.T = admixture ? "with Admixture" : "without Admixture";
  r.admMod = admixture ? "CAR" : "noAdm";
  r.K = QString::number(k + 1);
  r.P = "0.6";
  r.trendDegree = "2";
  r.D = "1.0";
  r.sigma = "1.5";
  r.scOpt = k == 1 ? "1.5" : "d";
  r.S = "1200";
  r.B = "200";
  r.C = k == 2;
  r.NJ = true;
  r.map = "/tmp/map file.txt";
  const QString base = r.name + "/pop.txt";
  r.LH = base + "LH.png";
  r.L = "-1234.5";
  r.AL = base + "AL.txt";
  r.DIC = "2469, 5";  // a comma must survive the INI quoting
  r.fDIC = base + "DIC.txt";
  r.COR = "0.93";
  r.fCOR = base + "COR.txt";
  r.IM = base + "IM.png";
  r.HC = base + "HC.png";
  r.AP = base + "AP.png";
  r.PPM = base + "PPM.png";
  r.PPMqual = base + "PPMqual.png";
  r.TR = base + "TR.txt";
  r.BH = base + "BH.png";
  return r;
}

Project sampleProject() {
  Project p;
  p.data = "pop.txt";
  p.geoData = "/data/geo dist.txt";
  p.v = "pop.txtVD.png";
  p.n = "pop.txtND.png";
  p.c = "pop.txtVC";
  p.znoAdm = "pop.txtCFnoAdm";
  p.zadmCAR = "pop.txtCFadmCAR";
  p.zadmBYM = "pop.txtCFadmBYM";
  p.mlAdmCAR = "pop.txtMDIC_admCAR";
  p.mlAdmBYM = "pop.txtMDIC_admBYM";
  p.mlnoAdm = "pop.txtMDIC_noAdm";
  p.hasGeo = true;
  p.sp = true;
  p.rc = false;
  p.hasReferenceCol = true;
  p.hasSpatialCoord = true;
  p.N = "40";
  p.D = "2";
  p.A = "2";
  p.L = "8";
  p.nQuantVar = "1";
  p.nQualVar = "1";
  p.M = "-9";
  p.R = "1";
  p.C = "1";
  p.i = 7;
  p.runs << sampleRun(1, false) << sampleRun(2, true) << sampleRun(3, false);
  return p;
}

// A file name of `bytes` bytes in UTF-8: `letter` repeated, then ".tp".
QString nameOfBytes(int bytes, QChar letter) {
  const int each = int(QString(letter).toUtf8().size());
  return QString((bytes - 3) / each, letter) + ".tp";
}

// A process id that runs no more.
qint64 deadProcess() {
  QProcess gone;
  gone.start("sleep", {"30"});
  if (!gone.waitForStarted()) return -1;
  const qint64 pid = gone.processId();
  gone.kill();
  gone.waitForFinished();
  return pid;
}

#define COMPARE_RUN(a, b)                                                                       \
  do {                                                                                          \
    QCOMPARE(a.name, b.name); QCOMPARE(a.q, b.q); QCOMPARE(a.updateParameters, b.updateParameters); \
    QCOMPARE(a.updatePsiParameter, b.updatePsiParameter); QCOMPARE(a.hasCovariates, b.hasCovariates); \
    QCOMPARE(a.T, b.T); QCOMPARE(a.admMod, b.admMod); QCOMPARE(a.K, b.K); QCOMPARE(a.P, b.P);   \
    QCOMPARE(a.trendDegree, b.trendDegree); QCOMPARE(a.D, b.D); QCOMPARE(a.sigma, b.sigma);      \
    QCOMPARE(a.scOpt, b.scOpt); QCOMPARE(a.S, b.S); QCOMPARE(a.B, b.B); QCOMPARE(a.C, b.C);      \
    QCOMPARE(a.NJ, b.NJ); QCOMPARE(a.map, b.map); QCOMPARE(a.LH, b.LH); QCOMPARE(a.L, b.L);       \
    QCOMPARE(a.AL, b.AL); QCOMPARE(a.DIC, b.DIC); QCOMPARE(a.fDIC, b.fDIC); QCOMPARE(a.COR, b.COR); \
    QCOMPARE(a.fCOR, b.fCOR); QCOMPARE(a.IM, b.IM); QCOMPARE(a.HC, b.HC); QCOMPARE(a.AP, b.AP);  \
    QCOMPARE(a.PPM, b.PPM); QCOMPARE(a.PPMqual, b.PPMqual); QCOMPARE(a.TR, b.TR); QCOMPARE(a.BH, b.BH); \
  } while (0)
}  // namespace

class ProjectFileTest : public QObject {
  Q_OBJECT
private slots:
  void roundTripRestoresEverything() {
    QTemporaryDir dir;
    const QString file = dir.filePath("study.tp");
    const Project out = sampleProject();
    const PredictionCodes codes{"b2", "A1", "a1"};
    QVERIFY(writeProjectFile(file, out, codes));

    Project in;
    in.runs << Run();  // replaced, not appended to
    PredictionCodes readCodes{"stale"};
    QVERIFY(readProjectFile(file, in, readCodes));
    QCOMPARE(in.name, QString("study.tp"));
    QCOMPARE(in.path, QFileInfo(dir.path()).absoluteFilePath());
    QCOMPARE(in.data, out.data);
    QCOMPARE(in.geoData, out.geoData);
    QCOMPARE(in.v, out.v); QCOMPARE(in.n, out.n); QCOMPARE(in.c, out.c);
    QCOMPARE(in.znoAdm, out.znoAdm); QCOMPARE(in.zadmCAR, out.zadmCAR); QCOMPARE(in.zadmBYM, out.zadmBYM);
    QCOMPARE(in.mlAdmCAR, out.mlAdmCAR); QCOMPARE(in.mlAdmBYM, out.mlAdmBYM); QCOMPARE(in.mlnoAdm, out.mlnoAdm);
    QCOMPARE(in.hasGeo, out.hasGeo); QCOMPARE(in.sp, out.sp); QCOMPARE(in.rc, out.rc);
    QCOMPARE(in.hasReferenceCol, out.hasReferenceCol); QCOMPARE(in.hasSpatialCoord, out.hasSpatialCoord);
    QCOMPARE(in.N, out.N); QCOMPARE(in.D, out.D); QCOMPARE(in.A, out.A); QCOMPARE(in.L, out.L);
    QCOMPARE(in.nQuantVar, out.nQuantVar); QCOMPARE(in.nQualVar, out.nQualVar); QCOMPARE(in.M, out.M);
    QCOMPARE(in.R, out.R); QCOMPARE(in.C, out.C); QCOMPARE(in.i, 7);
    QCOMPARE(in.runs.size(), out.runs.size());
    for (int k = 0; k < out.runs.size(); ++k) {
      COMPARE_RUN(in.runs[k], out.runs[k]);
      QVERIFY(in.runs[k].toK.isEmpty());
      QVERIFY(in.runs[k].runsPerK.isEmpty());
      QVERIFY(in.runs[k].fromK.isEmpty());
      QVERIFY(!in.runs[k].multipleK);
    }
    QCOMPARE(readCodes, codes);
    // Codes are written in code-unit order: upper case first.
    QSettings s(file, QSettings::IniFormat);
    s.beginReadArray("predictionCodes");
    s.setArrayIndex(0);
    QCOMPARE(s.value("code").toString(), QString("A1"));
    s.setArrayIndex(2);
    QCOMPARE(s.value("code").toString(), QString("b2"));
    s.endArray();
  }

  // The file is written and read in one pass, not through QSettings: every
  // text must still come back exactly, also through QSettings itself, and
  // files that QSettings wrote (older projects) must still read.
  void awkwardTextsSurviveTheRoundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks inside") << QString("/home/a b/my data.txt");
    QTest::newRow("blank at both ends") << QString(" padded ");
    QTest::newRow("tab and newline") << QString("a\tb\nc\r");
    QTest::newRow("quotes and backslashes") << QString("C:\\dir\\\"x\".txt");
    QTest::newRow("separators") << QString("a;b,c=d");
    QTest::newRow("leading at") << QString("@Variant(x)");
    QTest::newRow("two ats") << QString("@@x");
    QTest::newRow("control then hex digit") << QString(QChar(1)) + "ab" + QChar(0x1f) + "9";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Zürich \xe6\xb9\x96 \xf0\x9f\x90\x9f");
    QTest::newRow("looks like a bool") << QString("true");
    QTest::newRow("brackets and hash") << QString("[runs] #1 %20");
  }
  void awkwardTextsSurviveTheRoundTrip() {
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString file = dir.filePath("study.tp");
    Project out = sampleProject();
    out.data = text;
    out.geoData = text;
    out.runs[0].name = text;
    out.runs[1].map = text;
    QVERIFY(writeProjectFile(file, out, {text, "x"}));
    Project in;
    PredictionCodes codes;
    QStringList damage;
    QVERIFY(readProjectFile(file, in, codes, &damage));
    QVERIFY2(damage.isEmpty(), qPrintable(damage.join('|')));  // no awkward text looks like damage
    QCOMPARE(in.data, text);
    QCOMPARE(in.geoData, text);
    QCOMPARE(in.runs[0].name, text);
    QCOMPARE(in.runs[1].map, text);
    QCOMPARE(in.runs.size(), out.runs.size());
    QVERIFY(codes.count(text) == 1);
    {
      // What QSettings itself makes of the file written in one pass...
      QSettings q(file, QSettings::IniFormat);
      QCOMPARE(q.value("projectInfo/data").toString(), text);
      QCOMPARE(q.value("runs/1/name").toString(), text);
    }
    // ...and what the one-pass reader makes of a file QSettings wrote.
    const QString older = dir.filePath("older.tp");
    {
      QSettings q(older, QSettings::IniFormat);
      q.setValue("projectSignature", "FENK GUI Project");
      {  // every key of the project's sections, as a whole file holds them
        QSettings whole(file, QSettings::IniFormat);
        for (const QString &key : whole.allKeys())
          if (!key.startsWith("runs/") && !key.startsWith("predictionCodes/")) q.setValue(key, whole.value(key));
      }
      q.setValue("projectInfo/data", text);
      q.setValue("projectInfo/hasGeo", true);
      q.beginWriteArray("predictionCodes");
      q.endArray();  // an empty list: QSettings writes its "size=0" too
      q.beginWriteArray("runs");
      q.setArrayIndex(0);
      q.setValue("name", text);
      q.setValue("q", true);
      q.endArray();
    }
    Project old;
    QVERIFY(readProjectFile(older, old, codes, &damage));
    QVERIFY2(damage.isEmpty(), qPrintable(damage.join('|')));
    QCOMPARE(old.data, text);
    QVERIFY(old.hasGeo);
    QCOMPARE(old.runs.size(), 1);
    QCOMPARE(old.runs[0].name, text);
    QVERIFY(old.runs[0].q);
  }

  void missingKeysTakeTheirDefaults() {
    QTemporaryDir dir;
    const QString file = dir.filePath("bare.tp");
    {
      QSettings s(file, QSettings::IniFormat);
      s.setValue("projectSignature", "FENK GUI Project");
      s.beginWriteArray("predictionCodes");
      s.setArrayIndex(0);
      s.setValue("code", "x");
      s.setArrayIndex(1);
      s.setValue("code", "x");
      s.endArray();
      s.beginWriteArray("runs");
      s.setArrayIndex(0);
      s.setValue("name", "bare_RUN_000001");
      s.setValue("toK", "5");
      s.endArray();
    }
    Project p;
    PredictionCodes codes;
    QVERIFY(readProjectFile(file, p, codes));
    QCOMPARE(p.mlAdmCAR, QString("NA"));
    QCOMPARE(p.mlAdmBYM, QString("NA"));
    QCOMPARE(p.mlnoAdm, QString());
    QCOMPARE(p.D, QString("0"));
    QCOMPARE(p.N, QString());
    QCOMPARE(p.i, 0);
    QCOMPARE(p.hasSpatialCoord, false);
    QCOMPARE(codes.size(), size_t(1));  // equal codes collapse
    QCOMPARE(p.runs.size(), 1);
    const Run &r = p.runs.first();
    QCOMPARE(r.T, QString("without Admixture"));
    QCOMPARE(r.admMod, QString("NA"));
    QCOMPARE(r.scOpt, QString("m"));
    QCOMPARE(r.map, QString("NA"));
    QCOMPARE(r.L, QString("NA"));
    QCOMPARE(r.DIC, QString("NA"));
    QCOMPARE(r.BH, QString("NA"));
    QCOMPARE(r.LH, QString());
    QCOMPARE(r.toK, QString("5"));
    QCOMPARE(r.q, false);
  }

  void counterThatIsNoIntegerReadsZero() {
    QTemporaryDir dir;
    const QString file = dir.filePath("c.tp");
    writeFile(file, "projectSignature=FENK GUI Project\n[runInfo]\ni=seven\n");
    Project p;
    p.i = 3;
    PredictionCodes codes;
    QVERIFY(readProjectFile(file, p, codes));
    QCOMPARE(p.i, 0);
  }

  void wrongSignatureIsRefused_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("no signature") << QByteArray("[projectInfo]\ndata=x\n");
    QTest::newRow("letter case") << QByteArray("projectSignature=FENK GUI project\n");
    QTest::newRow("other program") << QByteArray("projectSignature=Other Project\n");
    QTest::newRow("empty file") << QByteArray();
  }
  void wrongSignatureIsRefused() {
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString file = dir.filePath("other.tp");
    writeFile(file, content);
    Project p = sampleProject();
    PredictionCodes codes{"keep"};
    QVERIFY(!readProjectFile(file, p, codes));
    // Name and path follow the file; nothing else changes.
    QCOMPARE(p.name, QString("other.tp"));
    QCOMPARE(p.data, QString("pop.txt"));
    QCOMPARE(p.runs.size(), 3);
    QCOMPARE(codes.size(), size_t(1));
  }

  void missingFileIsRefused() {
    QTemporaryDir dir;
    Project p;
    PredictionCodes codes;
    QVERIFY(!readProjectFile(dir.filePath("none.tp"), p, codes));
  }

  void emptyPathChangesNothing() {
    Project p = sampleProject();
    PredictionCodes codes{"k"};
    QVERIFY(!writeProjectFile(QString(), p, codes));
    QVERIFY(!readProjectFile(QString(), p, codes));
    QCOMPARE(p.name, QString());
    QCOMPARE(p.data, QString("pop.txt"));
  }

  void unwritableFileIsReported() {
    QTemporaryDir dir;
    QVERIFY(!writeProjectFile(dir.filePath("missing/dir/study.tp"), sampleProject(), {}));
  }

  void deletedRunsBeyondTheCountAreIgnored() {
    QTemporaryDir dir;
    const QString file = dir.filePath("study.tp");
    Project p = sampleProject();
    QVERIFY(writeProjectFile(file, p, {}));
    p.runs.removeAt(1);
    QVERIFY(writeProjectFile(file, p, {}));
    Project in;
    PredictionCodes codes;
    QVERIFY(readProjectFile(file, in, codes));
    QCOMPARE(in.runs.size(), 2);
    QCOMPARE(in.runs[0].name, p.runs[0].name);
    QCOMPARE(in.runs[1].name, p.runs[1].name);
  }

  // A damaged file used to open as if whole: the runs' "size=" line, written
  // last, was trusted over the entries present, so a file cut short or with
  // bad bytes over that line read no runs at all (and the next save made the
  // loss permanent), and a size of 2000000000 froze the window. The entries
  // present are read, never more than the file holds, and the damage is told.
  void damagedFileReadsWhatItHolds_data() {
    QTest::addColumn<QByteArray>("from");  // in the sound file, its...
    QTest::addColumn<int>("where");        // ...first (0), last (1) or every (2) occurrence...
    QTest::addColumn<QByteArray>("to");    // ...replaced by this
    QTest::addColumn<bool>("cut");         // the file ends right after the (first) edit
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("codes");
    // The codes' count is the first "size=", the runs' count the last line.
    QTest::newRow("cut short before the last run's end")
        << QByteArray("\n3\\fCOR=") << 0 << QByteArray("\n") << true << 3 << 3;
    QTest::newRow("cut short inside the runs' count")
        << QByteArray("size=3\n") << 1 << QByteArray("size=") << false << 3 << 3;
    QTest::newRow("bad bytes over the runs' count")
        << QByteArray("size=3") << 1 << QByteArray("s\xff\x01e=3") << false << 3 << 3;
    QTest::newRow("bad bytes over the runs' heading")
        << QByteArray("[runs]") << 0 << QByteArray("[ru\xfe\xffs]") << false << 0 << 3;
    QTest::newRow("runs' count 2000000000")
        << QByteArray("size=3") << 1 << QByteArray("size=2000000000") << false << 3 << 3;
    QTest::newRow("codes' count 2000000000")
        << QByteArray("size=3") << 0 << QByteArray("size=2000000000") << false << 3 << 3;
    QTest::newRow("runs' count not a number")
        << QByteArray("size=3") << 1 << QByteArray("size=three") << false << 3 << 3;
    QTest::newRow("second entries missing")
        << QByteArray("\n2\\") << 2 << QByteArray("\n2x\\") << false << 2 << 2;
  }
  void damagedFileReadsWhatItHolds() {
    QFETCH(QByteArray, from);
    QFETCH(int, where);
    QFETCH(QByteArray, to);
    QFETCH(bool, cut);
    QFETCH(int, runs);
    QFETCH(int, codes);
    QTemporaryDir dir;
    const QString file = dir.filePath("study.tp");
    QVERIFY(writeProjectFile(file, sampleProject(), {"a", "b", "c"}));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    const qsizetype at = where == 1 ? text.lastIndexOf(from) : text.indexOf(from);
    QVERIFY(at >= 0);
    if (where == 2)
      text.replace(from, to);
    else
      text.replace(at, from.size(), to);
    if (cut) text.truncate(at + to.size());
    QVERIFY(writeFile(file, text));

    Project p;
    PredictionCodes read;
    QStringList damage;
    {
      // A huge count walked would take minutes: the program ends instead.
      const Watchdog dog(60);
      QVERIFY(readProjectFile(file, p, read, &damage));
    }
    QCOMPARE(p.runs.size(), runs);
    QCOMPARE(int(read.size()), codes);
    QVERIFY(!damage.isEmpty());
    const Project sample = sampleProject();
    if (runs == 3) {
      QCOMPARE(p.runs[0].name, sample.runs[0].name);
      QCOMPARE(p.runs[1].DIC, sample.runs[1].DIC);
      QCOMPARE(p.runs[2].K, sample.runs[2].K);
    }
  }

  // A file cut at a line end before its runs' "size=" used to open as a sound
  // one: cut before the counts it read empty counts, cut after the codes' list
  // it read no runs, and the next save dropped them all. Every cut of a whole
  // file, at any byte, is now refused (its signature is gone) or damaged.
  void everyCutIsRefusedOrDamaged() {
    QTemporaryDir dir;
    const QString file = dir.filePath("study.tp");
    QVERIFY(writeProjectFile(file, sampleProject(), {"a", "b"}));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    f.close();
    const QString cut = dir.filePath("cut.tp");
    int asked = 0;
    for (qsizetype size = 0; size < whole.size(); ++size) {
      QVERIFY(writeFile(cut, whole.left(size)));
      Project p;
      PredictionCodes codes;
      QStringList damage;
      const int line = int(whole.left(size).count('\n')) + 1;
      if (!readProjectFile(cut, p, codes, &damage)) {
        QVERIFY2(asked == 0, qPrintable(QStringLiteral("cut in line %1 refused after a cut that was not").arg(line)));
        continue;
      }
      QVERIFY2(!damage.isEmpty(), qPrintable(QStringLiteral("cut after %1 bytes (line %2) reads as sound").arg(size).arg(line)));
      ++asked;
    }
    QVERIFY(asked > 0);
    QVERIFY(writeFile(cut, whole));
    Project p;
    PredictionCodes codes;
    QStringList damage;
    QVERIFY(readProjectFile(cut, p, codes, &damage));
    QVERIFY2(damage.isEmpty(), qPrintable(damage.join('|')));
  }

  // A line lost from a project's section leaves a count or a layout flag to
  // its default: damage, named by its section. Each row drops one line.
  void missingKeyOfASectionIsDamage_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("told");
    QTest::newRow("data file") << QByteArray("data=pop.txt\n") << "the section \"projectInfo\" lacks the entries \"data\"";
    QTest::newRow("dummy individuals") << QByteArray("D=2\n") << "the section \"dataInfo\" lacks the entries \"D\"";
    QTest::newRow("layout flag") << QByteArray("sp=true\n") << "the section \"dataInfo\" lacks the entries \"sp\"";
    QTest::newRow("extra columns") << QByteArray("C=1\n") << "the section \"dataFormat\" lacks the entries \"C\"";
    QTest::newRow("run counter") << QByteArray("i=7\n") << "the section \"runInfo\" lacks the entries \"i\"";
    QTest::newRow("whole section") << QByteArray("[dataFormat]\nR=1\nC=1\n") << "the section \"dataFormat\" is missing";
    QTest::newRow("codes' count") << QByteArray("size=0\n") << "the list \"predictionCodes\" records no number of entries";
    QTest::newRow("codes' list") << QByteArray("[predictionCodes]\nsize=0\n") << "the list \"predictionCodes\" is missing";
  }
  void missingKeyOfASectionIsDamage() {
    QFETCH(QByteArray, line);
    QFETCH(QString, told);
    QTemporaryDir dir;
    const QString file = dir.filePath("study.tp");
    QVERIFY(writeProjectFile(file, sampleProject(), {}));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    const qsizetype at = text.indexOf("\n" + line);
    QVERIFY(at >= 0);
    text.remove(at + 1, line.size());
    QVERIFY(writeFile(file, text));
    Project p;
    PredictionCodes codes;
    QStringList damage;
    QVERIFY(readProjectFile(file, p, codes, &damage));
    QCOMPARE(damage, QStringList{told});
    QCOMPARE(p.runs.size(), 3);  // the rest still reads
  }

  // Sound files, also those whose arrays hold entries beyond their count
  // (runs deleted since a QSettings writer last wrote the file), are not
  // damaged.
  void soundFileIsNotDamaged() {
    QTemporaryDir dir;
    const QString file = dir.filePath("study.tp");
    QVERIFY(writeProjectFile(file, sampleProject(), {"x"}));
    Project p;
    PredictionCodes codes;
    QStringList damage{"stale"};
    QVERIFY(readProjectFile(file, p, codes, &damage));
    QVERIFY2(damage.isEmpty(), qPrintable(damage.join('|')));
    {
      QSettings q(file, QSettings::IniFormat);
      q.beginWriteArray("runs");
      q.setArrayIndex(0);
      q.setValue("name", "only");
      q.endArray();  // size=1, entries 2 and 3 stay in the file
    }
    QVERIFY(readProjectFile(file, p, codes, &damage));
    QCOMPARE(p.runs.size(), 1);
    QVERIFY2(damage.isEmpty(), qPrintable(damage.join('|')));
    // A file of its signature alone used to read as a sound empty project:
    // the writer writes every section and both lists, so it was cut short.
    writeFile(file, "projectSignature=FENK GUI Project\n");
    QVERIFY(readProjectFile(file, p, codes, &damage));
    QVERIFY(!damage.isEmpty());
  }

  // A FIFO named as the project file blocked the open for ever, /dev/zero
  // filled the memory: only a regular file is read.
  void notARegularFileIsRefused() {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.tp");
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    for (const QString &file : {fifo, QString("/dev/zero"), dir.path()}) {
      Project p = sampleProject();
      PredictionCodes codes;
      QVERIFY2(!readProjectFile(file, p, codes), qPrintable(file));
      QCOMPARE(p.runs.size(), 3);
    }
  }

  // On a full disk QSaveFile::commit() succeeded although its buffered write
  // had failed, and renamed an empty file over the project. The save now
  // fails and the old file stays as it was.
  void failedWriteKeepsTheOldFile() {
    QTemporaryDir dir;
    const QString file = dir.filePath("study.tp");
    Project small;
    small.data = "pop.txt";
    QVERIFY(writeProjectFile(file, small, {}));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    // A file-size limit below the new file's size fails its write as a full
    // disk would (EFBIG instead of ENOSPC), without needing a small disk.
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit limit{}, saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    limit.rlim_cur = rlim_t(before.size() + 100);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    QString error;
    const bool written = writeProjectFile(file, sampleProject(), {"a"}, &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);

    QVERIFY(!written);
    QCOMPARE(error, "Cannot write " + file + ": File too large");  // the file and the system's reason
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    f.close();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"study.tp"});
  }

  // The lock: one holder at a time, through every path to the file; a lock
  // whose holder is gone is taken over.
  void projectLockHasOneHolder() {
    QTemporaryDir dir;
    const QString file = dir.filePath("study.tp");
    QVERIFY(writeProjectFile(file, sampleProject(), {}));
    QVERIFY(QFile::link(file, dir.filePath("link.tp")));
    const QString lockFile = QFileInfo(file).canonicalFilePath() + ".lock";

    ProjectLock first, second;
    QCOMPARE(first.lock(file), ProjectLock::Locked);
    QVERIFY(QFileInfo::exists(lockFile));
    QCOMPARE(first.lock(file), ProjectLock::Locked);  // held already
    QCOMPARE(second.lock(dir.filePath("link.tp")), ProjectLock::HeldByOther);
    QVERIFY(second.holder().contains(QString::number(QCoreApplication::applicationPid())));
    QCOMPARE(second.lockFileName(), lockFile);
    first.unlock();
    QVERIFY(!QFileInfo::exists(lockFile));
    QCOMPARE(second.lock(file), ProjectLock::Locked);
    second.unlock();

    // A holder that died without unlocking: its lock is recovered.
    QProcess gone;
    gone.start("sleep", {"30"});
    QVERIFY(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    gone.kill();
    QVERIFY(gone.waitForFinished());
    writeFile(lockFile, QByteArray::number(deadPid) + "\nfenkgui\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    QCOMPARE(first.lock(file), ProjectLock::Locked);
    first.unlock();
  }

  // A FIFO or a link to /dev/zero at the lock's place froze the shell for
  // good: QLockFile read the holder through a blocking open. Whatever is not
  // a plain file there counts as a lock held by an unknown process, at once,
  // and is left as it is. So does a plain file too large for a lock, which
  // QLockFile read whole and then removed as a lock left half-written.
  void lockThatIsNoPlainFileAnswersAtOnce_data() {
    QTest::addColumn<QString>("kind");
    for (const char *kind :
         {"FIFO", "link to /dev/zero", "dangling link", "link to a plain file", "folder", "socket", "large old file"})
      QTest::newRow(kind) << QString(kind);
  }
  void lockThatIsNoPlainFileAnswersAtOnce() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString file = dir.filePath("study.tp");
    QVERIFY(writeProjectFile(file, sampleProject(), {}));
    const QString lockFile = ProjectLock::lockFileFor(file);
    const QByteArray at = QFile::encodeName(lockFile);
    int socketFd = -1;
    if (kind == "FIFO") {
      QVERIFY(::mkfifo(at.constData(), 0600) == 0);
    } else if (kind == "link to /dev/zero") {
      QVERIFY(::symlink("/dev/zero", at.constData()) == 0);
    } else if (kind == "dangling link") {
      QVERIFY(::symlink("nowhere", at.constData()) == 0);
    } else if (kind == "link to a plain file") {  // naming a holder that runs no more
      QVERIFY(writeFile(dir.filePath("elsewhere"), QByteArray::number(deadProcess()) + "\nfenkgui\n" +
                                                     QSysInfo::machineHostName().toUtf8() + "\n"));
      QVERIFY(::symlink(QFile::encodeName(dir.filePath("elsewhere")).constData(), at.constData()) == 0);
    } else if (kind == "folder") {
      QVERIFY(QDir().mkdir(lockFile));
    } else if (kind == "large old file") {  // 64 MB, sparse, an hour old
      QFile big(lockFile);
      QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(64) << 20));
      QVERIFY(big.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    } else {
      socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      QVERIFY(size_t(at.size()) < sizeof address.sun_path);
      std::memcpy(address.sun_path, at.constData(), size_t(at.size()));
      QVERIFY(::bind(socketFd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
    }
    struct stat before = {}, after = {};
    QVERIFY(::lstat(at.constData(), &before) == 0);
    {
      const Watchdog dog(30);
      ProjectLock lock;
      QCOMPARE(lock.lock(file), ProjectLock::HeldByOther);
      QVERIFY(!lock.isLocked());
      QCOMPARE(lock.holder(), QString("an unknown process"));
      QCOMPARE(lock.lockFileName(), lockFile);
    }
    QVERIFY(::lstat(at.constData(), &after) == 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
    if (socketFd >= 0) ::close(socketFd);
    // Once the user removed it, the project is locked.
    QVERIFY(kind == "folder" ? QDir().rmdir(lockFile) : ::unlink(at.constData()) == 0);
    ProjectLock lock;
    QCOMPARE(lock.lock(file), ProjectLock::Locked);
  }

  // Regression: a lock that this user could not read (another user's lock,
  // written under umask 077 in a folder a group shares) was taken for one
  // left half-written, removed once 10 s old, and the project was open in
  // two shells. A lock that cannot be read is held; only one that was read
  // and names nobody is removed. Decided as a user other than the lock's
  // owner: as root, whom no file mode stops, in a child that became nobody.
  void lockThatCannotBeReadIsHeld_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("held");
    const QByteArray live = QByteArray::number(QCoreApplication::applicationPid()) + "\nfenkgui\n" +
                            QSysInfo::machineHostName().toUtf8() + "\n";
    // Not root: the owner is this user, so only mode 0 keeps it from reading.
    const int unreadable = ::geteuid() == 0 ? 0600 : 0;
    QTest::newRow("unreadable, names a live holder") << unreadable << live << true;
    QTest::newRow("unreadable, names nobody") << unreadable << QByteArray() << true;
    QTest::newRow("readable, names nobody") << 0644 << QByteArray("garbled") << false;
  }
  void lockThatCannotBeReadIsHeld() {
    QFETCH(int, mode);
    QFETCH(QByteArray, text);
    QFETCH(bool, held);
    QTemporaryDir dir;
    // Writable by all, no sticky bit: anyone may remove the lock.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
    const QString file = dir.filePath("study.tp");
    QVERIFY(writeProjectFile(file, sampleProject(), {}));
    const QString lockFile = ProjectLock::lockFileFor(file);
    const QByteArray at = QFile::encodeName(lockFile);
    QVERIFY(writeFile(lockFile, text));
    QFile lock(lockFile);
    QVERIFY(lock.open(QIODevice::ReadWrite));
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    lock.close();
    QVERIFY(::chmod(at.constData(), mode_t(mode)) == 0);
    struct stat before = {}, after = {};
    QVERIFY(::lstat(at.constData(), &before) == 0);

    // The child's answer as its exit status; it keeps a lock it took.
    enum { HeldByUnknown, Locked, OtherAnswer, NotAnotherUser };
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
      ::alarm(30);
      if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
        ::_exit(NotAnotherUser);
      if (::access(QFile::encodeName(dir.path()).constData(), W_OK | X_OK) != 0) ::_exit(NotAnotherUser);
      ProjectLock other;
      const ProjectLock::Result result = other.lock(file);
      if (result == ProjectLock::Locked) ::_exit(Locked);
      ::_exit(result == ProjectLock::HeldByOther && other.holder() == "an unknown process" &&
                      other.lockFileName() == lockFile
                  ? HeldByUnknown
                  : OtherAnswer);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status), "the child was stopped by a signal");
    QVERIFY2(WEXITSTATUS(status) != NotAnotherUser, "the child could not reach the folder as another user");
    QCOMPARE(WEXITSTATUS(status), held ? int(HeldByUnknown) : int(Locked));
    QVERIFY(::lstat(at.constData(), &after) == 0);
    if (held) {  // left as it was
      QCOMPARE(after.st_ino, before.st_ino);
      QCOMPARE(after.st_mode, before.st_mode);
      QCOMPARE(after.st_size, before.st_size);
    } else {  // taken over: it names the child now
      QVERIFY(lock.open(QIODevice::ReadOnly));
      QCOMPARE(lock.readLine().trimmed(), QByteArray::number(child));
    }
  }

  // A project file name of 248 bytes or more opened without a lock (the lock's
  // name passed the 255-byte limit and was taken for a read-only folder) and
  // could not be saved again (nor the save's temporary name). A name leaves
  // room for every name made beside it, else it does not fit; one that fits
  // is locked, saved over, its stale lock taken over, its damaged copy made.
  void longNamesLeaveRoomBesideThem_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("link");  // a link of this name to the file, opened instead
    QTest::addColumn<bool>("fits");
    const int longest = longestProjectFileName(QDir::tempPath());
    QVERIFY(longest > 16);
    const QChar u(0xfc);  // two bytes in UTF-8
    QTest::newRow("longest") << nameOfBytes(longest, 'p') << QString() << true;
    QTest::newRow("a byte too long") << nameOfBytes(longest + 1, 'p') << QString() << false;
    QTest::newRow("NAME_MAX - 3: lock name too long") << nameOfBytes(NAME_MAX - 3, 'p') << QString() << false;
    QTest::newRow("two-byte letters, longest") << nameOfBytes(longest - (longest - 3) % 2, u) << QString() << true;
    QTest::newRow("two-byte letters, fewer letters than bytes too long")
        << nameOfBytes(longest + 2 - (longest - 3) % 2, u) << QString() << false;
    QTest::newRow("short link to a long name") << nameOfBytes(longest + 1, 'p') << "short.tp" << false;
    QTest::newRow("long link to a short name") << "short.tp" << nameOfBytes(longest + 1, 'p') << false;
    QTest::newRow("link and file that fit") << nameOfBytes(longest, 'p') << "short.tp" << true;
  }
  void longNamesLeaveRoomBesideThem() {
    QFETCH(QString, name);
    QFETCH(QString, link);
    QFETCH(bool, fits);
    QTemporaryDir dir;
    const QString file = dir.filePath(name);
    QVERIFY(writeProjectFile(file, sampleProject(), {}));
    QString opened = file;
    if (!link.isEmpty()) {
      opened = dir.filePath(link);
      QVERIFY(QFile::link(file, opened));
    }
    int length = 0, longest = 0;
    QCOMPARE(projectFileNameFits(opened, &length, &longest), fits);
    QCOMPARE(longest, longestProjectFileName(dir.path()));
    QCOMPARE(length, int(qMax(QFile::encodeName(name).size(), QFile::encodeName(link).size())));
    if (!fits) {
      // A lock that cannot be made is no read-only folder.
      if (QFile::encodeName(QFileInfo(ProjectLock::lockFileFor(opened)).fileName()).size() > NAME_MAX) {
        ProjectLock lock;
        QCOMPARE(lock.lock(opened), ProjectLock::Failed);
      }
      return;
    }
    ProjectLock first, second;
    QCOMPARE(first.lock(opened), ProjectLock::Locked);
    QCOMPARE(second.lock(opened), ProjectLock::HeldByOther);
    Project p = sampleProject();
    p.i = 11;
    QVERIFY(writeProjectFile(opened, p, {}));  // replaces the file through a temporary
    Project back;
    PredictionCodes codes;
    QVERIFY(readProjectFile(opened, back, codes));
    QCOMPARE(back.i, 11);
    first.unlock();
    // A holder gone: its lock is taken over (QLockFile's ".rmlock" beside it).
    QVERIFY(writeFile(ProjectLock::lockFileFor(opened), QByteArray::number(deadProcess()) + "\nfenkgui\n" +
                                                          QSysInfo::machineHostName().toUtf8() + "\n"));
    QCOMPARE(first.lock(opened), ProjectLock::Locked);
    QVERIFY(QFile::copy(opened, opened + ".damaged9999"));
  }

  void defaultRun() {
    Run r;
    r.name = "keep";
    r.K = "4";
    r.q = true;
    r.multipleK = true;
    r.fromK = "3";
    resetDefaultRun(r);
    QCOMPARE(r.name, QString("keep"));
    QCOMPARE(r.K, QString("4"));
    QCOMPARE(r.S, QString("1200"));
    QCOMPARE(r.B, QString("200"));
    QCOMPARE(r.trendDegree, QString("1"));
    QCOMPARE(r.T, QString("without Admixture"));
    QCOMPARE(r.admMod, QString("BYM"));
    QCOMPARE(r.runsPerK, QString("1"));
    QCOMPARE(r.fromK, QString());
    QCOMPARE(r.P, QString("0.6"));
    QCOMPARE(r.scOpt, QString("m"));
    QVERIFY(!r.q);
    QVERIFY(!r.multipleK);
  }
};

FENK_GUI_TEST_MAIN(ProjectFileTest)
#include "projectfile_test.moc"
