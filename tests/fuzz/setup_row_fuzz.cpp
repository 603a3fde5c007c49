// Fuzzes a row of the first-time setup: for any stream of key codes the stored password is at
// most eight characters, holds no NUL, no Enter, no small letter and no code of 128 and above;
// Enter ends the setup only as a row's first key; the scan code behind a refused 0 is dropped.
#include <cstring>

#include "manager/setup_row.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesto;
  fuzz::InputReader input(data, size);
  while (!input.empty()) {
    SetupRow row;
    bool follows_refused_zero = false;
    bool row_over = false;
    while (!row_over && !input.empty()) {
      const int code = input.byte() == 255 ? static_cast<int>(input.int32()) : input.byte();
      const int before = row.length();
      const SetupRow::Outcome outcome = row.take(code);
      switch (outcome) {
        case SetupRow::Outcome::Dropped:
          VESTO_FUZZ_CHECK(follows_refused_zero);
          break;
        case SetupRow::Outcome::EndSetup:
          VESTO_FUZZ_CHECK(!follows_refused_zero && code == 13 && before == 0);
          row_over = true;
          break;
        case SetupRow::Outcome::EndRow:
          VESTO_FUZZ_CHECK(!follows_refused_zero && code == 13 && before > 0);
          row_over = true;
          break;
        case SetupRow::Outcome::Accepted:
        case SetupRow::Outcome::AcceptedEndsRow:
          VESTO_FUZZ_CHECK(!follows_refused_zero && code >= 1 && code <= 127 && code != 13);
          VESTO_FUZZ_CHECK(row.length() == before + 1);
          VESTO_FUZZ_CHECK((outcome == SetupRow::Outcome::AcceptedEndsRow) ==
                           (row.length() == kPasswordLength));
          row_over = outcome == SetupRow::Outcome::AcceptedEndsRow;
          break;
        case SetupRow::Outcome::Refused:
          VESTO_FUZZ_CHECK(!follows_refused_zero && (code <= 0 || code >= 128));
          break;
      }
      follows_refused_zero = outcome == SetupRow::Outcome::Refused && code == 0;
      if (outcome != SetupRow::Outcome::Accepted && outcome != SetupRow::Outcome::AcceptedEndsRow) {
        VESTO_FUZZ_CHECK(row.length() == before);
      }
      const char* password = row.password();
      VESTO_FUZZ_CHECK(::strnlen(password, kPasswordLength + 1) == static_cast<std::size_t>(row.length()));
      for (int i = 0; i < row.length(); ++i) {
        const auto c = static_cast<unsigned char>(password[i]);
        VESTO_FUZZ_CHECK(c >= 1 && c <= 127 && c != 13 && !(c >= 'a' && c <= 'z'));
      }
    }
  }
  return 0;
}
