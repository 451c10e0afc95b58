// The engine's command line (main's logic) and the run function.
#ifndef FENK_FENK_H
#define FENK_FENK_H

// main's whole work: echo, prediction mode, option checks, criteria files,
// single run, series and validations. Returns the process's exit status.
int fenkMain(int argc, char **argv);

#endif
