// The guard's rules as a person reads them: ten 9-byte records of which only the first 8 bytes
// count, three entries of up to eight keys, letters and digits lighting cells, Enter padding with
// spaces, any other code ending the entry, and keys without a character giving 0 and then their
// scan code. Kept deliberately plain and separate from the guard's code.
#include "tests/reliability/guard_model.h"

#include <array>
#include <cstring>
#include <optional>

namespace vesto::model {
namespace {

// The headless keyboard: one byte a key, 0x00 S a key without a character, 0x03 the interrupt
// key (never a key), and getKey's two codes.
class KeyStream {
 public:
  explicit KeyStream(const std::string& bytes) : bytes_(bytes) {}

  std::optional<unsigned char> getKey() {
    if (second_code_ >= 0) {
      const auto code = static_cast<unsigned char>(second_code_);
      second_code_ = kNoSecondCode;
      return code;
    }
    for (;;) {
      if (next_ >= bytes_.size()) return std::nullopt;
      const auto byte = static_cast<unsigned char>(bytes_[next_++]);
      if (byte == 0x03) continue;  // refused by the guard, and no key
      if (byte != 0x00) return byte;
      if (next_ >= bytes_.size()) return std::nullopt;
      second_code_ = static_cast<unsigned char>(bytes_[next_++]);
      return 0;
    }
  }

 private:
  const std::string& bytes_;
  std::size_t next_ = 0;
  static constexpr int kNoSecondCode = -1;
  int second_code_ = kNoSecondCode;  // the scan code that follows a 0, still to be read
};

bool isLetterOrDigit(unsigned char code) {
  return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') ||
         (code >= '0' && code <= '9');
}

// The text of a buffer: its bytes before the first zero byte.
std::string textOf(const unsigned char* bytes, std::size_t size) {
  std::size_t length = 0;
  while (length < size && bytes[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace

GuardOutcome predictGuard(const std::string& table, const std::string& keys) {
  std::array<std::array<unsigned char, 9>, 10> records{};
  for (std::size_t i = 0; i < table.size() && i < 90; ++i) {
    records[i / 9][i % 9] = static_cast<unsigned char>(table[i]);
  }
  for (auto& record : records) record[8] = 0;

  std::array<unsigned char, 9> entry;
  entry.fill(' ');
  KeyStream stream(keys);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    for (int position = 0; position < 8; ++position) {
      const auto code = stream.getKey();
      if (!code) return GuardOutcome::InputExhausted;
      entry[static_cast<std::size_t>(position)] = *code;
      if (*code == 13) {
        for (int rest = position; rest < 8; ++rest) entry[static_cast<std::size_t>(rest)] = ' ';
        break;
      }
      if (!isLetterOrDigit(*code)) break;
    }
    entry[8] = 0;
    const std::string typed = textOf(entry.data(), entry.size());
    for (const auto& record : records) {
      const std::string stored = textOf(record.data(), record.size());
      if (stored.empty()) break;
      if (stored == typed) return GuardOutcome::LetIn;
    }
    for (auto& byte : entry) {
      if (byte == 0) break;
      byte = 0;
    }
  }
  return GuardOutcome::Restart;
}

const char* describe(GuardOutcome outcome) {
  switch (outcome) {
    case GuardOutcome::LetIn: return "let in (exit 0)";
    case GuardOutcome::Restart: return "restart (exit 19)";
    case GuardOutcome::InputExhausted: return "input exhausted (exit 120)";
  }
  return "?";
}

}  // namespace vesto::model
