// Fuzzes the guard's copy of the table: any file of any length is loaded from a stream into ten
// records of which byte 9 is a terminator, no byte past the 90th is read, and the search for an
// entry agrees with a plain reading of the rules (records in order, the first empty one ends
// the search, equal byte for byte).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "guard/loaded_table.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// The entry the search is asked about comes first: up to 8 bytes, cut at a NUL.
std::string entryFrom(vesto::fuzz::InputReader& input) {
  const std::size_t length = input.byte() % 9;
  std::string entry;
  for (const std::uint8_t byte : input.take(length)) entry += static_cast<char>(byte);
  return entry.substr(0, entry.find('\0'));
}

bool plainSearch(const std::vector<std::string>& texts, const std::string& entry) {
  for (const std::string& text : texts) {
    if (text.empty()) return false;
    if (text == entry) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesto;
  fuzz::InputReader input(data, size);
  const std::string entry = entryFrom(input);
  const auto file = input.take(size);
  std::vector<char> bytes(file.begin(), file.end());
  bytes.push_back('\0');  // fmemopen needs a buffer of one byte at least
  std::FILE* stream = bytes.size() > 1 ? ::fmemopen(bytes.data(), file.size(), "rb")
                                       : std::fopen("/dev/null", "rb");
  VESTO_FUZZ_CHECK(stream != nullptr);

  PasswordTable table{};
  loadTable(stream, table);
  const long position = std::ftell(stream);
  VESTO_FUZZ_CHECK(position >= 0 && position <= kMaxRecords * kRecordSize);
  std::fclose(stream);

  std::vector<std::string> texts;
  for (std::size_t i = 0; i < kMaxRecords * kRecordSize; ++i) {
    const char held = table[i / kRecordSize][i % kRecordSize];
    const char expected = i % kRecordSize == kRecordSize - 1 ? '\0' : i < file.size() ? static_cast<char>(file[i]) : '\0';
    VESTO_FUZZ_CHECK(held == expected);
  }
  for (const PasswordRecord& record : table) texts.emplace_back(record.data());
  VESTO_FUZZ_CHECK(tableHolds(table, entry.c_str()) == plainSearch(texts, entry));
  // Every record text is itself found unless an empty record stands before it.
  for (std::size_t r = 0; r < texts.size() && !texts[r].empty(); ++r) {
    VESTO_FUZZ_CHECK(tableHolds(table, texts[r].c_str()));
  }

  wipeTable(table);
  for (const PasswordRecord& record : table) {
    for (const char byte : record) VESTO_FUZZ_CHECK(byte == '\0');
  }
  return 0;
}
