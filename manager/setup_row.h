// One row of the first-time setup as a pure rule: what each key code does to the row's password,
// so that the screen code only draws, echoes and rings as told.
#pragma once

#include <array>

#include "common/table.h"

namespace vesto {

class SetupRow {
 public:
  enum class Outcome {
    EndSetup,         // Enter before any character: the whole setup ends
    EndRow,           // Enter after a character: the password is complete
    Accepted,         // stored; echo the key as typed
    AcceptedEndsRow,  // the eighth character: stored, echo it, and the row is complete
    Refused,          // a code 0 or 128 and above: ring the bell, nothing is stored or shown
    Dropped,          // the scan code that follows a refused 0: ignored without a sound
  };

  SetupRow() = default;
  ~SetupRow();
  SetupRow(const SetupRow&) = delete;
  SetupRow& operator=(const SetupRow&) = delete;

  Outcome take(int code);

  // The password so far: capitals for a-z, terminated, at most 8 characters.
  const char* password() const { return password_.data(); }
  int length() const { return length_; }

 private:
  std::array<char, kPasswordLength + 1> password_{};
  int length_ = 0;
  bool scan_code_follows_ = false;
};

}  // namespace vesto
