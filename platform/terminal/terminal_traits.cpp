// The terminal's traits read from TERM, COLORTERM and the variables terminals and multiplexers
// set for their own programs, with the table of the terminals whose sequences are known.
#include "platform/terminal/terminal_traits.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace vesto {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

constexpr TerminalSequences kEveryEraseAndMove{
    .erase_cells = true, .erase_in_colour = true, .index_rows = true, .backspaces = true};

// What each known terminal plays exactly, and why it is taken to. A sequence a terminal may play
// differently, or that nobody here is sure of, is left out: the terminal is then sent the longer
// plain form, which shows the same cells.
struct KnownSequences {
  FrontTerminal terminal;
  TerminalSequences sequences;
};
constexpr KnownSequences kKnown[] = {
    // tmux keeps each pane's cells itself and erases them in the colour in force; REP after a
    // character beyond ASCII repeats nothing there, so only ASCII is repeated. It draws its
    // panes on its own schedule: mode 2026 would be bytes for nothing. It takes VT for a line
    // feed, which keeps the column while no program in the pane has set new-line mode.
    {FrontTerminal::Tmux, {.erase_cells = true, .erase_in_colour = true,
                           .repeats = Repeats::AsciiOnly, .index_rows = true,
                           .vertical_tabs = true, .backspaces = true}},
    // GNU screen erases in the terminal's own colours (its bce is off unless the user sets it)
    // and has no REP.
    {FrontTerminal::GnuScreen, {.erase_cells = true, .index_rows = true, .backspaces = true}},
    // The Linux console erases in colour; it has no REP.
    {FrontTerminal::LinuxConsole, kEveryEraseAndMove},
    // xterm repeats any character, UTF-8 ones too, and erases in colour (its entry's bce, rep).
    {FrontTerminal::Xterm, {.erase_cells = true, .erase_in_colour = true, .repeats = Repeats::Any,
                            .index_rows = true, .backspaces = true}},
    // VTE (GNOME Terminal, xfce4-terminal, sakura): its entry has bce and rep, and frames of
    // block symbols repeated by REP draw right in it.
    {FrontTerminal::Vte, {.erase_cells = true, .erase_in_colour = true, .repeats = Repeats::Any,
                          .index_rows = true, .backspaces = true}},
    // Konsole erases in colour; its entry has no rep.
    {FrontTerminal::Konsole, kEveryEraseAndMove},
    // kitty repeats any character and has mode 2026; its entry leaves bce out, but it erases in
    // the colour in force, and frames erased so draw right in it.
    {FrontTerminal::Kitty, {.erase_cells = true, .erase_in_colour = true, .repeats = Repeats::Any,
                            .index_rows = true, .backspaces = true, .synchronized_output = true}},
    // foot: bce in its entry; REP and mode 2026 in its list of the sequences it plays.
    {FrontTerminal::Foot, {.erase_cells = true, .erase_in_colour = true, .repeats = Repeats::Any,
                           .index_rows = true, .backspaces = true, .synchronized_output = true}},
    // WezTerm repeats and has mode 2026; how it erases is not taken as known.
    {FrontTerminal::WezTerm, {.erase_cells = true, .repeats = Repeats::Any, .index_rows = true,
                              .backspaces = true, .synchronized_output = true}},
    // alacritty, rxvt-unicode and st erase in colour (bce in their entries); whether every
    // version of them has REP is not known here.
    {FrontTerminal::Alacritty, kEveryEraseAndMove},
    {FrontTerminal::RxvtUnicode, kEveryEraseAndMove},
    {FrontTerminal::St, kEveryEraseAndMove},
    // mlterm: bce and rep in its entry, and it draws REP's frames right.
    {FrontTerminal::Mlterm, {.erase_cells = true, .erase_in_colour = true, .repeats = Repeats::Any,
                             .index_rows = true, .backspaces = true}},
};

// What every one of several terminals plays.
TerminalSequences common(const TerminalSequences& a, const TerminalSequences& b) {
  return {.erase_cells = a.erase_cells && b.erase_cells,
          .erase_in_colour = a.erase_in_colour && b.erase_in_colour,
          .repeats = std::min(a.repeats, b.repeats),
          .index_rows = a.index_rows && b.index_rows,
          .vertical_tabs = a.vertical_tabs && b.vertical_tabs,
          .backspaces = a.backspaces && b.backspaces,
          .synchronized_output = a.synchronized_output && b.synchronized_output};
}

}  // namespace

TerminalSequences sequencesOf(FrontTerminal terminal) {
  for (const KnownSequences& known : kKnown) {
    if (known.terminal == terminal) return known.sequences;
  }
  return {};
}

std::vector<FrontTerminal> frontTerminals(
    const std::function<const char*(const char*)>& lookup) {
  auto value = [&lookup](const char* name) -> std::string_view {
    const char* text = lookup(name);
    return text != nullptr ? std::string_view(text) : std::string_view();
  };
  auto set = [&value](const char* name) { return !value(name).empty(); };
  const std::string_view term = value("TERM");
  // A multiplexer plays the bytes itself, whatever TERM says; both at once are nested in an order
  // nobody tells.
  const bool tmux = set("TMUX"), screen = set("STY");
  if (tmux || screen) {
    std::vector<FrontTerminal> multiplexers;
    if (tmux) multiplexers.push_back(FrontTerminal::Tmux);
    if (screen) multiplexers.push_back(FrontTerminal::GnuScreen);
    return multiplexers;
  }
  // Names in TERM that only their own terminal gives; tmux also calls itself screen (over SSH
  // from either, TERM is all that comes). The xterm family's names are claimed by many
  // terminals and prove nothing.
  if (startsWith(term, "tmux")) return {FrontTerminal::Tmux};
  if (startsWith(term, "screen")) return {FrontTerminal::Tmux, FrontTerminal::GnuScreen};
  if (term == "linux") return {FrontTerminal::LinuxConsole};
  if (term == "xterm-kitty") return {FrontTerminal::Kitty};
  if (startsWith(term, "foot")) return {FrontTerminal::Foot};
  if (term == "wezterm") return {FrontTerminal::WezTerm};
  if (startsWith(term, "alacritty")) return {FrontTerminal::Alacritty};
  if (startsWith(term, "rxvt-unicode")) return {FrontTerminal::RxvtUnicode};
  if (term == "st" || startsWith(term, "st-")) return {FrontTerminal::St};
  if (startsWith(term, "mlterm")) return {FrontTerminal::Mlterm};
  // Otherwise the variables terminals set for their programs. A terminal started from another
  // inherits the other's as well: where several are set, any of them may be in front.
  std::vector<FrontTerminal> named;
  if (set("KITTY_WINDOW_ID")) named.push_back(FrontTerminal::Kitty);
  if (value("TERM_PROGRAM") == "WezTerm") named.push_back(FrontTerminal::WezTerm);
  if (set("VTE_VERSION")) named.push_back(FrontTerminal::Vte);
  if (set("KONSOLE_VERSION")) named.push_back(FrontTerminal::Konsole);
  if (set("ALACRITTY_WINDOW_ID") || set("ALACRITTY_SOCKET")) {
    named.push_back(FrontTerminal::Alacritty);
  }
  if (set("MLTERM")) named.push_back(FrontTerminal::Mlterm);
  if (set("XTERM_VERSION")) named.push_back(FrontTerminal::Xterm);
  return named;
}

TerminalSequences commonSequences(const std::vector<FrontTerminal>& terminals) {
  if (terminals.empty()) return {};
  TerminalSequences sequences = sequencesOf(terminals.front());
  for (FrontTerminal terminal : terminals) sequences = common(sequences, sequencesOf(terminal));
  return sequences;
}

TerminalTraits traitsFromEnvironment(const std::function<const char*(const char*)>& lookup) {
  auto value = [&lookup](const char* name) -> std::string_view {
    const char* text = lookup(name);
    return text != nullptr ? std::string_view(text) : std::string_view();
  };
  TerminalTraits traits;
  const std::vector<FrontTerminal> fronts = frontTerminals(lookup);
  traits.sequences = commonSequences(fronts);
  // Terminals that draw the block symbols themselves, exactly in the cell, are the others; a
  // multiplexer writes the cells again for the terminal it runs in.
  traits.font_blocks =
      fronts.empty() || std::any_of(fronts.begin(), fronts.end(), [](FrontTerminal front) {
        return front == FrontTerminal::St || front == FrontTerminal::Mlterm ||
               front == FrontTerminal::Xterm;
      });
  const std::string_view term = value("TERM");
  traits.linux_console = startsWith(term, "linux");
  if (traits.linux_console) {
    traits.quadrants = false;
    return traits;
  }
  const std::string_view colour_term = value("COLORTERM");
  if (colour_term == "truecolor" || colour_term == "24bit")
    traits.colours = ColourDepth::TrueColour;
  // Terminals that draw the legacy-computing blocks themselves, whatever the font.
  traits.sextants = term == "xterm-kitty" || !value("KITTY_WINDOW_ID").empty() ||
                    startsWith(term, "foot") || term == "wezterm" ||
                    value("TERM_PROGRAM") == "WezTerm";
  return traits;
}

}  // namespace vesto
