// Drive C for a benchmark that draws through the facility: a folder of its own under TMPDIR (or
// /tmp), removed at the end; empty path when it could not be made.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace vesto {

class BenchDriveC {
 public:
  // `name` tells whose folder it is: "drawing" makes vesto-drawing-bench-XXXXXX.
  explicit BenchDriveC(std::string_view name) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/vesto-" + std::string(name) + "-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~BenchDriveC() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  BenchDriveC(const BenchDriveC&) = delete;
  BenchDriveC& operator=(const BenchDriveC&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace vesto
