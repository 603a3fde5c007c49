// The kernel's module aliases (modules.alias): its lines of "alias PATTERN MODULE" taken as far
// as they can be trusted, and the module a device's modalias names, as modprobe would find it.
// Pure, so that any text a file may hold can be checked without one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vesto {

struct ModuleAlias {
  std::string pattern, module;
  bool operator==(const ModuleAlias&) const = default;
};

// The longest line taken: the kernel's longest are some 110 bytes. A longer one is left out whole.
inline constexpr std::size_t kLongestAliasLine = 1024;

// The next word of `text` from `at` on (words are parted by blanks, as in modules.alias and sysfs
// attributes), `at` moved past it; empty at the end.
std::string_view nextWord(std::string_view text, std::size_t& at);

// The aliases of `text`, in its order. Left out: comments and other lines, lines longer than
// kLongestAliasLine, lines holding a NUL (the pattern would end early there and match more), and
// a module whose name is not one (1 to 55 letters, digits, '_' or '-'; it names a folder of
// /sys/module).
std::vector<ModuleAlias> parseModuleAliases(std::string_view text);

// Whether the shell pattern `pattern` matches all of `modalias`, as fnmatch does without flags
// in the C locale ('*', '?', bracket expressions with '!' or '^' and ranges of bytes, a backslash
// taking the next byte as it is), but in time proportional to the product of their lengths
// whatever the pattern: fnmatch's backtracking grows with the power of its stars. Character
// classes ("[:alpha:]") are not known: their brackets are sets of the bytes written.
bool aliasMatches(std::string_view pattern, std::string_view modalias);

// The module of the first alias whose pattern matches `modalias`; empty for none, and for a
// modalias holding a NUL.
std::string moduleFor(const std::vector<ModuleAlias>& aliases, std::string_view modalias);

}  // namespace vesto
