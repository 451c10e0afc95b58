/*
 * Opens input files and refuses whatever is not a regular file. OpenRegularFd does the deciding:
 * it opens the path first and then asks fstat what the descriptor holds, and the other two
 * functions build on its answer. IsRegularFile drops the descriptor at once, while OpenRegular
 * holds it until the stream has been opened through it. Reasons for a refusal pass through fail,
 * which accepts a null `why`.
 */
#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fenkio {

namespace {

bool fail(std::string *why, const std::string &reason) {
  if (why) *why = reason;
  return false;
}

const char *kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder";
  if (S_ISFIFO(mode)) return "is a pipe, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return "is not a regular file";
}

}  // namespace

int OpenRegularFd(const std::string &path, std::string *why) {
  // O_NONBLOCK: opening a FIFO without a writer would otherwise wait forever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    fail(why, std::strerror(errno));
    return -1;
  }
  struct stat st;
  const bool known = ::fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    // The reason is taken before the close, which may itself change errno.
    fail(why, known ? kindOf(st.st_mode) : std::strerror(errno));
    ::close(fd);
    return -1;
  }
  // The flag was needed for the open alone; the other status flags stay as they are.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool IsRegularFile(const std::string &path, std::string *why) {
  const int fd = OpenRegularFd(path, why);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool OpenRegular(std::ifstream &in, const std::string &path, std::ios::openmode mode, std::string *why) {
  // Opening a stream that is already open fails, so an earlier file is let go first.
  if (in.is_open()) in.close();
  const int fd = OpenRegularFd(path, why);
  if (fd < 0) {
    in.setstate(std::ios::failbit);
    return false;
  }
  // Reopening through the descriptor reads the very file that was checked.
  in.open("/proc/self/fd/" + std::to_string(fd), mode);
  if (!in.is_open()) in.open(path, mode);  // no /proc: the checked path
  ::close(fd);
  if (!in.is_open()) return fail(why, std::strerror(errno));
  return true;
}

}  // namespace fenkio
