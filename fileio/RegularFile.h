#pragma once
// Opening inputs only when they are regular files.
//
// A FIFO, a device such as /dev/zero or a directory named as an input would
// block the open forever, or feed a reader without end. Every reader of the
// engine and the shell opens its inputs through these functions and treats a
// refusal as a file it cannot open. Symbolic links are followed. The check is
// made on the opened descriptor, so nothing swapped in after a path check is
// read, and the open never blocks.

#include <fstream>
#include <string>

namespace fenkio {

// A descriptor open for reading on the regular file `path` (blocking mode, as
// a plain open gives), or -1 with `why` (if given) saying what stood in the way.
int OpenRegularFd(const std::string &path, std::string *why = nullptr);

// True when `path` names a regular file; otherwise false with the reason.
bool IsRegularFile(const std::string &path, std::string *why = nullptr);

// Opens `in` on `path` when it is a regular file; otherwise leaves `in` closed
// with its failbit set, as a failed open does, and gives the reason.
bool OpenRegular(std::ifstream &in, const std::string &path,
                 std::ios::openmode mode = std::ios::in, std::string *why = nullptr);

}  // namespace fenkio
