// A tool's result written on a full disk over an earlier result, as the
// tools' tests check it alike.
#ifndef FENK_TESTS_GUI_TOOLONFULLDISK_H
#define FENK_TESTS_GUI_TOOLONFULLDISK_H

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <functional>

#include "filesizelimit.h"
#include "testsupport.h"
#include "toolwait.h"

// Writes an earlier result at `out`, lets `scriptDialog` script the tool's
// dialog to write `out`, and triggers `tool` with room for 20 bytes: the tool
// gives `warning`, keeps the earlier result and leaves no temporary file.
inline void toolOnFullDiskKeepsEarlierResult(ScriptedSeam &seam, QAction *tool, const QString &out,
                                             const QString &warning, const std::function<void()> &scriptDialog) {
  QVERIFY(tool);
  QVERIFY(writeFile(out, "earlier\n"));
  scriptDialog();
  seam.expectWarning(warning);
  {
    FileSizeLimit full(20);
    QVERIFY(full.active());
    QVERIFY(runTool(tool));  // the worker writes under the limit
  }
  QVERIFY2(seam.finished(), qPrintable(seam.report()));
  QFile result(out);
  QVERIFY(result.open(QIODevice::ReadOnly));
  QCOMPARE(QString::fromUtf8(result.readAll()), QString("earlier\n"));
  const QFileInfo info(out);
  QCOMPARE(info.absoluteDir().entryList({".*" + info.fileName()}, QDir::Files | QDir::Hidden).size(), 0);
}

#endif
