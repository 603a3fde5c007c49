// The guard's entry buffer and what each key does to it while a password is typed: the rules of
// one entry, kept apart from the screen so that the login only lights the cells they name.
#pragma once

#include <array>

namespace vesto {

inline constexpr int kEntryPositions = 8;
// Positions 0-7 hold the typed codes, byte 8 the terminator; the entry text is what stands
// before the first NUL.
using EntryBuffer = std::array<char, kEntryPositions + 1>;

// All nine bytes spaces, as the guard starts.
EntryBuffer freshEntryBuffer();

// One entry from its first key to its end, over a buffer that keeps whatever earlier entries
// left in it.
class EntryInProgress {
 public:
  explicit EntryInProgress(EntryBuffer& buffer) : buffer_(buffer) {}

  // Stores the key's code at the next position and applies the rules: Enter fills the rest with
  // spaces and ends; a letter or digit lights its cell and the eighth ends; any other code (also
  // the 0 of a key without a character code) ends the entry and stays stored. Returns the entry
  // cell (1-8) the key lights, or 0. Keys after the end change nothing.
  int take(int code);
  bool ended() const { return ended_; }

 private:
  EntryBuffer& buffer_;
  int position_ = 0;
  bool ended_ = false;
};

// Terminates the entry text at byte 8, as every comparison needs.
void terminateEntry(EntryBuffer& buffer);
// Wipes the entry text after a comparison: every byte before the first NUL becomes NUL, the bytes
// behind it stay. Only the bytes before the first NUL were typed in this or an earlier entry.
void clearEntryText(EntryBuffer& buffer);
// All nine bytes NUL, before the guard ends.
void wipeEntry(EntryBuffer& buffer);

}  // namespace vesto
