/*
 * Builds the dialog's whole content in its constructor: a description, a grid of contact and
 * download links, a warranty notice and an OK button. The link targets come from macros that a
 * build may define beforehand. Clicking a link goes through UiSeam, while OK closes the dialog
 * through accept.
 */
#include "aboutdialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "uiseam.h"

#ifndef FENK_CONTACT_1
// Must expand to a string literal, since the constructor joins it to "mailto:" at compile time.
#define FENK_CONTACT_1 "fenk-authors@kelvara.example"
#endif
#ifndef FENK_CONTACT_2
#define FENK_CONTACT_2 "fenk-support@kelvara.example"
#endif
#ifndef FENK_CONTACT_3
#define FENK_CONTACT_3 "fenk-bugs@kelvara.example"
#endif
#ifndef FENK_DOWNLOAD_URL
#define FENK_DOWNLOAD_URL "https://kelvara.example/fenk/"
#endif

namespace {
QLabel *linkLabel(const QString &target, const QString &text) {
  // The two-argument arg() fills both places in one pass, so a percent sequence inside target is
  // not taken for a placeholder. Neither string is escaped, so both must be free of markup
  // characters.
  auto *label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(target, text));
  label->setTextFormat(Qt::RichText);
  // This makes links clickable by mouse and reachable by keyboard; without link interaction
  // linkActivated would not be emitted.
  label->setTextInteractionFlags(Qt::TextBrowserInteraction);
  // Through the seam rather than setOpenExternalLinks, so tests see the request.
  QObject::connect(label, &QLabel::linkActivated,
                   [](const QString &link) { UiSeam::current().openUrl(QUrl(link)); });
  return label;
}
}  // namespace

AboutDialog::AboutDialog(QWidget *parent, Qt::WindowFlags f) : QDialog(parent, f) {
  setWindowTitle(tr("About %1").arg(tr("FENK GUI")));

  auto *description = new QLabel(
      tr("<b>%1</b> is a user friendly shell for <b>%2</b>, which is a MCMC algorithm for "
         "inference of population structure from genotypes, which can also use spatial, "
         "environmental and cultural data.")
          .arg(tr("FENK GUI"), tr("FENK")));
  description->setTextFormat(Qt::RichText);
  description->setWordWrap(true);

  auto *grid = new QGridLayout;
  // The caption stands only in row 0, leaving column 0 empty beside the next two addresses.
  grid->addWidget(new QLabel(tr("Contact Authors: ")), 0, 0);
  grid->addWidget(linkLabel(QStringLiteral("mailto:" FENK_CONTACT_1), QStringLiteral(FENK_CONTACT_1)), 0, 1);
  grid->addWidget(linkLabel(QStringLiteral("mailto:" FENK_CONTACT_2), QStringLiteral(FENK_CONTACT_2)), 1, 1);
  grid->addWidget(linkLabel(QStringLiteral("mailto:" FENK_CONTACT_3), QStringLiteral(FENK_CONTACT_3)), 2, 1);
  grid->addWidget(new QLabel(tr("Download Latest Version: ")), 3, 0);
  grid->addWidget(linkLabel(QStringLiteral(FENK_DOWNLOAD_URL), QStringLiteral(FENK_DOWNLOAD_URL)), 3, 1);

  auto *warranty = new QLabel(
      tr("This program is distributed in the hope that it will be useful, but WITHOUT ANY "
         "WARRANTY; without even the implied warranty of MERCHANTABILITY or FITNESS FOR A "
         "PARTICULAR PURPOSE."));
  warranty->setWordWrap(true);

  auto *okButton = new QPushButton(tr("OK"));
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton);
  buttons->addStretch();

  // Installing the layout on the dialog makes the dialog the parent of the widgets added to it,
  // including those in the nested grid and button row, so they are deleted with it.
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(description);
  layout->addLayout(grid);
  layout->addWidget(warranty);
  // The stretch absorbs spare height, which keeps the button at the bottom when the dialog grows.
  layout->addStretch();
  layout->addSpacing(5);
  layout->addLayout(buttons);
}

AboutDialog::~AboutDialog() = default;
