// A pseudo-terminal of a test's own, for code that takes a terminal as its keyboard: the test's
// process never hands the terminal it was started from (ctest's, a person's) to the code under
// test, which would change its settings under whoever else shares it.
#pragma once

namespace vesto::testing {

// A fresh pty pair, both ends closed at the end of its scope.
class OwnTerminal {
 public:
  OwnTerminal();
  ~OwnTerminal();
  OwnTerminal(const OwnTerminal&) = delete;
  OwnTerminal& operator=(const OwnTerminal&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// Puts a pty of this process's own on standard input, for the rest of the process, in place of
// whatever terminal the process was started from.
void standardInputOnOwnTerminal();

}  // namespace vesto::testing
