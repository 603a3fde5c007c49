// A list of passwords as a configuration tool hands it over, one a line, judged by the manager's
// own rule for a typed password (letters and digits, one to eight, letters stored as capitals):
// either every line becomes a record of the new table, or the list is refused with a reason that
// names the line and never the password.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <variant>

#include "common/table.h"

namespace vesto {

// Longer than any list of ten passwords, even with CRLF line ends and spaces to spare: what
// goes beyond it is refused, not read.
inline constexpr std::size_t kMaxListBytes = 4096;

// The passwords of an accepted list in line order, each a terminated text of 1 to 8 characters;
// wiped when the list goes.
class PasswordList {
 public:
  PasswordList() = default;
  PasswordList(PasswordList&& other) noexcept;
  PasswordList& operator=(PasswordList&&) = delete;
  PasswordList(const PasswordList&) = delete;
  PasswordList& operator=(const PasswordList&) = delete;
  ~PasswordList();

  int count() const { return count_; }
  const char* password(int index) const {
    return passwords_[static_cast<std::size_t>(index)].data();
  }
  void add(const PasswordRecord& password);
  void wipe();

 private:
  std::array<PasswordRecord, kMaxRecords> passwords_{};
  int count_ = 0;
};

// Why a list was refused, in words fit for a message: "line 3 is empty".
struct ListRefusal {
  std::string reason;
};

// Lines end with "\n" or "\r\n"; the last may have no end. No line may be empty, and the list
// must hold one to ten passwords, no two of them the same once letters are capitals.
std::variant<PasswordList, ListRefusal> readPasswordList(std::string_view text);

}  // namespace vesto
