// A reference of the guard's entry and comparison rules, written from what the guard must do and
// nothing of how it does it: for a table file and a stream of headless key bytes it predicts how
// the run ends.
#pragma once

#include <string>

namespace vesto::model {

enum class GuardOutcome { LetIn, Restart, InputExhausted };

// `table` is the whole file as it lies in drive C; `keys` the bytes of standard input.
GuardOutcome predictGuard(const std::string& table, const std::string& keys);

const char* describe(GuardOutcome outcome);

}  // namespace vesto::model
