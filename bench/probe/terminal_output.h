// A terminal as the probe sees it: a pseudo-terminal of its own whose master it holds, and the
// reading of what a terminal is sent until it is all there, with the moment its last bytes came.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace vesto::bench {

using Clock = std::chrono::steady_clock;

class PseudoTerminal {
 public:
  // A new pseudo-terminal of `columns` x `rows`; nullopt (the reason on standard error) when
  // none can be had.
  static std::optional<PseudoTerminal> open(int columns, int rows);
  PseudoTerminal(PseudoTerminal&& other) noexcept;
  PseudoTerminal& operator=(PseudoTerminal&&) = delete;
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal();

  int master() const { return master_; }
  const std::string& terminalPath() const { return terminal_path_; }  // what a program opens

 private:
  PseudoTerminal(int master, std::string terminal_path)
      : master_(master), terminal_path_(std::move(terminal_path)) {}
  int master_ = -1;
  std::string terminal_path_;
};

// What came on a terminal in one burst.
struct Burst {
  std::optional<Clock::time_point> last_bytes;  // when the last of them came; none came: nullopt
  std::size_t bytes = 0;
  bool settled = false;  // false: `limit` passed first
};

// Reads `fd` (a master, non-blocking or not) until nothing more has come for `quiet` and
// `settled()` says that whoever writes is done (a program waiting for a key, say), or until
// `limit`; with `until_bytes`, not before some bytes came. A master whose other side is gone
// (EIO) counts as quiet. The bytes themselves go into `kept` where it is given.
Burst readUntilSettled(int fd, std::chrono::milliseconds quiet, std::chrono::milliseconds limit,
                       const std::function<bool()>& settled, bool until_bytes,
                       std::string* kept = nullptr);

// Leaves the bytes a program writes to the terminal of `master` as written (no output
// processing: a newline stays a newline), so that what is read is what it wrote.
bool writtenAsIs(int master);

// Writes all of `bytes` to `fd`; false when it cannot.
bool writeAll(int fd, const std::string& bytes);

}  // namespace vesto::bench
