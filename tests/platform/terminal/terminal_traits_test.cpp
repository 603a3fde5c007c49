// The terminal's traits as its environment gives them: colours, the block symbols drawn, whether
// erasing paints the colour in force, and which characters REP repeats.
#include "platform/terminal/terminal_traits.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vesto {
namespace {

using Environment = std::map<std::string, std::string>;

// Answers like getenv, with nullptr for a name that is not set. The pointers lead into the map's
// own strings, so the environment must outlive the call, as it does here.
TerminalTraits traitsOf(const Environment& environment) {
  return traitsFromEnvironment([&environment](const char* name) -> const char* {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  });
}

TEST(TerminalTraits, TheEnvironmentSaysWhatTheTerminalShows) {
  // Both abilities are off for a terminal that is not recognised: without them a renderer falls
  // back to plainer output.
  constexpr TerminalTraits kUnknown{.colour_erase = false, .repeats = Repeats::None};
  struct Case {
    Environment environment;
    TerminalTraits traits;
    const char* what;
  };
  // The expected traits name only what differs from the defaults of TerminalTraits, and {} stands
  // for xterm. Changing a default therefore changes what most rows expect. Some rows check which
  // variable wins: TERM=linux keeps 16 colours despite COLORTERM=truecolor, and
  // TERM=screen-256color gives tmux's traits only when TMUX is set too.
  const Case cases[] = {
      {{{"TERM", "xterm-256color"}}, {}, "xterm: 16 colours, quadrants, erasing in colour, REP"},
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}},
       {.colours = ColourDepth::TrueColour},
       "COLORTERM=truecolor"},
      {{{"TERM", "xterm"}, {"COLORTERM", "24bit"}},
       {.colours = ColourDepth::TrueColour},
       "COLORTERM=24bit"},
      {{{"TERM", "xterm"}, {"COLORTERM", "yes"}}, {}, "any other COLORTERM is not 24-bit"},
      {{{"TERM", "linux"}, {"COLORTERM", "truecolor"}},
       {.quadrants = false, .linux_console = true, .repeats = Repeats::None},
       "the console: its font and 16 colours, erasing in colour, no REP"},
      {{{"TERM", "xterm-kitty"}}, {.sextants = true}, "kitty draws sextants"},
      {{{"TERM", "foot"}}, {.sextants = true}, "foot draws sextants"},
      {{{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "WezTerm"}},
       {.sextants = true},
       "WezTerm draws sextants"},
      {{{"TERM", "tmux-256color"}},
       {.repeats = Repeats::AsciiOnly},
       "tmux erases in colour and repeats only ASCII"},
      {{{"TERM", "screen-256color"}, {"TMUX", "/tmp/tmux-0/default,1,0"}},
       {.repeats = Repeats::AsciiOnly},
       "screen's TERM inside tmux is tmux"},
      {{{"TERM", "screen-256color"}}, kUnknown, "GNU screen erases in its own colours"},
      {{{"TERM", "vt220"}}, kUnknown, "a terminal not known to erase in colour"},
      {{}, kUnknown, "no TERM at all"},
  };
  // EXPECT goes on after a failure, so one run reports each row that is wrong, by its description.
  for (const Case& c : cases) EXPECT_EQ(traitsOf(c.environment), c.traits) << c.what;
}

}  // namespace
}  // namespace vesto
