// Parsing modules.alias line by line, each line bounded before it is looked at.
#include "platform/console/module_aliases.h"

#include <fnmatch.h>

#include <algorithm>

namespace vesto {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The next word of `text` from `at` on, `at` moved past it; empty at the end.
std::string_view nextWord(std::string_view text, std::size_t& at) {
  while (at < text.size() && isBlank(text[at])) ++at;
  const std::size_t start = at;
  while (at < text.size() && !isBlank(text[at])) ++at;
  return text.substr(start, at - start);
}

// The kernel's MODULE_NAME_LEN is 64 with the NUL, less the 8 bytes a module's own fields take.
constexpr std::size_t kLongestModuleName = 55;

bool isModuleName(std::string_view name) {
  if (name.empty() || name.size() > kLongestModuleName) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

}  // namespace

std::vector<ModuleAlias> parseModuleAliases(std::string_view text) {
  std::vector<ModuleAlias> aliases;
  for (std::size_t line_start = 0; line_start < text.size();) {
    std::size_t line_end = text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = text.size();
    const std::string_view line = text.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
    if (line.size() > kLongestAliasLine || line.find('\0') != std::string_view::npos) continue;
    std::size_t at = 0;
    const std::string_view word = nextWord(line, at);
    const std::string_view pattern = nextWord(line, at);
    const std::string_view module = nextWord(line, at);
    if (word == "alias" && !pattern.empty() && isModuleName(module)) {
      aliases.push_back(ModuleAlias{std::string(pattern), std::string(module)});
    }
  }
  return aliases;
}

std::string moduleFor(const std::vector<ModuleAlias>& aliases, std::string_view modalias) {
  if (modalias.find('\0') != std::string_view::npos) return {};
  const std::string subject(modalias);
  for (const ModuleAlias& alias : aliases) {
    if (::fnmatch(alias.pattern.c_str(), subject.c_str(), 0) == 0) return alias.module;
  }
  return {};
}

}  // namespace vesto
