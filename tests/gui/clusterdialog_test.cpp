// The Run on Cluster dialog without a cluster: further sbatch options, one
// a line, reach batch.sh as given (those that start with "--" too), and the
// memory an empty field asks is shown, following the CPUs per run chosen.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include "../cluster/cluster_project.h"
#include "BatchScript.h"
#include "runchoice.h"
#include "runs/clusterdialog.h"
#include "testsupport.h"

using namespace fenkcluster;

class ClusterDialogTest : public QObject {
  Q_OBJECT

private slots:
  void sbatchOptionsPassAsGiven() {
    ScriptedSeam seam;
    ClusterDialog dialog("40M", "/opt/fenk/fenk");
    dialog.sbatchArgsEdit->setPlainText("--qos=long\n  --constraint=avx512  \n\n-q long\n");
    QVERIFY(dialog.validate());
    const ClusterOptions o = dialog.options();
    QCOMPARE(o.sbatchArgs, QStringList({"--qos=long", "--constraint=avx512", "-q long"}));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Project project;
    QString file;
    QVERIFY(cluster_test::MakeSimProject(dir.path(), 12, 4, &project, &file));
    RunChoice c = cluster_test::SmallChoice();
    c.multipleK = false;
    c.runsPerK = "1";
    QCOMPARE(runChoiceProblem(project, c), QString());
    Batch b;
    QString error;
    QVERIFY2(planBatch(project, batchRunRecord(project, c), 1, o, "/opt/fenk", &b, &error), qPrintable(error));
    const QByteArray script = batchScript(project, b);
    QVERIFY2(script.contains("\n#SBATCH --qos=long\n#SBATCH --constraint=avx512\n#SBATCH -q long\n"),
             script.constData());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));

    // A line that is no option is refused with the reason.
    seam.expectWarning("not an option");
    dialog.sbatchArgsEdit->setPlainText("--qos=long\nexclusive");
    QVERIFY(!dialog.validate());
    QVERIFY2(seam.finished(), qPrintable(seam.report()));
  }

  void memoryShownFollowsTheCpus() {
    ClusterDialog dialog("40M", "/opt/fenk/fenk");
    QVERIFY(dialog.memoryLabel->text().contains("40M"));
    QCOMPARE(dialog.memoryLineEdit->placeholderText(), QString("40M"));
    dialog.setMemoryEstimate([](int cpus) { return QString::number(30 + 10 * cpus) + 'M'; });
    QVERIFY2(dialog.memoryLabel->text().contains("40M"), qPrintable(dialog.memoryLabel->text()));
    dialog.cpusSpinBox->setValue(4);
    QVERIFY2(dialog.memoryLabel->text().contains("70M"), qPrintable(dialog.memoryLabel->text()));
    QCOMPARE(dialog.memoryLineEdit->placeholderText(), QString("70M"));
    // Options set later (those remembered) move it too.
    ClusterOptions o;
    o.cpus = 2;
    dialog.setOptions(o);
    QCOMPARE(dialog.memoryLineEdit->placeholderText(), QString("50M"));
  }
};

FENK_GUI_TEST_MAIN(ClusterDialogTest)
#include "clusterdialog_test.moc"
