// The way back from a record write that fails part-way: the table's length and the bytes the
// record is to cover are kept before it is written and put back when the write or its flush
// fails, so that a failed write leaves the table as it was before, whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>

#include "common/table.h"

namespace vesto {

class TableUndo {
 public:
  TableUndo() = default;
  ~TableUndo();  // the kept bytes may hold a password
  TableUndo(const TableUndo&) = delete;
  TableUndo& operator=(const TableUndo&) = delete;

  // A record written at the end of a table of `length` bytes (Add, the setup's rows): the file
  // only has to be cut back.
  void keepLength(long length);
  // A record written at `offset` of a table of `length` bytes open for update (Modify, Delete):
  // positions the stream there, keeps the bytes the record is to cover and positions it there
  // again for the write. False, with errno, when positioning or reading fails.
  bool keepRecordAt(std::FILE* table, long length, long offset);

  // Drops what the stream holds unwritten, cuts the file to the kept length and writes the kept
  // bytes back. Best effort, since the program ends after it; errno is left as it was, and the
  // stream is fit only to be closed.
  void takeBack(std::FILE* table);

 private:
  long length_ = 0;
  long offset_ = 0;
  std::array<char, kRecordSize> bytes_{};
  std::size_t kept_ = 0;
};

// Ends the program after a failed write, flush or close of `table`: the table is taken back
// first, then `message` (unless null) is reported in the perror form with the failure's error.
[[noreturn]] void endAfterFailedWrite(TableUndo& undo, std::FILE* table, const char* message,
                                      int exit_code);

}  // namespace vesto
