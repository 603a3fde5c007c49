// The floor of the headless start-up: a program that does what every run of the guard must and
// nothing else, with only the C library: maps and touches a 640 x 200-byte screen, spares itself
// from the out-of-memory killer, reads the password table and meets its first key.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

int main() {
  constexpr unsigned long kScreenBytes = 640 * 200;
  void* screen = mmap(nullptr, kScreenBytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (screen == MAP_FAILED) return 1;
  const int score = open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
  if (score >= 0) {
    static const char kLowest[] = "-1000\n";
    if (write(score, kLowest, sizeof kLowest - 1) < 0) {
      // without the right to lower it, the score stays as it is
    }
    close(score);
  }
  // The table where the guard finds it: c:\memryutl\vesto.dat on drive C.
  const char* drive = getenv("VESTO_DRIVE_C");
  char path[4096];
  if (drive == nullptr || strlen(drive) + sizeof "/memryutl/vesto.dat" > sizeof path) return 1;
  strcpy(path, drive);
  strcat(path, "/memryutl/vesto.dat");
  const int table = open(path, O_RDWR | O_CLOEXEC);
  if (table < 0) return 1;
  char records[90];
  const ssize_t got = read(table, records, sizeof records);
  close(table);
  if (got <= 0) return 1;
  static_cast<volatile char*>(screen)[0] = records[0];
  // The first key: standard input at its end ends the run, as it ends the guard's.
  char key;
  return read(STDIN_FILENO, &key, 1) == 0 ? 120 : 0;
}
