// Files taken whole. Those that hold what a run showed, secrets included (the headless display's
// screen files), are written under a fresh name of our own beside the file, readable by the owner
// only and never through a link, then renamed over it, so that a reader sees the old file or the
// new one; the system's own files are read whole, and those whose size the system's state decides
// (sysfs attributes, the kernel's module aliases) only up to a bound, in bytes and in time.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vesto {

// The bytes of the regular file at `path`, to its end; nullopt with errno when it cannot be
// opened or read, and for anything but a regular file (a FIFO, a device: refused at once, never
// waited on, EINVAL).
std::optional<std::string> readFileWhole(const std::string& path);

// As readFileWhole, for a file of at most `most_bytes` read to its end before `deadline`: one that
// holds more (by its size, or by what the reads find: they stop one byte past the bound) gives
// nullopt with EFBIG, and one whose end no read reached before the deadline nullopt with
// ETIMEDOUT. Each read takes 64 KiB at most, and none starts at or after the deadline.
std::optional<std::string> readFileBounded(
    const std::string& path, std::size_t most_bytes,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

// False with errno when the file cannot be written; nothing of the attempt is left behind. A
// symbolic link standing at `path` is replaced, never followed.
bool replaceFileWhole(const std::string& path, std::string_view bytes);

}  // namespace vesto
