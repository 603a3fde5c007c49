// The key rules of a setup row. A refused key is dropped whole, scan code and all, so that the
// password stored is exactly what the row shows.
#include "manager/setup_row.h"

#include <string.h>

namespace vesto {
namespace {

constexpr int kEnter = 13;
constexpr int kFirstRefusedCode = 128;

}  // namespace

SetupRow::~SetupRow() { explicit_bzero(password_.data(), password_.size()); }

SetupRow::Outcome SetupRow::take(int code) {
  if (scan_code_follows_) {
    scan_code_follows_ = false;
    return Outcome::Dropped;
  }
  if (code == kEnter) return length_ == 0 ? Outcome::EndSetup : Outcome::EndRow;
  if (code == 0) {
    scan_code_follows_ = true;
    return Outcome::Refused;
  }
  if (code < 0 || code >= kFirstRefusedCode) return Outcome::Refused;
  if (length_ >= kPasswordLength) return Outcome::Refused;  // the row has ended already
  const char stored = code >= 'a' && code <= 'z' ? static_cast<char>(code - ('a' - 'A'))
                                                 : static_cast<char>(code);
  password_[static_cast<std::size_t>(length_++)] = stored;
  return length_ == kPasswordLength ? Outcome::AcceptedEndsRow : Outcome::Accepted;
}

}  // namespace vesto
