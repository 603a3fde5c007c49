// Reading a file whole or up to a bound in bytes and time; writing one whole through a temporary
// of our own and a rename.
#include "platform/host/whole_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace vesto {

namespace {

// Closes `fd` and gives back nullopt, errno as it was before the close or `error` when given.
std::optional<std::string> closeForNothing(int fd, int error = 0) {
  const int saved_errno = error != 0 ? error : errno;
  ::close(fd);
  errno = saved_errno;
  return std::nullopt;
}

// The bytes of the open file `fd` (closed here), read as readFileBounded does.
std::optional<std::string> readOpened(int fd, std::size_t most_bytes,
                                      std::chrono::steady_clock::time_point deadline) {
  constexpr std::size_t kChunk = 64 * 1024;
  struct stat status {};
  if (::fstat(fd, &status) != 0) return closeForNothing(fd);
  if (!S_ISREG(status.st_mode)) return closeForNothing(fd, EINVAL);
  const auto stated = static_cast<std::uint64_t>(status.st_size > 0 ? status.st_size : 0);
  if (stated > most_bytes) return closeForNothing(fd, EFBIG);
  // A sysfs attribute says it is a page long whatever it holds: its size is only where to start,
  // and the file ends where a read finds nothing more. One byte past the bound tells a file that
  // holds more from one that holds just so much.
  const std::size_t room = most_bytes == SIZE_MAX ? SIZE_MAX : most_bytes + 1;
  std::string bytes(std::min(stated > 0 ? static_cast<std::size_t>(stated) + 1 : 4096, room), '\0');
  std::size_t length = 0;
  for (;;) {
    if (length == bytes.size()) {
      if (bytes.size() == room) return closeForNothing(fd, EFBIG);
      bytes.resize(bytes.size() <= room / 2 ? bytes.size() * 2 : room);
    }
    if (deadline != std::chrono::steady_clock::time_point::max() &&
        std::chrono::steady_clock::now() >= deadline) {
      return closeForNothing(fd, ETIMEDOUT);
    }
    const ssize_t got = ::read(fd, bytes.data() + length, std::min(bytes.size() - length, kChunk));
    if (got > 0) {
      length += static_cast<std::size_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      return closeForNothing(fd);
    }
  }
  ::close(fd);
  if (length > most_bytes) {
    errno = EFBIG;
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

int openForReading(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

}  // namespace

std::optional<std::string> readFileWhole(const std::string& path) {
  const int fd = openForReading(path);
  if (fd < 0) return std::nullopt;
  return readOpened(fd, SIZE_MAX, std::chrono::steady_clock::time_point::max());
}

std::optional<std::string> readFileBounded(const std::string& path, std::size_t most_bytes,
                                           std::chrono::steady_clock::time_point deadline) {
  const int fd = openForReading(path);
  if (fd < 0) return std::nullopt;
  return readOpened(fd, most_bytes, deadline);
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
