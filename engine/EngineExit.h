// The engine ends the process with a status after an option or file error.
// Deep code throws EngineExit after printing its message; fenkMain catches it
// and returns the status, so the library never calls exit() and tests can run
// the engine in-process.
#ifndef FENK_ENGINEEXIT_H
#define FENK_ENGINEEXIT_H

struct EngineExit {
  int status;  // process exit status (1 after an error)
};

#endif
