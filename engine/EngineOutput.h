// Where the engine's own lines go: the progress of a run ("sweeps
// completed", "This run takes ...") and the notices that do not end it (a
// chart not drawn, a coefficient replaced). A failure is not written here: it
// travels in an EngineExit (EngineExit.h) to the program that prints it.
//
// The program installs its streams once, before any run (fenk: its standard
// output and error); until then the lines go to std::cout and std::cerr. The
// streams are used by the thread that runs the sampler and finishes the run;
// work handed to other threads (the charts) returns its lines instead.
#ifndef FENK_ENGINEOUTPUT_H
#define FENK_ENGINEOUTPUT_H

#include <iostream>
#include <vector>

#include "EngineExit.h"

namespace fenk {

namespace detail {
inline std::ostream *engineOut = nullptr;
inline std::ostream *engineErr = nullptr;
}  // namespace detail

// Installs the streams; a null pointer gives back std::cout or std::cerr.
inline void SetEngineOutput(std::ostream *out, std::ostream *err) {
  detail::engineOut = out;
  detail::engineErr = err;
}

// The stream of the engine's lines meant for standard output / error.
inline std::ostream &EngineOut() { return detail::engineOut ? *detail::engineOut : std::cout; }
inline std::ostream &EngineErr() { return detail::engineErr ? *detail::engineErr : std::cerr; }

// Writes carried lines on the engine's streams, each on its own, flushed so
// the merged order is kept.
inline void WriteEngineLines(const std::vector<MessagePart> &parts) { PrintParts(parts, EngineOut(), EngineErr()); }

}  // namespace fenk

#endif
