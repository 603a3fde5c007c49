// Setting up the process of either program before it touches the table.
#include "platform/host/process_safety.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <csignal>

namespace vesto {

void makeProcessSafe() {
  // Not dumpable: the kernel writes no core of it and only a privileged process may read its
  // memory through ptrace or /proc. The limit of no core bytes, hard too, keeps the kernel from
  // writing a core file where it is set to dump such processes for root (fs.suid_dumpable 2).
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const rlimit no_core{.rlim_cur = 0, .rlim_max = 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  // SIGXFSZ's default action ends the process mid-write with a record torn; ignored, the write
  // stops at the limit and reports EFBIG to the code that can put the table back.
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace vesto
