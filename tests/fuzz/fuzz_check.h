// What the fuzz targets share: a check that stops the run with the broken rule's text, so that
// libFuzzer keeps the input that broke it, and a reader that takes values off the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace vesto::fuzz {

[[noreturn]] inline void broken(const char* rule, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: rule broken: %s\n", file, line, rule);
  std::abort();
}

#define VESTO_FUZZ_CHECK(rule) \
  ((rule) ? static_cast<void>(0) : ::vesto::fuzz::broken(#rule, __FILE__, __LINE__))

// Takes bytes off the front of the input; past its end every value is 0.
class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

  bool empty() const { return at_ >= bytes_.size(); }
  std::uint8_t byte() { return empty() ? 0 : bytes_[at_++]; }
  std::int32_t int32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | byte();
    return static_cast<std::int32_t>(value);
  }
  // The rest of the input, at most `count` bytes.
  std::span<const std::uint8_t> take(std::size_t count) {
    const std::size_t taken = std::min(count, bytes_.size() - std::min(at_, bytes_.size()));
    const auto part = bytes_.subspan(std::min(at_, bytes_.size()), taken);
    at_ += taken;
    return part;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace vesto::fuzz
