// The terminal's traits as its environment gives them: colours and the block symbols drawn, which
// terminal plays the bytes (a multiplexer's TMUX or STY before any TERM), and the sequences that
// save bytes, none of them for a terminal not known.
#include "platform/terminal/terminal_traits.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vesto {
namespace {

using Environment = std::map<std::string, std::string>;
using enum FrontTerminal;

// Stands in for getenv: nullptr for a variable that is not set, otherwise a pointer into the map's
// own string. The lambda keeps a reference, so the map must outlive it and stay unchanged while a
// returned pointer is in use; a temporary map would leave it dangling.
auto lookupIn(const Environment& environment) {
  return [&environment](const char* name) -> const char* {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  };
}

// The lookup is used only within this call, while the caller's map is alive.
TerminalTraits traitsOf(const Environment& environment) {
  return traitsFromEnvironment(lookupIn(environment));
}

// Written in the form tmux gives TMUX: socket path, server process, session. The next one has the
// form of GNU screen's STY: process, terminal, host.
constexpr const char* kTmux = "/tmp/tmux-0/default,1,0";
constexpr const char* kScreen = "1234.pts-0.host";

TEST(TerminalTraits, TheEnvironmentSaysWhatTheTerminalShows) {
  // The rows are filled in by position, so the three flags must keep this order: swapping two of
  // them would still compile and change what each row expects.
  struct Case {
    Environment environment;
    ColourDepth colours;
    bool sextants, quadrants, linux_console;
    const char* what;
  };
  constexpr auto k16 = ColourDepth::Ansi16;
  constexpr auto k24 = ColourDepth::TrueColour;
  // A TERM ending in 256color still gives 16 colours; only COLORTERM with truecolor or 24bit
  // raises it, and the Linux console stays at 16 even then. Sextants follow the terminal that
  // finally draws them, so kitty's TERM keeps them behind tmux, although tmux is the one that
  // plays the bytes.
  const Case cases[] = {
      {{{"TERM", "xterm-256color"}}, k16, false, true, false, "16 colours, quadrants"},
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, k24, false, true, false,
       "COLORTERM=truecolor"},
      {{{"TERM", "xterm"}, {"COLORTERM", "24bit"}}, k24, false, true, false, "COLORTERM=24bit"},
      {{{"TERM", "xterm"}, {"COLORTERM", "yes"}}, k16, false, true, false,
       "any other COLORTERM is not 24-bit"},
      {{{"TERM", "linux"}, {"COLORTERM", "truecolor"}}, k16, false, false, true,
       "the console: its font and 16 colours"},
      {{{"TERM", "xterm-kitty"}}, k16, true, true, false, "kitty draws sextants"},
      {{{"TERM", "xterm-kitty"}, {"TMUX", kTmux}}, k16, true, true, false,
       "kitty draws them behind tmux too, which passes them on"},
      {{{"TERM", "foot"}}, k16, true, true, false, "foot draws sextants"},
      {{{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "WezTerm"}}, k16, true, true, false,
       "WezTerm draws sextants"},
  };
  // Expectations, not assertions, so one run reports each row that fails, and the text in what
  // tells which row it was.
  for (const Case& c : cases) {
    const TerminalTraits traits = traitsOf(c.environment);
    EXPECT_EQ(traits.colours, c.colours) << c.what;
    EXPECT_EQ(traits.sextants, c.sextants) << c.what;
    EXPECT_EQ(traits.quadrants, c.quadrants) << c.what;
    EXPECT_EQ(traits.linux_console, c.linux_console) << c.what;
  }
}

// Which terminal plays the bytes, TERM against TMUX and STY and the terminals' own variables.
TEST(FrontTerminals, AMultiplexerCountsWhateverTermSaysAndTermOnlyWhereItNamesOneTerminal) {
  // The list holds each terminal that may be the one in front: one entry when it is certain,
  // several when the variables cannot decide, none when it is not known. Vectors compare in order,
  // so Tmux must come before GnuScreen and Vte before Xterm.
  struct Case {
    Environment environment;
    std::vector<FrontTerminal> front;
    const char* what;
  };
  // The rows pin down an order of precedence. TMUX or STY beats any TERM and the terminals' own
  // variables. Next comes a TERM that names one terminal, such as xterm-kitty, which beats an
  // inherited VTE_VERSION. Under a general name such as xterm-256color the terminals' own
  // variables count, and two of them give two candidates. Names are not matched by bare prefix:
  // st-256color is st, stterm is not.
  const Case cases[] = {
      {{{"TERM", "xterm-256color"}, {"TMUX", kTmux}}, {Tmux},
       "tmux with default-terminal xterm-256color"},
      {{{"TERM", "xterm-256color"}, {"TMUX", kTmux}, {"XTERM_VERSION", "XTerm(379)"}}, {Tmux},
       "tmux started in xterm"},
      {{{"TERM", "tmux-256color"}, {"TMUX", kTmux}}, {Tmux}, "tmux's own TERM"},
      {{{"TERM", "tmux-256color"}}, {Tmux}, "tmux's TERM over SSH, TMUX left behind"},
      {{{"TERM", "screen-256color"}, {"TMUX", kTmux}}, {Tmux}, "screen's TERM inside tmux"},
      {{{"TERM", "linux"}, {"TMUX", kTmux}}, {Tmux}, "tmux on the Linux console"},
      {{{"TERM", "screen.xterm-256color"}, {"STY", kScreen}}, {GnuScreen}, "GNU screen"},
      {{{"TERM", "xterm-256color"}, {"STY", kScreen}}, {GnuScreen},
       "GNU screen with TERM xterm-256color"},
      {{{"TERM", "screen-256color"}}, {Tmux, GnuScreen}, "screen's TERM alone: either of them"},
      {{{"TERM", "screen"}, {"TMUX", kTmux}, {"STY", kScreen}}, {Tmux, GnuScreen},
       "both, nested in an order not told"},
      {{{"TERM", "linux"}}, {LinuxConsole}, "the Linux console"},
      {{{"TERM", "xterm-256color"}}, {}, "xterm's name alone, which many terminals give"},
      {{{"TERM", "xterm"}, {"XTERM_VERSION", "XTerm(379)"}}, {Xterm}, "xterm"},
      {{{"TERM", "xterm-256color"}, {"VTE_VERSION", "7006"}}, {Vte}, "a VTE terminal"},
      {{{"TERM", "xterm-256color"}, {"VTE_VERSION", "7006"}, {"XTERM_VERSION", "XTerm(379)"}},
       {Vte, Xterm}, "xterm started from a VTE terminal, or the other way round"},
      {{{"TERM", "xterm-256color"}, {"KONSOLE_VERSION", "220402"}}, {Konsole}, "Konsole"},
      {{{"TERM", "xterm-kitty"}, {"VTE_VERSION", "7006"}}, {Kitty},
       "kitty's TERM, whatever it inherited"},
      {{{"TERM", "xterm-256color"}, {"KITTY_WINDOW_ID", "1"}}, {Kitty}, "kitty as xterm"},
      {{{"TERM", "foot"}}, {Foot}, "foot"},
      {{{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "WezTerm"}}, {WezTerm}, "WezTerm"},
      {{{"TERM", "alacritty"}}, {Alacritty}, "alacritty"},
      {{{"TERM", "rxvt-unicode-256color"}}, {RxvtUnicode}, "rxvt-unicode"},
      {{{"TERM", "st-256color"}}, {St}, "st"},
      {{{"TERM", "xterm"}, {"MLTERM", "3.9.3"}}, {Mlterm}, "mlterm"},
      {{{"TERM", "vt220"}}, {}, "a terminal not known"},
      {{{"TERM", "stterm"}}, {}, "a name that only starts like st's"},
      {{}, {}, "no TERM at all"},
  };
  // The map belongs to the case, so it outlives the lookup made from it.
  for (const Case& c : cases) EXPECT_EQ(frontTerminals(lookupIn(c.environment)), c.front) << c.what;
}

// What the sequences come to where it matters most.
TEST(FrontTerminals, EachIsSentOnlyTheSequencesItPlaysExactly) {
  // Members not named in a row keep their defaults, so an empty pair of braces expects the
  // plainest stream. Named ones must stand in the order in which the struct declares them, or the
  // row does not compile.
  struct Case {
    Environment environment;
    TerminalSequences sequences;
    const char* what;
  };
  // With several candidates only what all of them play may be sent. The tmux row has six entries
  // and the GNU screen row three, and the two together keep just those three: erased cells, index
  // and backspace. In the same way xterm alone may repeat any character, but with Konsole as the
  // other candidate REP is dropped while colour erasing, which both have, stays.
  const Case cases[] = {
      {{{"TERM", "xterm-256color"}, {"TMUX", kTmux}},
       {.erase_cells = true, .erase_in_colour = true, .repeats = Repeats::AsciiOnly,
        .index_rows = true, .vertical_tabs = true, .backspaces = true},
       "tmux repeats only ASCII and takes VT for a line feed, whatever TERM says"},
      {{{"TERM", "xterm-256color"}, {"STY", kScreen}},
       {.erase_cells = true, .index_rows = true, .backspaces = true},
       "GNU screen erases in its own colours and has no REP"},
      {{{"TERM", "screen"}, {"TMUX", kTmux}, {"STY", kScreen}},
       {.erase_cells = true, .index_rows = true, .backspaces = true},
       "tmux and screen: what both play"},
      {{{"TERM", "xterm"}, {"XTERM_VERSION", "XTerm(379)"}},
       {.erase_cells = true, .erase_in_colour = true, .repeats = Repeats::Any, .index_rows = true,
        .backspaces = true},
       "xterm repeats any character, and has no mode 2026"},
      {{{"TERM", "xterm-256color"}, {"KONSOLE_VERSION", "220402"}, {"XTERM_VERSION", "XTerm(379)"}},
       {.erase_cells = true, .erase_in_colour = true, .index_rows = true, .backspaces = true},
       "Konsole or xterm: no REP, which Konsole is not known to have"},
      {{{"TERM", "xterm-kitty"}},
       {.erase_cells = true, .erase_in_colour = true, .repeats = Repeats::Any, .index_rows = true,
        .backspaces = true, .synchronized_output = true},
       "kitty: everything, mode 2026 too"},
      {{{"TERM", "linux"}},
       {.erase_cells = true, .erase_in_colour = true, .index_rows = true, .backspaces = true},
       "the console has no REP"},
      {{{"TERM", "xterm-256color"}}, {}, "a terminal not known: the plainest stream"},
      {{}, {}, "no TERM: the plainest stream"},
  };
  // Compares the whole struct, so a sequence switched on without being expected fails a row just
  // as a missing one does.
  for (const Case& c : cases) EXPECT_EQ(traitsOf(c.environment).sequences, c.sequences) << c.what;
}

// Where the block symbols come from the font (whose glyphs may reach over the cell's side), and
// where the terminal draws them itself or a multiplexer writes the cells again.
TEST(TerminalTraits, BlockSymbolsFromTheFontWhereATerminalInFrontTakesThemFromIt) {
  // True is the cautious answer, that glyphs from the font may reach outside their cell; false
  // needs a terminal in front that is known not to have this trouble.
  struct Case {
    Environment environment;
    bool font_blocks;
    const char* what;
  };
  // With several candidates one is enough for true: VTE alone gives false, VTE or xterm gives
  // true. This runs the other way from the sequences, where each candidate must agree. No
  // candidate at all also gives true, which a plain search through an empty list would not. Behind
  // tmux the answer is false even with st's TERM, because tmux is then the one in front.
  const Case cases[] = {
      {{{"TERM", "st-256color"}}, true, "st"},
      {{{"TERM", "xterm"}, {"MLTERM", "3.9.3"}}, true, "mlterm"},
      {{{"TERM", "mlterm"}}, true, "mlterm's own TERM"},
      {{{"TERM", "xterm"}, {"XTERM_VERSION", "XTerm(379)"}}, true, "xterm, whose font is not told"},
      {{{"TERM", "xterm-256color"}}, true, "xterm's name alone: a terminal not known"},
      {{{"TERM", "vt220"}}, true, "a terminal not known"},
      {{}, true, "no TERM"},
      {{{"TERM", "xterm-256color"}, {"VTE_VERSION", "7006"}, {"XTERM_VERSION", "XTerm(379)"}},
       true, "VTE or the xterm it was started from"},
      {{{"TERM", "xterm-256color"}, {"VTE_VERSION", "7006"}}, false, "VTE draws them"},
      {{{"TERM", "xterm-256color"}, {"KONSOLE_VERSION", "220402"}}, false, "Konsole"},
      {{{"TERM", "xterm-kitty"}}, false, "kitty"},
      {{{"TERM", "foot"}}, false, "foot"},
      {{{"TERM", "alacritty"}}, false, "alacritty"},
      {{{"TERM", "rxvt-unicode-256color"}}, false, "rxvt-unicode"},
      {{{"TERM", "xterm-256color"}, {"TMUX", kTmux}}, false, "tmux writes the cells again"},
      {{{"TERM", "st-256color"}, {"TMUX", kTmux}}, false, "tmux, whatever TERM says"},
      {{{"TERM", "screen.xterm-256color"}, {"STY", kScreen}}, false, "GNU screen"},
      {{{"TERM", "linux"}}, false, "the Linux console, with its own font's blocks"},
  };
  // Checks this one flag only; colours, sextants and sequences for similar environments are
  // covered by the tables above.
  for (const Case& c : cases) EXPECT_EQ(traitsOf(c.environment).font_blocks, c.font_blocks) << c.what;
}

}  // namespace
}  // namespace vesto
