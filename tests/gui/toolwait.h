// The tools compute and write on a worker: a test that triggers one waits
// here, with the event loop running, until the tool has shown its results.
#ifndef FENK_TESTS_GUI_TOOLWAIT_H
#define FENK_TESTS_GUI_TOOLWAIT_H

#include <QAction>
#include <QSemaphore>
#include <QTest>

#include "tools/tooltask.h"

// The task runner of the main window that owns `tool`.
inline ToolTask *toolTaskOf(QAction *tool) {
  return tool && tool->parent() ? tool->parent()->findChild<ToolTask *>() : nullptr;
}

// Waits until no tool runs; true at once when none was started (a refusal
// before the work). Generous: a worker that never ends fails the test.
inline bool waitForTool(ToolTask *task) {
  return task && QTest::qWaitFor([task] { return !task->running(); }, 120000);
}

// Triggers a tool's action and waits for the tool to finish.
inline bool runTool(QAction *tool) {
  if (!tool) return false;
  tool->trigger();
  return waitForTool(toolTaskOf(tool));
}

// Opens a test's worker gate when the test leaves, passed or failed, so that
// the window's destructor does not wait for a worker held forever. Declare
// the semaphore before the window and this after it.
struct GateRelease {
  QSemaphore &gate;
  ~GateRelease() { gate.release(1000); }
};

#endif
