// Prints the reference manual (rich text) into a PDF file at build time.
// Usage: fenkmanual INPUT.html OUTPUT.pdf   (run with QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTextDocument>
#include <cstdio>

// Turns one UTF-8 HTML file into an A4 PDF with margins of 20 mm. The whole input is read into a
// text document, which is then printed to a printer object that writes to the output file. Missing
// arguments, unreadable input or a missing output file give exit code 1.
int main(int argc, char **argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: fenkmanual INPUT.html OUTPUT.pdf\n");
    return 1;
  }
  QFile in(QString::fromLocal8Bit(argv[1]));
  if (!in.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  QTextDocument doc;
  doc.setHtml(QString::fromUtf8(in.readAll()));

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromLocal8Bit(argv[2]));
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
  printer.setDocName(QStringLiteral("FENK GUI Reference Manual"));
  doc.print(&printer);
  // print() returns no result, so the output file's existence is checked instead.
  if (!QFile::exists(QString::fromLocal8Bit(argv[2]))) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
