// What the command-line tests of both programs compare against: the project's version as its
// CMake file gives it, and every path below a folder, to see that an answer made nothing.
#pragma once

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "tests/support/process_runner.h"

namespace vesto::testing {

// The version in the top-level CMakeLists.txt's project() call; "?" where there is none.
inline std::string projectVersion() {
  const std::string text = readFile(std::string(VESTO_SOURCE_DIR) + "/CMakeLists.txt");
  std::smatch found;
  if (!std::regex_search(text, found, std::regex(R"(project\(vesto VERSION ([0-9.]+))"))) return "?";
  return found[1];
}

// Every path below `folder`, relative to it.
inline std::set<std::string> everythingIn(const std::filesystem::path& folder) {
  std::set<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    paths.insert(std::filesystem::relative(entry.path(), folder).string());
  }
  return paths;
}

}  // namespace vesto::testing
