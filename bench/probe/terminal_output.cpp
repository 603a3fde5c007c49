// Pseudo-terminals from /dev/ptmx, and reading a burst of output with poll.
#include "bench/probe/terminal_output.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace vesto::bench {

std::optional<PseudoTerminal> PseudoTerminal::open(int columns, int rows) {
  // O_NOCTTY keeps this terminal from becoming the probe's controlling one. O_CLOEXEC closes the
  // master in started programs, which would otherwise hold it open themselves.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  const winsize size{.ws_row = static_cast<unsigned short>(rows),
                     .ws_col = static_cast<unsigned short>(columns),
                     .ws_xpixel = 0,
                     .ws_ypixel = 0};
  // The order matters: the terminal side can be opened only after grantpt and unlockpt, and the
  // size is set before the path is handed out, so a program finds it in place from its start. The
  // first failure skips the rest.
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
      ::ptsname_r(master, name, sizeof name) != 0 || ::ioctl(master, TIOCSWINSZ, &size) != 0) {
    std::perror("startup_probe: cannot make a pseudo-terminal");
    if (master >= 0) ::close(master);
    return std::nullopt;
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  return PseudoTerminal(master, name);
}

PseudoTerminal::PseudoTerminal(PseudoTerminal&& other) noexcept
    : master_(other.master_), terminal_path_(std::move(other.terminal_path_)) {
  // The moved-from object must give up the descriptor, or both destructors would close it.
  other.master_ = -1;
}

PseudoTerminal::~PseudoTerminal() {
  if (master_ >= 0) ::close(master_);
}

// Each pass waits for at most `quiet`. Arriving bytes start a new wait, and `settled` is asked
// only after a silent one or once the other side is gone. When it says no, the loop goes on until
// `limit`.
Burst readUntilSettled(int fd, std::chrono::milliseconds quiet, std::chrono::milliseconds limit,
                       const std::function<bool()>& settled, bool until_bytes,
                       std::string* kept) {
  Burst burst;
  const Clock::time_point give_up = Clock::now() + limit;
  char buffer[65536];
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (now >= give_up) return burst;
    // Rounded up, since 0.4 ms cut down to 0 would make poll return at once and the loop spin
    // until the limit.
    const auto until_give_up = std::chrono::ceil<std::chrono::milliseconds>(give_up - now);
    pollfd readable{.fd = fd, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&readable, 1, static_cast<int>(std::min(quiet, until_give_up).count()));
    if (ready < 0 && errno == EINTR) continue;
    bool gone = ready < 0 || (readable.revents & (POLLHUP | POLLERR)) != 0;
    // Read even when a hang-up is reported along with it, so that the last bytes of a program that
    // has ended are not lost.
    if (ready > 0 && (readable.revents & POLLIN) != 0) {
      // Taken before the read, so that the time to copy the bytes out is not counted.
      const Clock::time_point came = Clock::now();
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got > 0) {
        burst.bytes += static_cast<std::size_t>(got);
        if (kept != nullptr) kept->append(buffer, static_cast<std::size_t>(got));
        burst.last_bytes = came;
        continue;
      }
      // Replaces the guess made from poll's flags: end of file or a real error means gone, while
      // EAGAIN and EINTR only lead to another poll.
      gone = got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR);
    }
    if (ready == 0 || gone) {
      // Quiet (or nobody left to write): done once the writers say so.
      if ((!until_bytes || burst.bytes > 0) && settled()) {
        burst.settled = true;
        return burst;
      }
      // A side that is gone stays readable: wait a little rather than spin on it.
      if (gone) ::usleep(1000);
    }
  }
}

// The settings are read first so that only OPOST changes and the other output flags stay as they
// were.
bool writtenAsIs(int master) {
  termios settings{};
  if (::tcgetattr(master, &settings) != 0) return false;
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  return ::tcsetattr(master, TCSANOW, &settings) == 0;
}

bool writeAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  // A write may take only part of the bytes, so each pass goes on from what was already accepted.
  while (written < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
    // A full non-blocking descriptor gives EAGAIN; poll then waits up to 100 ms for room before
    // the same bytes are tried again.
    if (put < 0 && (errno == EINTR || errno == EAGAIN)) {
      pollfd writable{.fd = fd, .events = POLLOUT, .revents = 0};
      ::poll(&writable, 1, 100);
      continue;
    }
    if (put <= 0) return false;
    written += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace vesto::bench
