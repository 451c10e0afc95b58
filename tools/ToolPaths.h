// Output paths of the data-preparation tools: no tool may write over one of
// its inputs.
#ifndef FENK_TOOLS_TOOLPATHS_H
#define FENK_TOOLS_TOOLPATHS_H

#include <string>

namespace fenktools {

// True when the two paths name the same file: the same inode when both exist,
// otherwise the same path once made absolute and free of ".", ".." and links
// (as far as they exist). Empty paths never match.
bool SameFile(const std::string &a, const std::string &b);

}  // namespace fenktools

#endif
