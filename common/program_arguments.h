// The command line both programs share: nothing, --help or --version, each alone. The answers go
// out before anything else is done, so a question or a mistyped argument never starts a run.
#pragma once

#include <cstdio>
#include <optional>

namespace vesto {

enum class ArgumentsAsk { Run, Help, Version, Refused };

inline constexpr int kExitAnswered = 0;
inline constexpr int kExitWriteFailed = 1;  // the answer could not be written
inline constexpr int kExitBadArguments = 2;

// The project's version, as the build sets it ("0.1.0").
const char* projectVersion();

// What `argc` and `argv` ask for; argv[0] is the program's name and is not looked at.
ArgumentsAsk readArguments(int argc, const char* const* argv);

struct ProgramTexts {
  const char* name;  // as installed: "vestoadm", "vestogate"
  const char* about; // the lines of --help after the usage, each ended by "\n"
};

// Answers --help and --version on `out` and refuses anything else with one usage line on
// `errors`; gives the status to end with, or nullopt when the program is to run.
std::optional<int> answerArguments(int argc, const char* const* argv, const ProgramTexts& texts,
                                   std::FILE* out = stdout, std::FILE* errors = stderr);

}  // namespace vesto
