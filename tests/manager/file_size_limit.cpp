// Runs a program under a file size limit, as prlimit --fsize does, for tests of writes that stop
// short as on a full disk: file_size_limit BYTES PROGRAM [ARGUMENTS...]. SIGXFSZ keeps its default
// action, as a user's shell leaves it, so a write past the limit ends the program unless the
// program itself has made such writes fail with EFBIG.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: file_size_limit BYTES PROGRAM [ARGUMENTS...]\n");
    return 64;
  }
  char* end = nullptr;
  const unsigned long long bytes = std::strtoull(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0') {
    std::fprintf(stderr, "file_size_limit: not a number of bytes: %s\n", argv[1]);
    return 64;
  }
  const rlimit limit{.rlim_cur = bytes, .rlim_max = bytes};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
    std::perror("file_size_limit: setrlimit");
    return 71;
  }
  std::signal(SIGXFSZ, SIG_DFL);
  ::execv(argv[2], argv + 2);
  std::perror("file_size_limit: execv");
  return 127;
}
