// Files' permission bits in tests: the process's umask set for a scope, and the bits of a path
// itself (a symbolic link's own, not its target's).
#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace vesto::testing {

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(saved_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t saved_;
};

// The permission bits (07777) of `path`, 0 where it does not exist.
inline unsigned modeOf(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777u : 0u;
}

}  // namespace vesto::testing
