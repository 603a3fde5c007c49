// The consoles the system console's guard holds besides its own virtual terminal: the kernel's
// consoles (/sys/class/tty/console/active) that are not virtual terminals, less those the
// settings leave out, each shown through the terminal display in its plainest form.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/display/display.h"
#include "platform/terminal/terminal_traits.h"

namespace vesto {

inline constexpr const char* kActiveConsolesPath = "/sys/class/tty/console/active";

// The terminals to hold for the kernel's consoles `active` (its words, "ttyS0 tty0"): each word
// as /dev/WORD, in order and once, without the virtual terminals (tty0 is the one in front, which
// the guard's own display holds; ttyN another, never in front while the guard waits) and without
// the words `skipped` names. `added` (paths) follow, less those `skipped` names by their name
// under /dev.
std::vector<std::filesystem::path> consoleTerminals(
    std::string_view active, const std::vector<std::string>& skipped,
    const std::vector<std::filesystem::path>& added);

// What a serial line's far end, a terminal nobody knows, surely shows: 16 colours by their SGR
// numbers, the half blocks alone, erasing only in the terminal's own colour, no repeats.
TerminalTraits serialLineTraits();

// The terminal display on the terminal `path`, opened for reading and writing without becoming
// the controlling terminal (and without waiting for a modem's carrier), with `term` for its key
// sequences; or one line on why it cannot be held.
std::variant<std::unique_ptr<Display>, std::string> openConsoleTerminal(
    const std::filesystem::path& path, const std::string& term);

}  // namespace vesto
