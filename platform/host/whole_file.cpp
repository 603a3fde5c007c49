// Writing a file whole through a temporary of our own and a rename.
#include "platform/host/whole_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

namespace vesto {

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
