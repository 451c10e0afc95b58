// The tools' one way to say that memory ran out: fenkimport's refusal, the
// distance matrix's and the locus choice's failures and the shell's warning
// for a tool that threw std::bad_alloc all end with this sentence, after a
// line that says what could not be done.
#ifndef FENK_TOOLS_OUTOFMEMORY_H
#define FENK_TOOLS_OUTOFMEMORY_H

namespace fenktools {

inline constexpr char kOutOfMemory[] = "Not enough memory.";

}  // namespace fenktools

#endif
