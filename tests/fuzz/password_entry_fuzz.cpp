// Fuzzes the manager's password entry (Add and Modify): for any stream of key codes the entry
// holds at most eight characters, each a capital or a digit, followed by NULs; a refused key
// throws them away; Enter abandons only an empty attempt; and only N or n says no.
#include <cstring>

#include "manager/password_entry.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesto;
  fuzz::InputReader input(data, size);
  PasswordEntry entry;
  while (!input.empty()) {
    // Codes as getKey gives them, and now and then one outside that range.
    const int key = input.byte() == 255 ? static_cast<int>(input.int32()) : input.byte();
    const int before = entry.length();
    const KeyEffect predicted = keyEffect(key, before);
    const KeyEffect effect = entry.press(key);
    VESTO_FUZZ_CHECK(effect == predicted);
    switch (effect) {
      case KeyEffect::Taken:
        VESTO_FUZZ_CHECK((key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') ||
                         (key >= '0' && key <= '9'));
        VESTO_FUZZ_CHECK(entry.length() == before + 1);
        VESTO_FUZZ_CHECK(entry.text()[before] == storedCharacter(key));
        break;
      case KeyEffect::Completed:
        VESTO_FUZZ_CHECK(before == kPasswordLength || (key == kEnterKey && before > 0));
        VESTO_FUZZ_CHECK(entry.length() == before);
        break;
      case KeyEffect::Abandoned:
        VESTO_FUZZ_CHECK(key == kEnterKey && before == 0);
        break;
      case KeyEffect::Refused:
        VESTO_FUZZ_CHECK(entry.length() == 0);
        break;
    }
    VESTO_FUZZ_CHECK(entry.length() >= 0 && entry.length() <= kPasswordLength);
    VESTO_FUZZ_CHECK(entry.full() == (entry.length() == kPasswordLength));
    for (int i = 0; i < kRecordSize; ++i) {
      const char c = entry.text()[i];
      if (i < entry.length()) {
        VESTO_FUZZ_CHECK((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
      } else {
        VESTO_FUZZ_CHECK(c == '\0');
      }
    }
    VESTO_FUZZ_CHECK(confirms(key) == (key != 'N' && key != 'n'));
    if (effect == KeyEffect::Completed || effect == KeyEffect::Abandoned) entry.clear();
  }
  return 0;
}
