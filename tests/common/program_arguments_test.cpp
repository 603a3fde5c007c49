// The command line both programs share: which argument vectors run the program, which are
// answered, which are refused, and what each answer writes and ends with.
#include "common/program_arguments.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vesto {
namespace {

// Checks how an argument vector is classified and answered, with one table row for each command
// line. A row supplies the arguments and everything expected back: the classification from
// readArguments, then the status and the exact text on both streams from answerArguments. The
// parameterised test runs both calls on the same vector, with temporary files standing in for the
// output streams. A separate test covers an output that refuses the write.
struct ArgvCase {
  const char* name;
  std::vector<const char*> argv;  // argv[0] included
  ArgumentsAsk ask;
  // Empty for the rows that run the program: there is no answer, so no status to end with.
  std::optional<int> status;
  std::string out;
  std::string errors;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ArgvCase; failures then print the row's name.
void PrintTo(const ArgvCase& c, std::ostream* out) { *out << c.name; }

const ProgramTexts kTexts{.name = "prog", .about = "About prog.\n"};
const std::string kUsageError = "; usage: prog [--help | --version]\n";

// What a stream got, read back from the start.
std::string contentOf(std::FILE* stream) {
  // Output must be flushed or repositioned before the same stream is read.
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  // An int, so that EOF stays distinct from a byte of 0xFF.
  for (int c; (c = std::fgetc(stream)) != EOF;) text += static_cast<char>(c);
  return text;
}

class ProgramArguments : public ::testing::TestWithParam<ArgvCase> {};

TEST_P(ProgramArguments, AskAnswerAndStatus) {
  const ArgvCase& c = GetParam();
  const int argc = static_cast<int>(c.argv.size());
  std::vector<const char*> argv = c.argv;
  // Added after argc is taken, as main receives it: "prog", "--help" gives argc 2 and three
  // pointers, and the empty row gives argc 0 with argv[0] null.
  argv.push_back(nullptr);
  EXPECT_EQ(readArguments(argc, argv.data()), c.ask);

  std::FILE* out = std::tmpfile();
  std::FILE* errors = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(errors, nullptr);
  EXPECT_EQ(answerArguments(argc, argv.data(), kTexts, out, errors), c.status);
  EXPECT_EQ(contentOf(out), c.out);
  EXPECT_EQ(contentOf(errors), c.errors);
  std::fclose(out);
  std::fclose(errors);
}

const std::string kVersionLine = std::string("prog (vesto) ") + projectVersion() + "\n";

// The row's name becomes the end of the test's name, so it must be unique and hold only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Argv, ProgramArguments,
    ::testing::Values(
        ArgvCase{"NoArgumentsRun", {"prog"}, ArgumentsAsk::Run, std::nullopt, "", ""},
        ArgvCase{"NoArgv0Runs", {}, ArgumentsAsk::Run, std::nullopt, "", ""},
        ArgvCase{"Help", {"prog", "--help"}, ArgumentsAsk::Help, 0,
                 "Usage: prog [--help | --version]\nAbout prog.\n", ""},
        ArgvCase{"Version", {"prog", "--version"}, ArgumentsAsk::Version, 0, kVersionLine, ""},
        ArgvCase{"AnOperand", {"prog", "vesto.dat"}, ArgumentsAsk::Refused, 2, "",
                 "prog: unexpected argument \"vesto.dat\"" + kUsageError},
        ArgvCase{"ShortOptionsAreNotKnown", {"prog", "-h"}, ArgumentsAsk::Refused, 2, "",
                 "prog: unexpected argument \"-h\"" + kUsageError},
        ArgvCase{"APrefixIsNotTheOption", {"prog", "--vers"}, ArgumentsAsk::Refused, 2, "",
                 "prog: unexpected argument \"--vers\"" + kUsageError},
        ArgvCase{"CaseCounts", {"prog", "--HELP"}, ArgumentsAsk::Refused, 2, "",
                 "prog: unexpected argument \"--HELP\"" + kUsageError},
        ArgvCase{"AnEmptyArgument", {"prog", ""}, ArgumentsAsk::Refused, 2, "",
                 "prog: unexpected argument \"\"" + kUsageError},
        ArgvCase{"TheEndOfOptionsAlone", {"prog", "--"}, ArgumentsAsk::Refused, 2, "",
                 "prog: unexpected argument \"--\"" + kUsageError},
        ArgvCase{"AQuestionWithMoreNamesWhatFollows", {"prog", "--help", "--version"},
                 ArgumentsAsk::Refused, 2, "",
                 "prog: unexpected argument \"--version\"" + kUsageError},
        ArgvCase{"AnOperandBeforeAQuestionIsNamed", {"prog", "x", "--help"},
                 ArgumentsAsk::Refused, 2, "", "prog: unexpected argument \"x\"" + kUsageError},
        ArgvCase{"ControlCharactersKeepTheRefusalOneLine", {"prog", "a\nb\x1b"},
                 ArgumentsAsk::Refused, 2, "", "prog: unexpected argument \"a?b?\"" + kUsageError}),
    [](const ::testing::TestParamInfo<ArgvCase>& item) { return std::string(item.param.name); });

TEST(ProgramArgumentsAnswer, AnAnswerThatCannotBeWrittenEndsWith1) {
  // Every write to this Linux device fails for lack of space, but stdio buffers a text this short,
  // so the error shows only once the stream is flushed.
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
  const char* argv[] = {"prog", "--help", nullptr};
  EXPECT_EQ(answerArguments(2, argv, kTexts, full, stderr), kExitWriteFailed);
  std::fclose(full);
}

}  // namespace
}  // namespace vesto
