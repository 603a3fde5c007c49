// Table compaction: the table rewritten without its free slots through the temporary table file,
// which replaces the table in one rename once its bytes are on the disk, so that at every moment
// either the old table or the new one exists whole.
#include <string.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "common/screen.h"
#include "common/table.h"
#include "manager/service_support.h"
#include "manager/services.h"
#include "manager/table_rules.h"

namespace vesto {
namespace {

constexpr const char* kTableOnDriveC = "c:vesto.dat";
constexpr const char* kTemporaryOnDriveC = "c:tempvest.dat";

// The records kept, in file order; wiped whatever way the compaction ends.
struct KeptRecords {
  std::array<std::array<char, kRecordSize>, kMaxRecords> texts{};
  int count = 0;
  KeptRecords() = default;
  KeptRecords(const KeptRecords&) = delete;
  KeptRecords& operator=(const KeptRecords&) = delete;
  ~KeptRecords() { wipe(); }
  void wipe() { explicit_bzero(texts.data(), sizeof texts); }
};

// The open streams of one compaction, and the way out when a step fails: the temporary file is
// removed, so the table is left exactly as it was, and the failure is reported with errno's text.
class Compaction {
 public:
  Compaction() = default;
  Compaction(const Compaction&) = delete;
  Compaction& operator=(const Compaction&) = delete;

  std::FILE* table = nullptr;
  std::FILE* temporary = nullptr;

  [[noreturn]] void fail(KeptRecords& kept) {
    const int error = errno;
    kept.wipe();
    if (temporary != nullptr) std::fclose(temporary);
    if (table != nullptr) std::fclose(table);
    removeFile(kTemporaryOnDriveC);
    errno = error;
    reportAndEnd(kNotCompactedText, kExitCompactionFailed);
  }
};

enum class ReadResult { Read, TooMany };

// Reads every record from the start of the table and keeps those that hold a password. A table
// of more than ten such records cannot be compacted into the ten slots without losing one.
ReadResult readKeptRecords(std::FILE* table, KeptRecords& kept) {
  for (;;) {
    std::array<char, kRecordSize> record{};
    const std::size_t got = std::fread(record.data(), 1, record.size(), table);
    if (got == 0) break;
    const std::span<const char> read(record.data(), got);
    if (recordFate(read) == RecordFate::Keep) {
      if (kept.count == kMaxRecords) {
        explicit_bzero(record.data(), record.size());
        return ReadResult::TooMany;
      }
      kept.texts[static_cast<std::size_t>(kept.count)] = keptText(read);
      ++kept.count;
    }
    explicit_bzero(record.data(), record.size());
    if (got < record.size()) break;
  }
  return ReadResult::Read;
}

}  // namespace

int compactTable() {
  KeptRecords kept;
  Compaction compaction;
  compaction.table = openFile(kTableName, "rb+");
  if (compaction.table == nullptr) reportAndEnd(kOpenBombedText, kExitTableNotOpened);

  // A temporary file left by an interrupted run would stand before the kept records.
  if (removeFile(kTemporaryOnDriveC) != 0 && errno != ENOENT) {
    reportAndEnd(kOpenBombedText, kExitTableNotOpened);
  }
  // Made new, owner-only: a file or a link that another user of the folder put in its place
  // since the removal is refused, never written through, and the table stays as it is.
  compaction.temporary = openFile(kTemporaryTableName, "ab+x");
  if (compaction.temporary == nullptr) reportAndEnd(kOpenBombedText, kExitTableNotOpened);

  const ReadResult read = readKeptRecords(compaction.table, kept);
  if (std::ferror(compaction.table)) compaction.fail(kept);
  if (read == ReadResult::TooMany) {
    // The table is left as it is, free slots and all; the list shows them as free.
    std::fclose(compaction.temporary);
    std::fclose(compaction.table);
    removeFile(kTemporaryOnDriveC);
    return 0;
  }

  for (int i = 0; i < kept.count; ++i) {
    const char* text = kept.texts[static_cast<std::size_t>(i)].data();
    if (writeRecord(compaction.temporary, text) != kRecordSize) compaction.fail(kept);
  }
  kept.wipe();
  if (syncFile(compaction.temporary) != 0) compaction.fail(kept);
  const int temporary_closed = std::fclose(compaction.temporary);
  compaction.temporary = nullptr;
  if (temporary_closed != 0) compaction.fail(kept);
  const int table_closed = std::fclose(compaction.table);
  compaction.table = nullptr;
  if (table_closed != 0) compaction.fail(kept);
  if (renameFile(kTemporaryOnDriveC, kTableOnDriveC) != 0) compaction.fail(kept);
  return 0;
}

}  // namespace vesto
