// What a key does to the new password of an Add or Modify attempt: letters and digits are taken
// as capitals, Enter completes a started entry or abandons an empty one, every other key is
// refused; and the one answer that says no at the confirmation.
#pragma once

#include <array>

#include "common/table.h"

namespace vesto {

inline constexpr int kEnterKey = 13;

enum class KeyEffect {
  Taken,      // a letter or digit: echoed as typed, stored as its capital
  Completed,  // Enter after at least one character, or any key once eight are taken
  Abandoned,  // Enter as the attempt's first key: the service ends without writing
  Refused,    // any other key, the 0 that announces a key without a character code included
};

// What `key`, a code from getKey, does to an attempt that has taken `taken` characters.
KeyEffect keyEffect(int key, int taken);

// The form a taken key is stored in: a-z become A-Z, digits and capitals stay.
char storedCharacter(int key);

// At " Correct? (Y/N) " every key but N and n confirms.
bool confirms(int key);

// The characters one attempt has taken. A refused key throws them away, as does clear(); the
// buffer is wiped then and when the entry goes, since it holds a password.
class PasswordEntry {
 public:
  PasswordEntry() = default;
  PasswordEntry(const PasswordEntry&) = delete;
  PasswordEntry& operator=(const PasswordEntry&) = delete;
  ~PasswordEntry();

  KeyEffect press(int key);
  // Eight characters taken: the entry is complete without Enter.
  bool full() const { return length_ == kPasswordLength; }
  int length() const { return length_; }
  // The characters taken, followed by zero bytes up to nine.
  const char* text() const { return characters_.data(); }
  void clear();

 private:
  std::array<char, kRecordSize> characters_{};
  int length_ = 0;
};

}  // namespace vesto
