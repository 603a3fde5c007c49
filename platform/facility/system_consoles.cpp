// The kernel's console words turned into the terminals to hold, and the terminal display opened on
// each of them.
#include "platform/facility/system_consoles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/terminal/terminal_display.h"

namespace vesto {
namespace {

bool isVirtualTerminalWord(std::string_view word) {
  if (word.size() <= 3 || word.substr(0, 3) != "tty") return false;
  return std::all_of(word.begin() + 3, word.end(),
                     [](char character) { return character >= '0' && character <= '9'; });
}

std::vector<std::string_view> wordsOf(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of(" \t\n", start);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    if (stop > start) words.push_back(text.substr(start, stop - start));
    start = stop + 1;
  }
  return words;
}

// A word of the kernel's list names a device of /dev, nothing outside it.
bool plainDeviceName(std::string_view word) {
  return word.find('/') == std::string_view::npos && word != "." && word != "..";
}

}  // namespace

std::vector<std::filesystem::path> consoleTerminals(
    std::string_view active, const std::vector<std::string>& skipped,
    const std::vector<std::filesystem::path>& added) {
  auto isSkipped = [&skipped](const std::string& name) {
    return std::find(skipped.begin(), skipped.end(), name) != skipped.end();
  };
  std::vector<std::filesystem::path> terminals;
  auto add = [&terminals](std::filesystem::path path) {
    if (std::find(terminals.begin(), terminals.end(), path) == terminals.end()) {
      terminals.push_back(std::move(path));
    }
  };
  for (std::string_view word : wordsOf(active)) {
    if (isVirtualTerminalWord(word) || !plainDeviceName(word) || isSkipped(std::string(word))) {
      continue;
    }
    add(std::filesystem::path("/dev") / word);
  }
  for (const std::filesystem::path& path : added) {
    const std::filesystem::path under_dev = path.lexically_relative("/dev");
    if (isSkipped(path.string()) ||
        (!under_dev.empty() && *under_dev.begin() != ".." && isSkipped(under_dev.string()))) {
      continue;
    }
    add(path);
  }
  return terminals;
}

TerminalTraits serialLineTraits() {
  return TerminalTraits{
      .colours = ColourDepth::Ansi16,
      .sextants = false,
      .quadrants = false,
      .linux_console = false,
      .sequences = {},  // the far end is not known: the plainest stream
  };
}

std::variant<std::unique_ptr<Display>, std::string> openConsoleTerminal(
    const std::filesystem::path& path, const std::string& term) {
  // O_NONBLOCK only for the open, which on a serial line without CLOCAL would wait for a carrier.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "cannot open " + path.string() + ": " + std::strerror(errno);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const std::string problem = "cannot set up " + path.string() + ": " + std::strerror(errno);
    ::close(fd);
    return problem;
  }
  if (::isatty(fd) == 0) {
    ::close(fd);
    return path.string() + " is not a terminal";
  }
  auto opened = TerminalDisplay::open(TerminalDisplay::Options{
      .input_fd = fd,
      .output_fd = fd,
      .error_fd = -1,  // the run's error output stays where it is
      .traits = serialLineTraits(),
      .term = term,
      .draws_on_any_size = true,
      .stays_raw = true,
  });
  if (auto* problem = std::get_if<std::string>(&opened)) {
    ::close(fd);
    return path.string() + ": " + *problem;
  }
  // The descriptor stays open for the rest of the process, as the run's own terminal does.
  return std::unique_ptr<Display>(std::get<std::unique_ptr<TerminalDisplay>>(std::move(opened)));
}

}  // namespace vesto
