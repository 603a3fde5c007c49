// Files that hold what a run showed, secrets included (the headless display's screen files):
// written whole under a fresh name of our own beside the file, readable by the owner only and
// never through a link, then renamed over it, so that a reader sees the old file or the new one.
#pragma once

#include <string>
#include <string_view>

namespace vesto {

// False with errno when the file cannot be written; nothing of the attempt is left behind. A
// symbolic link standing at `path` is replaced, never followed.
bool replaceFileWhole(const std::string& path, std::string_view bytes);

}  // namespace vesto
