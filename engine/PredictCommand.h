// The prediction mode's command line (fenk -predict): its options, its usage
// text and its messages on the standard streams. Part of fenk's command line,
// like fenkMain; the shell calls the prediction's routines (PredictUtilities.h)
// instead.
#ifndef FENK_PREDICTCOMMAND_H
#define FENK_PREDICTCOMMAND_H

namespace fenk {

// The whole prediction mode; argv[1..argc-1] are its options ("-predict" is
// accepted anywhere). Returns the process status: 0 after the outputs were
// written, 1 after any option or file error (messages and, for option errors,
// the usage text on standard output).
int predictionFromCommandLine(int argc, char **argv);

// Usage text of the prediction mode, on standard output.
void ShowUsagePrediction();

}  // namespace fenk

#endif
