// Output paths of the data-preparation tools and the shell's exports: no tool
// may write over one of its inputs, and a check of where a file goes looks at
// where the write really lands.
#ifndef FENK_TOOLS_TOOLPATHS_H
#define FENK_TOOLS_TOOLPATHS_H

#include <string>

namespace fenktools {

// Linux follows at most this many symbolic links in one lookup (MAXSYMLINKS)
// before it fails with ELOOP.
constexpr int kMaxLinks = 40;

// Where a write to `path` lands: the path made absolute, its last name's
// symbolic links followed one by one (also when the last target does not
// exist yet: a dangling link still leads a write there), each relative target
// read from its link's own folder, and the nearest existing folder made
// canonical (free of links, "." and ".."). False for an empty path and for
// links that run in a loop or more than kMaxLinks deep (the system would
// refuse to open them); `resolved` then holds the path as far as followed.
bool ResolveWriteTarget(const std::string &path, std::string &resolved);

// True when the two paths name the same file: the same inode when both exist,
// otherwise the same place once resolved as a write to it would resolve it
// (ResolveWriteTarget). Empty paths never match.
bool SameFile(const std::string &a, const std::string &b);

// "Cannot write file <path>: <the system's reason for errorNumber>." (the
// reason left out when errorNumber is 0): the tools' message for a failed write.
std::string WriteFailure(const std::string &path, int errorNumber);
// The same for a file that cannot be created ("Cannot open file ...").
std::string OpenFailure(const std::string &path, int errorNumber);

}  // namespace fenktools

#endif
