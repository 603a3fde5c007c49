// The terminal's traits read from TERM, COLORTERM and the variables terminals set for their own
// programs.
#include "platform/terminal/terminal_traits.h"

#include <initializer_list>
#include <string_view>

namespace vesto {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool ofFamily(std::string_view term, std::initializer_list<std::string_view> families) {
  for (std::string_view family : families) {
    if (startsWith(term, family)) return true;
  }
  return false;
}

// Terminals that erase in the background colour in force, and those that know REP. tmux does
// both whatever its terminfo entry says; GNU screen, whose TERM tmux also uses, does neither, so
// "screen" counts only inside tmux. The terminals that call themselves xterm claim what xterm's
// entry says, REP among it, as ncurses uses it there.
bool erasesInColour(std::string_view term, bool inside_tmux) {
  return ofFamily(term, {"xterm", "linux", "tmux", "foot", "wezterm", "alacritty", "rxvt-unicode",
                         "vte", "gnome", "konsole"}) ||
         (inside_tmux && startsWith(term, "screen"));
}

Repeats repeatsFor(std::string_view term, bool inside_tmux) {
  // tmux forgets the character written last when it is not ASCII.
  if (startsWith(term, "tmux") || (inside_tmux && startsWith(term, "screen")))
    return Repeats::AsciiOnly;
  return ofFamily(term, {"xterm", "foot", "wezterm"}) ? Repeats::Any : Repeats::None;
}

}  // namespace

TerminalTraits traitsFromEnvironment(const std::function<const char*(const char*)>& lookup) {
  auto value = [&lookup](const char* name) -> std::string_view {
    const char* text = lookup(name);
    return text != nullptr ? std::string_view(text) : std::string_view();
  };
  TerminalTraits traits;
  const std::string_view term = value("TERM");
  const bool inside_tmux = !value("TMUX").empty();
  traits.colour_erase = erasesInColour(term, inside_tmux);
  traits.repeats = repeatsFor(term, inside_tmux);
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
