// The smallest program that draws a frame in a terminal and waits for a key, built like the
// programs and needing only the C library: it writes 24 bytes (the alternate screen taken inside
// synchronized-output marks, as the terminal display's first write begins) and waits in ppoll on
// standard input as the terminal display does. The floor of the start-up in a terminal.
#include <poll.h>
#include <unistd.h>

int main() {
  static const char kFrame[] = "\x1b[?2026h\x1b[?1049h\x1b[?2026l";
  static_assert(sizeof kFrame - 1 == 24);
  if (write(STDOUT_FILENO, kFrame, sizeof kFrame - 1) != sizeof kFrame - 1) return 1;
  pollfd keys{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
  return ppoll(&keys, 1, nullptr, nullptr) == 1 ? 0 : 1;
}
