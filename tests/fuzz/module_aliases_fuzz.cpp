// Fuzzes the reading of the kernel's module aliases: any text (huge lines, no newline, NULs) gives
// only aliases that stand whole on a line of their own, of bounded length, with a pattern that
// holds no NUL or blank and a module name that names a folder and nothing above it; and the
// pattern matching agrees with fnmatch's wherever fnmatch is quick (few stars) and knows no more
// than the matcher (no character classes).
#include <fnmatch.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/module_aliases.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool hasBlankOrNul(std::string_view word) {
  return word.find_first_of(std::string_view(" \t\n\r\v\f\0", 7)) != std::string_view::npos;
}

// The first three words of a line, split at blanks.
std::vector<std::string_view> firstWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (words.size() < 3) {
    at = line.find_first_not_of(" \t\n\r\v\f", at);
    if (at == std::string_view::npos) break;
    const std::size_t end = std::min(line.find_first_of(" \t\n\r\v\f", at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesto;
  fuzz::InputReader input(data, size);
  // A modalias first, up to a sysfs page; then the file.
  const std::size_t modalias_length = input.byte();
  const auto modalias_bytes = input.take(modalias_length);
  const std::string modalias(modalias_bytes.begin(), modalias_bytes.end());
  const auto file = input.take(size);
  const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());

  const std::vector<ModuleAlias> aliases = parseModuleAliases(text);
  std::size_t searched_from = 0;
  for (const ModuleAlias& alias : aliases) {
    VESTO_FUZZ_CHECK(!alias.pattern.empty() && !hasBlankOrNul(alias.pattern));
    VESTO_FUZZ_CHECK(alias.pattern.size() <= kLongestAliasLine);
    VESTO_FUZZ_CHECK(!alias.module.empty() && alias.module.size() <= 55);
    VESTO_FUZZ_CHECK(std::all_of(alias.module.begin(), alias.module.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '_' || c == '-';
    }));
    // In the file's order, each from a line of its own no longer than the bound and without a
    // NUL, whose first three words are "alias", the pattern and the module.
    bool found_line = false;
    while (!found_line && searched_from < text.size()) {
      const std::size_t line_end = std::min(text.find('\n', searched_from), text.size());
      const std::string_view line = text.substr(searched_from, line_end - searched_from);
      searched_from = line_end + 1;
      const std::vector<std::string_view> words = {"alias", alias.pattern, alias.module};
      found_line = line.size() <= kLongestAliasLine && line.find('\0') == std::string_view::npos &&
                   firstWords(line) == words;
    }
    VESTO_FUZZ_CHECK(found_line);
  }

  const std::string found = moduleFor(aliases, modalias);
  if (!found.empty()) {
    VESTO_FUZZ_CHECK(std::any_of(aliases.begin(), aliases.end(),
                                 [&](const ModuleAlias& alias) { return alias.module == found; }));
  }
  // The matcher against fnmatch, on each alias and on the file's text taken as one pattern.
  const auto agree = [&](const std::string& pattern) {
    if (pattern.find('\0') != std::string::npos || modalias.find('\0') != std::string::npos) return;
    if (std::count(pattern.begin(), pattern.end(), '*') > 4) return;
    if (pattern.find("[:") != std::string::npos || pattern.find("[=") != std::string::npos ||
        pattern.find("[.") != std::string::npos) {
      return;
    }
    const bool expected = ::fnmatch(pattern.c_str(), modalias.c_str(), 0) == 0;
    VESTO_FUZZ_CHECK(aliasMatches(pattern, modalias) == expected);
  };
  for (const ModuleAlias& alias : aliases) agree(alias.pattern);
  if (text.size() <= 64) agree(std::string(text));
  return 0;
}
