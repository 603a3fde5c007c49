// Drive C on the host: one directory is its root, the host's current directory is its current
// directory, and DOS-style names ("c:\dir", "c:name", bare names) map onto host paths.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vesto {

class DriveC {
 public:
  // `lookup_variable` reads the environment (getenv by default).
  explicit DriveC(std::filesystem::path root,
                  std::function<const char*(const char*)> lookup_variable = {});

  const std::filesystem::path& root() const { return root_; }

  // "c:\a\b" and "C:/a/b" lie below the root ("..", "." resolved without leaving it); "c:name" and
  // a bare relative name lie in the current directory; anything else is a host path as it stands.
  std::filesystem::path hostPath(std::string_view name) const;

  int changeDirectory(std::string_view name) const;  // 0, or -1 with errno
  int makeDirectory(std::string_view name) const;    // 0, or -1 with errno; mode 0700
  std::string currentDirectory() const;               // "C:\DIR" inside the root, else host path
  // The path of the first `name` that stands in the current directory, then in each entry of the
  // variable; anything of that name ends the search, a directory or a broken link too, since a
  // file that cannot be read is not a file that is missing. "" with ENOENT when none stands.
  std::string searchPath(std::string_view name, const char* variable) const;

 private:
  std::filesystem::path root_;
  std::function<const char*(const char*)> lookup_variable_;
};

}  // namespace vesto
