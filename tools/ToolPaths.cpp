#include "ToolPaths.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace fenktools {

namespace {
namespace fs = std::filesystem;

// The nearest existing ancestor made canonical, the rest appended as written
// (lexically cleaned): what is not there yet has no links to follow.
fs::path canonicalAncestor(const fs::path &p) {
  std::error_code ec;
  const fs::path c = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : c;
}

std::string withReason(const char *what, const std::string &path, int errorNumber) {
  std::string text = std::string(what) + " " + path;
  if (errorNumber != 0) text += std::string(": ") + std::strerror(errorNumber);
  return text + ".";
}
}  // namespace

bool ResolveWriteTarget(const std::string &path, std::string &resolved) {
  resolved = path;
  if (path.empty()) return false;
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec) return false;
  for (int links = 0;; ++links) {
    const fs::path name = p.filename();
    // A trailing "/", "." or "..": a folder, reached through canonicalAncestor.
    if (name.empty() || name == "." || name == "..") break;
    // The folder the name is looked up in, as the system reaches it: a
    // relative target counts from there, not from the way the link was named.
    const fs::path folder = canonicalAncestor(p.parent_path());
    p = folder / name;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) break;
    if (links == kMaxLinks) {
      resolved = p.string();
      return false;
    }
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    p = target.is_absolute() ? target : folder / target;
  }
  resolved = canonicalAncestor(p).string();
  return true;
}

bool SameFile(const std::string &a, const std::string &b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) {
    const bool same = fs::equivalent(a, b, ec);
    if (!ec) return same;
  }
  std::string ra, rb;
  if (!ResolveWriteTarget(a, ra) || !ResolveWriteTarget(b, rb)) return false;
  return ra == rb;
}

std::string WriteFailure(const std::string &path, int errorNumber) {
  return withReason("Cannot write file", path, errorNumber);
}

std::string OpenFailure(const std::string &path, int errorNumber) {
  return withReason("Cannot open file", path, errorNumber);
}

}  // namespace fenktools
