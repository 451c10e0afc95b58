// The rule that enables the shell's commands from the main window's state.
#ifndef FENK_MENURULE_H
#define FENK_MENURULE_H

namespace fenkshell {

struct MenuState {
  bool projectOpen = false;
  bool projectModified = false;
  bool modifying = false;
  bool summarizing = false;
  bool idle = true;  // no engine process is starting or running
  bool hasSpatialCoord = false;
  long long runCount = 0;
  bool hasActiveWindow = false;
  bool toolRunning = false;  // a data-preparation tool computes or writes
  bool clusterSubmitting = false;  // sbatch has not yet answered a submission
};

struct MenuEnables {
  bool newOpenRecent;  // New Project, Open Project, the recent entries
  bool quit;
  bool closeAndRun;        // Close Project, Run
  bool save;
  bool modify;
  bool abort;
  bool summarize;
  bool windowActions;  // the seven Window actions and the separator after them
  bool tools;          // the Tools actions: one tool at a time
};

inline MenuEnables menuEnables(const MenuState &s) {
  MenuEnables e;
  // A submission holds the project's counter until sbatch answers.
  e.newOpenRecent = s.idle && !s.modifying && !s.clusterSubmitting;
  // Also while an engine runs: quitting then asks, as closing the window
  // does, instead of a Ctrl+Q that silently does nothing.
  e.quit = !s.modifying;
  e.closeAndRun = s.projectOpen && s.idle && !s.modifying && !s.clusterSubmitting;
  e.save = s.projectOpen && s.projectModified && s.idle && !s.modifying;
  e.modify = s.projectOpen && s.idle && s.hasSpatialCoord && !s.modifying;
  e.abort = s.projectOpen && !s.idle;
  e.summarize = s.projectOpen && !s.modifying && !s.summarizing && s.runCount >= 1;
  e.windowActions = s.hasActiveWindow;
  // With or without a project, during runs and beside the editor; only not
  // while a tool still works on its files.
  e.tools = !s.toolRunning;
  return e;
}

}  // namespace fenkshell

#endif
