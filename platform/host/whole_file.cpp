// Reading a file whole; writing one whole through a temporary of our own and a rename.
#include "platform/host/whole_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vesto {

namespace {

// Closes `fd` and gives back nullopt, errno as it was before the close or `error` when given.
std::optional<std::string> closeForNothing(int fd, int error = 0) {
  const int saved_errno = error != 0 ? error : errno;
  ::close(fd);
  errno = saved_errno;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> readFileWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  if (::fstat(fd, &status) != 0) return closeForNothing(fd);
  if (!S_ISREG(status.st_mode)) return closeForNothing(fd, EINVAL);
  // A sysfs attribute says it is a page long whatever it holds: its size is only where to start,
  // and the file ends where a read finds nothing more.
  std::string bytes(status.st_size > 0 ? static_cast<std::size_t>(status.st_size) + 1 : 4096, '\0');
  std::size_t length = 0;
  for (;;) {
    if (length == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t got = ::read(fd, bytes.data() + length, bytes.size() - length);
    if (got > 0) {
      length += static_cast<std::size_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      return closeForNothing(fd);
    }
  }
  ::close(fd);
  bytes.resize(length);
  return bytes;
}

bool replaceFileWhole(const std::string& path, std::string_view bytes) {
  // mkostemp makes the name new (O_EXCL, so a file or link that stands there is never opened),
  // owner-only, with random letters another user cannot plant a link under beforehand.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  while (ok && !bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (errno != EINTR) {
      ok = false;
    }
  }
  int saved_errno = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved_errno = errno;
  }
  if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  if (ok) saved_errno = errno;
  ::unlink(temporary.c_str());
  errno = saved_errno;
  return false;
}

}  // namespace vesto
