// Setting up the process of either program before it touches the table.
#include "platform/host/process_safety.h"

#include <csignal>

namespace vesto {

void makeProcessSafe() {
  // SIGXFSZ's default action ends the process mid-write with a record torn; ignored, the write
  // stops at the limit and reports EFBIG to the code that can put the table back.
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace vesto
