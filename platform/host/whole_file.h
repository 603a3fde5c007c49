// Files taken whole. Those that hold what a run showed, secrets included (the headless display's
// screen files), are written under a fresh name of our own beside the file, readable by the owner
// only and never through a link, then renamed over it, so that a reader sees the old file or the
// new one; the system's small files (sysfs attributes, the kernel's module aliases) are read whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesto {

// The bytes of the regular file at `path`, to its end; nullopt with errno when it cannot be
// opened or read, and for anything but a regular file (a FIFO, a device: refused at once, never
// waited on, EINVAL).
std::optional<std::string> readFileWhole(const std::string& path);

// False with errno when the file cannot be written; nothing of the attempt is left behind. A
// symbolic link standing at `path` is replaced, never followed.
bool replaceFileWhole(const std::string& path, std::string_view bytes);

}  // namespace vesto
