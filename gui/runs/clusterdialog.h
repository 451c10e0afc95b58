// "Run on Cluster": the options of a batch sent to a SLURM cluster, after
// the run dialog. Each field left empty takes the default that works on a
// plain cluster; the memory field shows the engine's estimate for the batch.
//
// The main window creates one without a parent, fills it with setOptions(),
// runs it through UiSeam::exec() and, after Accepted, reads options().
// accept() closes it only when the options are ones sbatch takes.
// The options are remembered per project (RememberedOptions.h).
#ifndef FENK_CLUSTERDIALOG_H
#define FENK_CLUSTERDIALOG_H

#include <QDialog>
#include <QString>
#include <functional>

#include "ClusterBatch.h"
#include "RememberedOptions.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

class ClusterDialog : public QDialog {
  Q_OBJECT
public:
  // memoryEstimate: what an empty memory field asks ("812M"); defaultFenk:
  // the fenk an empty path takes.
  ClusterDialog(const QString &memoryEstimate, const QString &defaultFenk, QWidget *parent = nullptr);

  // How the memory of an empty field follows the CPUs per run chosen: the
  // field's placeholder and the line below it show estimate(cpus) from now
  // on (without it, the memoryEstimate given).
  void setMemoryEstimate(std::function<QString(int cpus)> estimate);

  void setOptions(const fenkcluster::ClusterOptions &options);
  fenkcluster::ClusterOptions options() const;
  bool validate();

  QLineEdit *partitionLineEdit;
  QLineEdit *timeLineEdit;
  QLineEdit *memoryLineEdit;
  QSpinBox *cpusSpinBox;
  QSpinBox *maxRunningSpinBox;  // 0: no limit
  QLineEdit *accountLineEdit;
  QPlainTextEdit *sbatchArgsEdit;  // one argument a line
  QPlainTextEdit *beforeEdit;      // one shell line a line
  QLineEdit *fenkLineEdit;
  QCheckBox *seedCheckBox;
  QLineEdit *seedLineEdit;
  QLabel *memoryLabel;

public slots:
  void accept() override;

private:
  void showMemoryEstimate(const QString &memory);
  std::function<QString(int)> memoryEstimate_;
};

#endif
