// Judging a list of passwords line by line with the manager's rule for a typed password.
#include "provision/password_list.h"

#include <string.h>

#include <cstring>

#include "manager/password_entry.h"

namespace vesto {

// The bytes are held in the object itself, so a move has to copy them; wiping the source leaves
// the passwords in the new list alone.
PasswordList::PasswordList(PasswordList&& other) noexcept
    : passwords_(other.passwords_), count_(other.count_) {
  other.wipe();
}

PasswordList::~PasswordList() { wipe(); }

// There is no bounds check here: the caller must make sure that count() is below kMaxRecords, as
// readPasswordList does.
void PasswordList::add(const PasswordRecord& password) {
  passwords_[static_cast<std::size_t>(count_)] = password;
  ++count_;
}

void PasswordList::wipe() {
  // Unlike memset, explicit_bzero is not optimised away when the object is about to die.
  explicit_bzero(passwords_.data(), sizeof passwords_);
  count_ = 0;
}

namespace {

std::string lineRefusal(int line, const char* what) {
  return "line " + std::to_string(line) + " " + what;
}

// One line typed into the manager's entry, key by key, then Enter: what a person at Add or
// Modify would have stored, terminated; or why the line is refused.
std::variant<PasswordRecord, std::string> judgeLine(std::string_view line, int number) {
  if (line.empty()) return lineRefusal(number, "is empty");
  if (line.size() > static_cast<std::size_t>(kPasswordLength)) {
    return lineRefusal(number, "is longer than eight characters");
  }
  PasswordEntry entry;
  for (const char c : line) {
    if (entry.press(static_cast<unsigned char>(c)) != KeyEffect::Taken) {
      return lineRefusal(number, "holds a character other than a letter or a digit");
    }
  }
  // Zeroed first, so that the bytes after the copied text terminate it.
  PasswordRecord password{};
  std::memcpy(password.data(), entry.text(), static_cast<std::size_t>(entry.length()));
  return password;
}

}  // namespace

std::variant<PasswordList, ListRefusal> readPasswordList(std::string_view text) {
  if (text.size() > kMaxListBytes) {
    return ListRefusal{"the list is longer than " + std::to_string(kMaxListBytes) +
                       " bytes, more than ten passwords take"};
  }
  PasswordList list;
  int number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    auto judged = judgeLine(line, number);
    if (auto* refusal = std::get_if<std::string>(&judged)) return ListRefusal{std::move(*refusal)};
    PasswordRecord& password = std::get<PasswordRecord>(judged);
    if (list.count() == kMaxRecords) {
      explicit_bzero(password.data(), password.size());
      return ListRefusal{"the list holds more than ten passwords, all the table has room for"};
    }
    for (int earlier = 0; earlier < list.count(); ++earlier) {
      if (std::strcmp(list.password(earlier), password.data()) == 0) {
        explicit_bzero(password.data(), password.size());
        return ListRefusal{lineRefusal(number, "repeats line ") + std::to_string(earlier + 1) +
                           " (letters count as capitals)"};
      }
    }
    list.add(password);
    // `password` refers into `judged`, so this clears the loop's copy once the list has its own.
    explicit_bzero(password.data(), password.size());
  }
  if (list.count() == 0) return ListRefusal{"the list holds no password"};
  return list;
}

}  // namespace vesto
