// Parsing modules.alias line by line, each line bounded before it is looked at, and matching its
// patterns with one step back to the last star at most, never a search of every way to match.
#include "platform/console/module_aliases.h"

#include <algorithm>
#include <optional>

namespace vesto {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The kernel's MODULE_NAME_LEN is 64 with the NUL, less the 8 bytes a module's own fields take.
constexpr std::size_t kLongestModuleName = 55;

bool isModuleName(std::string_view name) {
  if (name.empty() || name.size() > kLongestModuleName) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

// A bracket expression of the pattern, from its '[' at `at`: whether it is closed and matches
// `byte`, and where the pattern goes on after it. An unclosed '[' stands for itself.
struct Bracket {
  bool closed = false, matches = false;
  std::size_t end = 0;
};

Bracket bracketAt(std::string_view pattern, std::size_t at, unsigned char byte) {
  std::size_t next = at + 1;
  const bool negated = next < pattern.size() && (pattern[next] == '!' || pattern[next] == '^');
  if (negated) ++next;
  bool matched = false;
  // A ']' first in the set is one of its bytes.
  for (bool first = true;; first = false) {
    if (next >= pattern.size()) return {};
    if (pattern[next] == ']' && !first) break;
    const auto member = [&]() -> std::optional<unsigned char> {
      if (pattern[next] == '\\' && ++next >= pattern.size()) return std::nullopt;
      return static_cast<unsigned char>(pattern[next++]);
    };
    const std::optional<unsigned char> low = member();
    if (!low) return {};
    std::optional<unsigned char> high = low;
    if (next + 1 < pattern.size() && pattern[next] == '-' && pattern[next + 1] != ']') {
      ++next;
      high = member();
      if (!high) return {};
    }
    if (*low <= byte && byte <= *high) matched = true;
  }
  return {.closed = true, .matches = matched != negated, .end = next + 1};
}

}  // namespace

std::string_view nextWord(std::string_view text, std::size_t& at) {
  while (at < text.size() && isBlank(text[at])) ++at;
  const std::size_t start = at;
  while (at < text.size() && !isBlank(text[at])) ++at;
  return text.substr(start, at - start);
}

bool aliasMatches(std::string_view pattern, std::string_view modalias) {
  constexpr std::size_t kNoStar = std::string_view::npos;
  std::size_t at = 0, in = 0;
  // After the last star seen: where the pattern goes on, and where in the modalias that try began.
  std::size_t star_end = kNoStar, star_from = 0;
  while (in < modalias.size()) {
    bool stepped = false;
    if (at < pattern.size()) {
      const char token = pattern[at];
      const auto byte = static_cast<unsigned char>(modalias[in]);
      if (token == '*') {
        star_end = ++at;
        star_from = in;
        continue;
      }
      if (token == '?') {
        ++at;
        stepped = true;
      } else if (token == '[') {
        const Bracket bracket = bracketAt(pattern, at, byte);
        if (!bracket.closed && byte == '[') {
          ++at;
          stepped = true;
        } else if (bracket.closed && bracket.matches) {
          at = bracket.end;
          stepped = true;
        }
      } else if (token == '\\') {
        // A backslash at the pattern's end matches nothing.
        if (at + 1 < pattern.size() && static_cast<unsigned char>(pattern[at + 1]) == byte) {
          at += 2;
          stepped = true;
        }
      } else if (static_cast<unsigned char>(token) == byte) {
        ++at;
        stepped = true;
      }
    }
    if (stepped) {
      ++in;
    } else if (star_end == kNoStar) {
      return false;
    } else {
      // The last star takes one byte more; what came before it stays matched.
      at = star_end;
      in = ++star_from;
    }
  }
  while (at < pattern.size() && pattern[at] == '*') ++at;
  return at == pattern.size();
}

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
  for (const ModuleAlias& alias : aliases) {
    if (aliasMatches(alias.pattern, modalias)) return alias.module;
  }
  return {};
}

}  // namespace vesto
