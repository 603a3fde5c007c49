// The key rules of a password entry attempt, kept apart from the screens that draw it so that the
// whole table of keys can be tested alone.
#include "manager/password_entry.h"

#include <string.h>

namespace vesto {
namespace {

// Plain ASCII ranges: codes of 128 and above (and the C library's locale) play no part.
bool isLetterOrDigit(int key) {
  return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9');
}

}  // namespace

KeyEffect keyEffect(int key, int taken) {
  if (taken >= kPasswordLength) return KeyEffect::Completed;
  if (key == kEnterKey) return taken == 0 ? KeyEffect::Abandoned : KeyEffect::Completed;
  return isLetterOrDigit(key) ? KeyEffect::Taken : KeyEffect::Refused;
}

char storedCharacter(int key) {
  const int stored = key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
  return static_cast<char>(stored);
}

bool confirms(int key) { return key != 'N' && key != 'n'; }

PasswordEntry::~PasswordEntry() { clear(); }

KeyEffect PasswordEntry::press(int key) {
  const KeyEffect effect = keyEffect(key, length_);
  if (effect == KeyEffect::Taken) {
    characters_[static_cast<std::size_t>(length_)] = storedCharacter(key);
    ++length_;
  } else if (effect == KeyEffect::Refused) {
    clear();
  }
  return effect;
}

void PasswordEntry::clear() {
  explicit_bzero(characters_.data(), characters_.size());
  length_ = 0;
}

}  // namespace vesto
