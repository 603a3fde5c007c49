// Fuzzes the guard's entry rules: any buffer an earlier entry may have left, then any stream of
// key codes. Letters and digits light cells 1, 2, 3 ... in turn, an entry ends after at most
// eight keys, Enter fills the rest with spaces, any other code ends it and stays stored, keys
// after the end change nothing, and the wipe between attempts clears exactly the entry text.
#include <algorithm>
#include <cstring>

#include "guard/entry.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool isLetterOrDigit(int code) {
  return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') ||
         (code >= '0' && code <= '9');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesto;
  fuzz::InputReader input(data, size);
  EntryBuffer buffer = freshEntryBuffer();
  // An earlier attempt leaves its text wiped to NULs and whatever stood behind it.
  if (input.byte() % 2 == 1) {
    for (char& byte : buffer) byte = static_cast<char>(input.byte());
    clearEntryText(buffer);
  }

  for (int attempt = 0; attempt < 3 && !input.empty(); ++attempt) {
    const EntryBuffer before = buffer;
    EntryInProgress entry(buffer);
    int position = 0;
    int keys = 0;
    while (!entry.ended() && !input.empty()) {
      const int code = input.byte();
      ++keys;
      const int cell = entry.take(code);
      const auto at = static_cast<std::size_t>(position);
      VESTO_FUZZ_CHECK(buffer[at] == static_cast<char>(code) || code == 13);
      if (isLetterOrDigit(code)) {
        VESTO_FUZZ_CHECK(cell == position + 1);
        ++position;
        VESTO_FUZZ_CHECK(entry.ended() == (position == kEntryPositions));
      } else {
        VESTO_FUZZ_CHECK(cell == 0);
        VESTO_FUZZ_CHECK(entry.ended());
        if (code == 13) {
          for (std::size_t rest = at; rest < kEntryPositions; ++rest) VESTO_FUZZ_CHECK(buffer[rest] == ' ');
          VESTO_FUZZ_CHECK(buffer[kEntryPositions] == '\0');
        } else {
          // Positions behind the ending code keep what they held.
          for (std::size_t rest = at + 1; rest <= kEntryPositions; ++rest) VESTO_FUZZ_CHECK(buffer[rest] == before[rest]);
        }
      }
      VESTO_FUZZ_CHECK(keys <= kEntryPositions);
    }
    if (entry.ended()) {
      const EntryBuffer ended = buffer;
      VESTO_FUZZ_CHECK(entry.take(input.byte()) == 0);
      VESTO_FUZZ_CHECK(buffer == ended);
    }

    terminateEntry(buffer);
    VESTO_FUZZ_CHECK(::strnlen(buffer.data(), buffer.size()) <= kEntryPositions);
    const EntryBuffer compared = buffer;
    clearEntryText(buffer);
    const std::size_t text_length = ::strnlen(compared.data(), compared.size());
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      VESTO_FUZZ_CHECK(buffer[i] == (i < text_length ? '\0' : compared[i]));
    }
  }
  wipeEntry(buffer);
  VESTO_FUZZ_CHECK(std::all_of(buffer.begin(), buffer.end(), [](char c) { return c == '\0'; }));
  return 0;
}
