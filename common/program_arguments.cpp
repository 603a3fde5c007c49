// Reading and answering the programs' command line.
#include "common/program_arguments.h"

#include <cstring>
#include <string>

#ifndef VESTO_VERSION
#error "the build defines VESTO_VERSION, the project's version"
#endif

namespace vesto {

// Sorts the command line into one of four outcomes, then turns that outcome into output and an
// exit status. Sorting prints nothing; the answering step calls it first, so the refusal text is
// built only for arguments already rejected.
const char* projectVersion() { return VESTO_VERSION; }

ArgumentsAsk readArguments(int argc, const char* const* argv) {
  if (argc <= 1) return ArgumentsAsk::Run;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return ArgumentsAsk::Help;
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return ArgumentsAsk::Version;
  return ArgumentsAsk::Refused;
}

namespace {

bool isQuestion(const char* argument) {
  return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "--version") == 0;
}

// The first argument that breaks the rule, with control characters shown as "?" so that the
// refusal stays one line.
std::string firstRefused(int argc, const char* const* argv) {
  // Needs argc of at least 2, which a refusal guarantees. "--help extra" names "extra", since
  // "--help" alone would have been accepted; "foo --help" names "foo".
  const char* refused = argc > 2 && isQuestion(argv[1]) ? argv[2] : argv[1];
  std::string shown(refused);
  for (char& c : shown) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
    // become "?".
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return shown;
}

}  // namespace

std::optional<int> answerArguments(int argc, const char* const* argv, const ProgramTexts& texts,
                                   std::FILE* out, std::FILE* errors) {
  switch (readArguments(argc, argv)) {
    case ArgumentsAsk::Run:
      return std::nullopt;
    case ArgumentsAsk::Help:
      std::fprintf(out, "Usage: %s [--help | --version]\n%s", texts.name, texts.about);
      break;
    case ArgumentsAsk::Version:
      std::fprintf(out, "%s (vesto) %s\n", texts.name, projectVersion());
      break;
    case ArgumentsAsk::Refused:
      std::fprintf(errors, "%s: unexpected argument \"%s\"; usage: %s [--help | --version]\n",
                   texts.name, firstRefused(argc, argv).c_str(), texts.name);
      return kExitBadArguments;
  }
  // Buffered text may fail only when flushed; ferror also catches an earlier failed write.
  return std::fflush(out) == 0 && std::ferror(out) == 0 ? kExitAnswered : kExitWriteFailed;
}

}  // namespace vesto
