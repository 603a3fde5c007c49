// Console number input as scanf("%ld") does it: a buffered line, typed with echo and edited with
// Backspace, from which a leading decimal number is converted; what is not converted stays
// buffered for the next call until discarded.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vesto {

class ConsoleLineReader {
 public:
  static constexpr std::size_t kLineCapacity = 127;  // characters a typed line holds

  // `get_key` is getKey (0 then a scan code for keys without a character); `echo` writes to the
  // console.
  ConsoleLineReader(std::function<int()> get_key, std::function<void(std::string_view)> echo);

  std::optional<std::int32_t> readNumber();
  void discard();

 private:
  void readLine();  // appends one typed line, with its "\n", to the buffer

  std::function<int()> get_key_;
  std::function<void(std::string_view)> echo_;
  std::string buffered_;  // typed, not yet converted
};

}  // namespace vesto
