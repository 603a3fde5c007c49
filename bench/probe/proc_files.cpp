// Reading /proc/PID/syscall, /proc/PID/stat and /proc/stat.
#include "bench/probe/proc_files.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>

namespace vesto::bench {
namespace {

// The next blank-separated word of `text` from `at`, moving `at` past it.
std::string_view nextWord(std::string_view text, std::size_t& at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\n')) ++at;
  const std::size_t start = at;
  while (at < text.size() && text[at] != ' ' && text[at] != '\n') ++at;
  // At the end of the text this is an empty word, which numberOf turns into nullopt.
  return text.substr(start, at - start);
}

template <typename Number>
std::optional<Number> numberOf(std::string_view word, int base = 10) {
  // from_chars does not accept the 0x prefix itself.
  if (base == 16 && word.starts_with("0x")) word.remove_prefix(2);
  Number value{};
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  // The whole word must be a number that fits: "12a", an empty word and an overflowing value all
  // give nullopt.
  if (error != std::errc{} || end != word.data() + word.size() || word.empty()) return std::nullopt;
  return value;
}

}  // namespace

bool waitsForKey(std::string_view syscall_line) {
  std::size_t at = 0;
  // The number is decimal, the arguments after it hexadecimal. For a process that is not blocked
  // the line is just "running", which fails here and gives false.
  const auto number = numberOf<long>(nextWord(syscall_line, at));
  if (!number) return false;
  unsigned long long args[3] = {};
  for (unsigned long long& arg : args) {
    const auto value = numberOf<unsigned long long>(nextWord(syscall_line, at), 16);
    if (!value) return false;
    arg = *value;
  }
  // The time limit is an int in a 64-bit register whose upper half may or may not be filled with
  // the sign. Keeping the low 32 bits makes 0xffffffff and 0xffffffffffffffff both -1.
  if (*number == SYS_poll) {
    // poll(fds, 2, -1): standard input and the wake-up descriptor, no time limit.
    return args[1] == 2 && static_cast<int>(args[2] & 0xFFFFFFFFull) == -1;
  }
  if (*number == SYS_ppoll) return args[1] == 1 && args[2] == 0;  // ppoll(fds, 1, NULL, ...)
  return false;
}

std::optional<char> processState(std::string_view stat_line) {
  // "PID (name) S ...": the name may hold blanks and parentheses, so the last ')' ends it.
  const std::size_t name_end = stat_line.rfind(')');
  // The state stands two places after the parenthesis. In "7 (a) b) S 1" the last ')' is at 7 and
  // the S at 9; a line cut off before that gives nullopt.
  if (name_end == std::string_view::npos || name_end + 2 >= stat_line.size()) return std::nullopt;
  return stat_line[name_end + 2];
}

std::vector<ProcessorTime> processorTimes(std::string_view proc_stat) {
  std::vector<ProcessorTime> times;
  while (!proc_stat.empty()) {
    // A last line without a newline ends at the end of the text; the second min keeps
    // remove_prefix within it.
    const std::size_t line_end = std::min(proc_stat.find('\n'), proc_stat.size());
    const std::string_view line = proc_stat.substr(0, line_end);
    proc_stat.remove_prefix(std::min(line_end + 1, proc_stat.size()));
    // The total line starts with "cpu" and a blank, so requiring a digit leaves it out. The size
    // is checked before line[3] is read.
    if (!line.starts_with("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
    std::size_t at = 3;
    const auto cpu = numberOf<std::size_t>(nextWord(line, at));
    // Bounds the resize below, since the index comes from the text.
    if (!cpu || *cpu > 4096) continue;
    // user nice system idle iowait irq softirq steal
    unsigned long long fields[8] = {};
    // A line with fewer fields counts the rest as 0.
    for (unsigned long long& field : fields) field = numberOf<unsigned long long>(nextWord(line, at)).value_or(0);
    if (times.size() <= *cpu) times.resize(*cpu + 1);
    // Guest time, further along the line, is not added because the kernel already includes it in
    // user time.
    times[*cpu] = {.busy = fields[0] + fields[1] + fields[2] + fields[5] + fields[6],
                   .idle = fields[3] + fields[4],
                   .steal = fields[7]};
  }
  return times;
}

// Files under /proc report a size of 0, so the text is read until end of file instead of by its
// size.
std::optional<std::string> readSmallFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  // A read that fails part way gives nullopt, not the part already read.
  if (got < 0) return std::nullopt;
  return text;
}

}  // namespace vesto::bench
