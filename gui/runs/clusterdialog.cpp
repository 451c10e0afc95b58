#include "clusterdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>
#include <climits>

#include "fenkgui.h"
#include "uiseam.h"

using fenkcluster::ClusterOptions;

namespace {

QStringList lines(const QPlainTextEdit *edit) {
  QStringList out;
  for (const QString &line : edit->toPlainText().split('\n'))
    if (!line.trimmed().isEmpty()) out.append(line.trimmed());
  return out;
}

}  // namespace

ClusterDialog::ClusterDialog(const QString &memoryEstimate, const QString &defaultFenk, QWidget *parent)
    : QDialog(parent) {
  setWindowTitle(tr("Run on Cluster"));
  auto *form = new QFormLayout;
  partitionLineEdit = new QLineEdit(this);
  partitionLineEdit->setPlaceholderText(tr("the cluster's default"));
  form->addRow(tr("Partition:"), partitionLineEdit);
  timeLineEdit = new QLineEdit(this);
  timeLineEdit->setPlaceholderText(tr("the partition's limit (e.g. 12:00:00 or 2-00:00:00)"));
  form->addRow(tr("Time Limit per Run:"), timeLineEdit);
  memoryLineEdit = new QLineEdit(this);
  memoryLabel = new QLabel(this);
  showMemoryEstimate(memoryEstimate);
  form->addRow(tr("Memory per Run:"), memoryLineEdit);
  form->addRow(QString(), memoryLabel);
  cpusSpinBox = new QSpinBox(this);
  cpusSpinBox->setRange(1, 4096);
  form->addRow(tr("CPUs per Run:"), cpusSpinBox);
  // Each CPU's thread holds memory of its own.
  connect(cpusSpinBox, &QSpinBox::valueChanged, this, [this](int cpus) {
    if (memoryEstimate_) showMemoryEstimate(memoryEstimate_(cpus));
  });
  maxRunningSpinBox = new QSpinBox(this);
  maxRunningSpinBox->setRange(0, INT_MAX);
  maxRunningSpinBox->setSpecialValueText(tr("no limit"));
  form->addRow(tr("Most Runs at Once:"), maxRunningSpinBox);
  accountLineEdit = new QLineEdit(this);
  accountLineEdit->setPlaceholderText(tr("your default account"));
  form->addRow(tr("Account:"), accountLineEdit);
  sbatchArgsEdit = new QPlainTextEdit(this);
  sbatchArgsEdit->setPlaceholderText(tr("one argument a line, e.g. --qos=long"));
  sbatchArgsEdit->setTabChangesFocus(true);
  // A few lines each: these lists are short.
  const int fourLines = fontMetrics().lineSpacing() * 4 + 12;
  sbatchArgsEdit->setFixedHeight(fourLines);
  form->addRow(tr("Further sbatch Arguments:"), sbatchArgsEdit);
  beforeEdit = new QPlainTextEdit(this);
  beforeEdit->setPlaceholderText(tr("one line each, e.g. module load gsl"));
  beforeEdit->setTabChangesFocus(true);
  beforeEdit->setFixedHeight(fourLines);
  form->addRow(tr("Run Before Each Run:"), beforeEdit);
  fenkLineEdit = new QLineEdit(this);
  fenkLineEdit->setPlaceholderText(defaultFenk);
  fenkLineEdit->setMinimumWidth(fontMetrics().horizontalAdvance(defaultFenk) + 24);
  form->addRow(tr("fenk on the Nodes:"), fenkLineEdit);
  seedCheckBox = new QCheckBox(tr("Count seeds from:"), this);
  seedLineEdit = new QLineEdit(this);
  seedLineEdit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,10}")), seedLineEdit));
  seedLineEdit->setEnabled(false);
  connect(seedCheckBox, &QCheckBox::toggled, seedLineEdit, &QLineEdit::setEnabled);
  form->addRow(seedCheckBox, seedLineEdit);

  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &ClusterDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("Each run is one task of a SLURM job array. Empty fields take their defaults."), this));
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void ClusterDialog::showMemoryEstimate(const QString &memory) {
  memoryLineEdit->setPlaceholderText(memory);
  memoryLabel->setText(
      tr("Empty: %1, the engine's estimate for this data file, K and CPUs per run, plus a margin.").arg(memory));
}

void ClusterDialog::setMemoryEstimate(std::function<QString(int cpus)> estimate) {
  memoryEstimate_ = std::move(estimate);
  if (memoryEstimate_) showMemoryEstimate(memoryEstimate_(cpusSpinBox->value()));
}

void ClusterDialog::setOptions(const ClusterOptions &o) {
  partitionLineEdit->setText(o.partition);
  timeLineEdit->setText(o.time);
  memoryLineEdit->setText(o.memory);
  cpusSpinBox->setValue(o.cpus);
  maxRunningSpinBox->setValue(o.maxRunning);
  accountLineEdit->setText(o.account);
  sbatchArgsEdit->setPlainText(o.sbatchArgs.join('\n'));
  beforeEdit->setPlainText(o.before.join('\n'));
  fenkLineEdit->setText(o.fenk);
  seedCheckBox->setChecked(o.seedGiven);
  seedLineEdit->setText(QString::number(o.seed));
}

ClusterOptions ClusterDialog::options() const {
  ClusterOptions o;
  o.partition = partitionLineEdit->text().trimmed();
  o.time = timeLineEdit->text().trimmed();
  o.memory = memoryLineEdit->text().trimmed();
  o.cpus = cpusSpinBox->value();
  o.maxRunning = maxRunningSpinBox->value();
  o.account = accountLineEdit->text().trimmed();
  o.sbatchArgs = lines(sbatchArgsEdit);
  o.before = lines(beforeEdit);
  o.fenk = fenkLineEdit->text().trimmed();
  o.seedGiven = seedCheckBox->isChecked();
  o.seed = seedLineEdit->text().toUInt();
  return o;
}

bool ClusterDialog::validate() {
  if (seedCheckBox->isChecked()) {
    bool ok = false;
    const qulonglong seed = seedLineEdit->text().toULongLong(&ok);
    if (!ok || seed < 1 || seed > fenkcluster::kMaxSeed) {
      ui::warning(this, tr("Please input a seed from 1 to %1.").arg(fenkcluster::kMaxSeed));
      return false;
    }
  }
  const QString problem = fenkcluster::clusterOptionsProblem(options());
  if (!problem.isEmpty()) {
    ui::warning(this, problem);
    return false;
  }
  return true;
}

void ClusterDialog::accept() {
  if (validate()) QDialog::accept();
}
