// scanf("%ld") on a line-buffered console: lines typed with echo and Backspace editing, blanks
// and line ends skipped, a leading decimal number converted, the rest kept for the next call.
#include "platform/host/console_line.h"

#include <limits>
#include <utility>

namespace vesto {
namespace {

constexpr int kBackspaceCode = 8;
constexpr int kEnterCode = 13;

// The C locale's isspace, without its dependence on the locale and on the sign of char.
bool isBlank(char character) {
  return character == ' ' || character == '\t' || character == '\n' || character == '\v' ||
         character == '\f' || character == '\r';
}

bool isDigit(char character) { return character >= '0' && character <= '9'; }

}  // namespace

ConsoleLineReader::ConsoleLineReader(std::function<int()> get_key,
                                     std::function<void(std::string_view)> echo)
    : get_key_(std::move(get_key)), echo_(std::move(echo)) {}

std::optional<std::int32_t> ConsoleLineReader::readNumber() {
  std::size_t position = 0;
  for (;;) {
    while (position < buffered_.size() && isBlank(buffered_[position])) ++position;
    if (position < buffered_.size()) break;
    buffered_.clear();
    position = 0;
    readLine();
  }
  buffered_.erase(0, position);

  // Every buffered line ends with '\n', so a number never runs past the end of the buffer.
  std::size_t end = 0;
  bool negative = false;
  if (buffered_[end] == '+' || buffered_[end] == '-') {
    negative = buffered_[end] == '-';
    ++end;
  }
  if (end >= buffered_.size() || !isDigit(buffered_[end])) return std::nullopt;

  // The magnitude stops growing just past what int32 holds, so any number of digits is safe.
  constexpr std::int64_t kMagnitudeLimit =
      static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
  std::int64_t magnitude = 0;
  for (; end < buffered_.size() && isDigit(buffered_[end]); ++end) {
    if (magnitude <= kMagnitudeLimit) magnitude = magnitude * 10 + (buffered_[end] - '0');
  }
  buffered_.erase(0, end);

  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (value < std::numeric_limits<std::int32_t>::min()) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(value);
}

void ConsoleLineReader::discard() { buffered_.clear(); }

void ConsoleLineReader::readLine() {
  std::string line;
  for (;;) {
    const int code = get_key_();
    if (code == kEnterCode) break;
    if (code == kBackspaceCode) {
      if (!line.empty()) {
        line.pop_back();
        echo_("\b \b");
      }
    } else if (code == 0) {
      get_key_();  // the scan code of a key without a character: no part of a line
    } else if (code >= 32 && code <= 255) {
      if (line.size() < kLineCapacity) {
        line.push_back(static_cast<char>(code));
        echo_(std::string_view(&line.back(), 1));
      } else {
        echo_("\a");  // the line is full
      }
    }
    // Other control codes (Tab, Escape, ...) type nothing into a line.
  }
  line.push_back('\n');
  echo_("\r\n");
  buffered_ += line;
}

}  // namespace vesto
