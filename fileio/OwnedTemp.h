#pragma once
// Temporary files that say whose they are.
//
// A file is written under a temporary name beside its target and renamed over
// it when complete. A program killed in between leaves that temporary file
// behind; its name tells which program and which process made it, so the same
// program removes it the next time it writes into that folder.
//
// Name of a temporary file for the target "<dir>/<leaf>":
//
//     <dir>/.<program>-<pid>-<n>.<leaf>
//
// hidden (leading dot), <program> the running program's name (the last part
// of the name it was started by, e.g. "fenk"), <pid> its process id, <n> a
// counter of the process, so that every call gives a new name. The name ends
// like the target, so a writer that picks a format from the ending (".png")
// still does. A leaf so long that the name would pass the file-name limit
// keeps its ending and loses its beginning.
//
// Contract: the first time a process asks for a name in a folder, it scans
// that folder once and removes the files named as above with its own program
// name whose process no longer runs (kill(pid, 0) fails with ESRCH), and those
// that carry its own pid (left by an earlier process that had the same pid:
// this process has made none there yet). Files of another program, of a
// process that still runs (or that this one may not signal), and every file
// not named this way are left alone. Folders are told apart by their resolved
// path. Thread-safe. No Qt.
//
// Process ids are those of this machine: a folder shared with other machines
// may hold files of a process that runs elsewhere under a pid unused here.

#include <string>

namespace fenkio {

// A fresh temporary name beside `target` (see above); the target's folder is
// cleared of this program's stale temporaries first, once per process.
std::string OwnedTempName(const std::string &target);

// The name this program's temporaries carry.
std::string ProgramName();

}  // namespace fenkio
