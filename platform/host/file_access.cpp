// Streams on host files as the programs open them: fopen's mode strings mapped onto open(2), so
// that a file the programs create is readable and writable by its owner only (never by group or
// others, even under umask 0) and only regular files are opened; the length of an open stream
// including the bytes it buffers, and putting a file back as it was after a write that failed
// part-way.
#include "platform/host/file_access.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace vesto {
namespace {

// Owner read and write only: the tables hold secrets.
constexpr mode_t kCreatedFileMode = 0600;

// The open(2) flags for an fopen mode, or nothing for a mode outside "r", "w", "a" followed by at
// most one '+', one 'b' and, for "w" and "a", one 'x' in any order. 'x' creates the file or fails
// with EEXIST: a name that already stands, a symbolic link included, is never opened, so what is
// opened is a new file of the caller's own with the owner-only mode.
std::optional<int> openFlagsForMode(const char* mode) {
  if (mode == nullptr) return std::nullopt;
  bool update = false;
  bool binary = false;
  bool exclusive = false;
  for (const char* c = mode + (*mode != '\0' ? 1 : 0); *c != '\0'; ++c) {
    if (*c == '+' && !update) {
      update = true;
    } else if (*c == 'b' && !binary) {
      binary = true;  // no text translation on the host: accepted and ignored
    } else if (*c == 'x' && !exclusive && (mode[0] == 'w' || mode[0] == 'a')) {
      exclusive = true;
    } else {
      return std::nullopt;
    }
  }
  const int created = exclusive ? O_CREAT | O_EXCL : O_CREAT;
  switch (mode[0]) {
    case 'r':
      return update ? O_RDWR : O_RDONLY;
    case 'w':
      return (update ? O_RDWR : O_WRONLY) | created | O_TRUNC;
    case 'a':
      return (update ? O_RDWR : O_WRONLY) | created | O_APPEND;
    default:
      return std::nullopt;
  }
}

// Why an open descriptor is not one for a stream of the programs, or 0: anything but a regular
// file is refused. The descriptor is made blocking again for the stream.
int refusalOf(int fd, bool made_by_the_open) {
  if (!made_by_the_open) {  // an exclusive open made a regular file of our own
    struct stat status {};
    if (::fstat(fd, &status) != 0) return errno;
    if (!S_ISREG(status.st_mode)) return EINVAL;
  }
  const int status_flags = ::fcntl(fd, F_GETFL);
  if (status_flags < 0 || ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) return errno;
  return 0;
}

}  // namespace

std::FILE* openStream(const std::filesystem::path& path, const char* mode) {
  const std::optional<int> flags = openFlagsForMode(mode);
  if (!flags) {
    errno = EINVAL;
    return nullptr;
  }
  if (path.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  // Opened without waiting, so that a FIFO or a device under the name cannot hold the program
  // up, and never taken as the controlling terminal; anything but a regular file is refused.
  const int fd = ::open(path.c_str(), *flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, kCreatedFileMode);
  if (fd < 0) return nullptr;
  const int refusal = refusalOf(fd, (*flags & O_EXCL) != 0);
  if (refusal != 0) {
    ::close(fd);
    errno = refusal;
    return nullptr;
  }
  std::FILE* stream = ::fdopen(fd, mode);
  if (stream == nullptr) {
    const int fdopen_error = errno;
    ::close(fd);
    errno = fdopen_error;
  }
  return stream;
}

long streamLength(std::FILE* stream) {
  if (stream == nullptr) {
    errno = EBADF;
    return -1;
  }
  const int fd = ::fileno(stream);
  if (fd < 0) return -1;
  const int status_flags = ::fcntl(fd, F_GETFL);
  if (status_flags < 0) return -1;
  // Bytes written but still buffered belong to the file as the program sees it; flushing does not
  // move the stream's position.
  if ((status_flags & O_ACCMODE) != O_RDONLY && std::fflush(stream) != 0) return -1;
  struct stat status {};
  if (::fstat(fd, &status) != 0) return -1;
  return static_cast<long>(status.st_size);
}

int syncStream(std::FILE* stream) {
  if (stream == nullptr) {
    errno = EBADF;
    return -1;
  }
  if (std::fflush(stream) != 0) return -1;
  const int fd = ::fileno(stream);
  if (fd < 0) return -1;
  return ::fsync(fd) == 0 ? 0 : -1;
}

int restoreStream(std::FILE* stream, long length, long offset, std::span<const char> bytes) {
  if (stream == nullptr) {
    errno = EBADF;
    return -1;
  }
  if (length < 0 || offset < 0) {
    errno = EINVAL;
    return -1;
  }
  // Bytes a failed write left in the buffer would otherwise reach the file when the stream is
  // flushed or closed, or when the program ends; the buffer's idea of the file position is not
  // trusted either, so the file is set right through its descriptor.
  ::__fpurge(stream);
  const int fd = ::fileno(stream);
  if (fd < 0) return -1;
  if (::ftruncate(fd, static_cast<off_t>(length)) != 0) return -1;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return -1;
    done += static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace vesto
