#include "OwnedTemp.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace fenkio {

namespace {

// The longest file name (not path) that Linux file systems take.
const size_t kNameMax = 255;

std::mutex gMutex;
std::set<std::string> gSwept;  // resolved folders scanned by this process
std::atomic<unsigned long> gCounter{0};

// Reads the decimal digits at name[pos...], at most `maxDigits`; false when
// there are none or too many.
bool digits(const std::string &name, size_t &pos, size_t maxDigits, unsigned long long &value) {
  const size_t start = pos;
  value = 0;
  while (pos < name.size() && name[pos] >= '0' && name[pos] <= '9') {
    if (pos - start >= maxDigits) return false;
    value = value * 10 + static_cast<unsigned>(name[pos] - '0');
    ++pos;
  }
  return pos > start;
}

// The pid of a temporary of `prefix` (".<program>-"), or 0 when `name` is not one.
pid_t ownerOf(const std::string &name, const std::string &prefix) {
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  size_t pos = prefix.size();
  unsigned long long pid = 0, n = 0;
  // pid 0 or a negative one would make kill() signal a whole group.
  if (!digits(name, pos, 10, pid) || pid == 0 || pid > static_cast<unsigned long long>(INT_MAX)) return 0;
  if (pos >= name.size() || name[pos++] != '-') return 0;
  if (!digits(name, pos, 20, n)) return 0;
  if (pos >= name.size() || name[pos] != '.') return 0;
  return static_cast<pid_t>(pid);
}

bool stale(pid_t pid) {
  if (pid == getpid()) return true;  // an earlier process with our pid
  return kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes this program's stale temporaries in `dir`, once per folder.
void sweepOnce(const std::string &dir) {
  char *resolved = realpath(dir.c_str(), nullptr);
  if (!resolved) return;  // nothing can be written there either
  const std::string key(resolved);
  std::free(resolved);
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gSwept.insert(key).second) return;
  DIR *d = opendir(key.c_str());
  if (!d) return;
  const std::string prefix = "." + ProgramName() + "-";
  while (const dirent *e = readdir(d)) {
    const std::string name(e->d_name);
    const pid_t pid = ownerOf(name, prefix);
    // unlinkat without AT_REMOVEDIR leaves a folder of that name alone.
    if (pid > 0 && stale(pid)) unlinkat(dirfd(d), name.c_str(), 0);
  }
  closedir(d);
}

}  // namespace

std::string ProgramName() {
  const std::string name = program_invocation_short_name;
  return name.empty() ? std::string("program") : name;
}

std::string OwnedTempName(const std::string &target) {
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  const std::string head = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string leaf = slash == std::string::npos ? target : target.substr(slash + 1);
  sweepOnce(dir);
  const std::string prefix = "." + ProgramName() + "-" + std::to_string(static_cast<long>(getpid())) + "-" +
                             std::to_string(gCounter.fetch_add(1)) + ".";
  if (prefix.size() + leaf.size() > kNameMax && prefix.size() < kNameMax)
    leaf = leaf.substr(leaf.size() - (kNameMax - prefix.size()));
  return head + prefix + leaf;
}

}  // namespace fenkio
