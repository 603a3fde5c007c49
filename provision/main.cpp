// load-passwords LIST FOLDER: the password table of FOLDER set up from a list, one password a
// line (LIST "-" is standard input), for vesto-table --passwords-from; the list is judged whole
// before anything is written, and no password is ever shown.
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>

#include "provision/password_list.h"
#include "provision/table_replacement.h"

namespace {

constexpr int kExitWritten = 0;
constexpr int kExitListRefused = 1;  // unreadable, or a line against the rules: nothing written
constexpr int kExitUsage = 2;
constexpr int kExitTableNotWritten = 3;

constexpr const char* kName = "vesto-table";

// The list's bytes, at most one more than a list may hold; wiped when it goes.
struct ListText {
  char bytes[vesto::kMaxListBytes + 1] = {};
  std::size_t size = 0;
  ListText() = default;
  ListText(const ListText&) = delete;
  ListText& operator=(const ListText&) = delete;
  ~ListText() { explicit_bzero(bytes, sizeof bytes); }
};

// Reads `fd` to its end, or until more than a list may hold has come: 0, or errno.
int readList(int fd, ListText& text) {
  while (text.size < sizeof text.bytes) {
    const ssize_t got = ::read(fd, text.bytes + text.size, sizeof text.bytes - text.size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    text.size += static_cast<std::size_t>(got);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "%s: usage: %s --passwords-from FILE|-\n", kName, kName);
    return kExitUsage;
  }
  const std::string list_name = argv[1];
  const bool from_input = list_name == "-";
  const int fd = from_input ? STDIN_FILENO : ::open(argv[1], O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    std::fprintf(stderr, "%s: cannot open the list %s: %s\n", kName, argv[1], std::strerror(errno));
    return kExitListRefused;
  }
  ListText text;
  const int read_error = readList(fd, text);
  if (!from_input) ::close(fd);
  const char* shown_name = from_input ? "on standard input" : argv[1];
  if (read_error != 0) {
    std::fprintf(stderr, "%s: cannot read the list %s: %s\n", kName, shown_name,
                 std::strerror(read_error));
    return kExitListRefused;
  }

  auto judged = vesto::readPasswordList(std::string_view(text.bytes, text.size));
  if (auto* refusal = std::get_if<vesto::ListRefusal>(&judged)) {
    std::fprintf(stderr,
                 "%s: the list %s is refused, nothing was written: %s (one password a line, 1 to "
                 "8 letters or digits, at most ten)\n",
                 kName, shown_name, refusal->reason.c_str());
    return kExitListRefused;
  }
  const vesto::PasswordList& list = std::get<vesto::PasswordList>(judged);
  const std::string failed = vesto::replaceTable(argv[2], list);
  if (!failed.empty()) {
    std::fprintf(stderr, "%s: the table was not written: %s\n", kName, failed.c_str());
    return kExitTableNotWritten;
  }
  std::printf("%s: %d password%s written to %s/%s (letters as capitals)\n", kName, list.count(),
              list.count() == 1 ? "" : "s", argv[2], vesto::kTableName);
  return kExitWritten;
}
