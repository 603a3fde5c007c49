// The floor of the start-up in a terminal: a program with only the C library that writes the
// guard's own first frame for that terminal (captured from the guard by tools/bench and built in
// from the file FIRST_FRAME_FILE names, its bytes as 0x1b,...), in one write, after taking the terminal as the terminal display does
// (its size asked, its keys made raw), and then waits in ppoll for a key.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
const unsigned char kFrame[] = {
#include FIRST_FRAME_FILE
};
const unsigned char kEnd[] = {
#include FIRST_FRAME_END_FILE
    0};  // the end's bytes, and one more that is not written (the end may be empty)

termios as_it_was{};
bool settings_taken = false;

void endAsTheGuardDoes(int) {
  if (write(STDOUT_FILENO, kEnd, sizeof kEnd - 1) < 0) {
    // the terminal is gone: nothing to give back
  }
  if (settings_taken) tcsetattr(STDIN_FILENO, TCSADRAIN, &as_it_was);
  _exit(0);
}
}  // namespace

int main() {
  termios settings{};
  if (tcgetattr(STDIN_FILENO, &settings) == 0) {
    as_it_was = settings;
    settings_taken = true;
    settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                               ICRNL | IXON | IXOFF);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &settings);
  }
  struct sigaction ending{};
  ending.sa_handler = endAsTheGuardDoes;
  sigemptyset(&ending.sa_mask);
  sigaction(SIGTERM, &ending, nullptr);
  winsize size{};
  ioctl(STDOUT_FILENO, TIOCGWINSZ, &size);
  if (write(STDOUT_FILENO, kFrame, sizeof kFrame) != static_cast<ssize_t>(sizeof kFrame)) return 1;
  pollfd keys{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
  return ppoll(&keys, 1, nullptr, nullptr) == 1 ? 0 : 1;
}
