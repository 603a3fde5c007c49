// The key rules of one password entry at the guard.
#include "guard/entry.h"

#include <string.h>

#include <cstring>

namespace vesto {
namespace {

constexpr int kEnter = 13;

// ASCII only: codes 128-255 are neither letters nor digits, whatever the locale says.
bool isLetterOrDigit(int code) {
  return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') ||
         (code >= '0' && code <= '9');
}

}  // namespace

EntryBuffer freshEntryBuffer() {
  EntryBuffer buffer;
  buffer.fill(' ');
  return buffer;
}

int EntryInProgress::take(int code) {
  if (ended_ || position_ >= kEntryPositions) {
    ended_ = true;
    return 0;
  }
  const auto index = static_cast<std::size_t>(position_);
  buffer_[index] = static_cast<char>(static_cast<unsigned char>(code));
  if (code == kEnter) {
    // Filled out with spaces to eight characters, the entry reads as a stored record does.
    for (std::size_t rest = index; rest < kEntryPositions; ++rest) buffer_[rest] = ' ';
    buffer_[kEntryPositions] = '\0';
    ended_ = true;
    return 0;
  }
  if (!isLetterOrDigit(code)) {
    ended_ = true;
    return 0;
  }
  ++position_;
  ended_ = position_ == kEntryPositions;
  return position_;
}

void terminateEntry(EntryBuffer& buffer) { buffer[kEntryPositions] = '\0'; }

void clearEntryText(EntryBuffer& buffer) {
  // explicit_bzero so that the wipe of the typed characters cannot be optimised away.
  ::explicit_bzero(buffer.data(), ::strnlen(buffer.data(), buffer.size()));
}

void wipeEntry(EntryBuffer& buffer) { ::explicit_bzero(buffer.data(), buffer.size()); }

}  // namespace vesto
