// Taking a failed record write back.
#include "manager/table_undo.h"

#include <string.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "common/screen.h"
#include "manager/service_support.h"

namespace vesto {

TableUndo::~TableUndo() { explicit_bzero(bytes_.data(), bytes_.size()); }

void TableUndo::keepLength(long length) {
  length_ = length;
  offset_ = length;
  kept_ = 0;
}

bool TableUndo::keepRecordAt(std::FILE* table, long length, long offset) {
  length_ = length;
  offset_ = offset;
  kept_ = static_cast<std::size_t>(std::clamp<long>(length - offset, 0, kRecordSize));
  if (std::fseek(table, offset, SEEK_SET) != 0) return false;
  errno = 0;
  if (kept_ > 0 && std::fread(bytes_.data(), 1, kept_, table) != kept_) {
    if (errno == 0) errno = EIO;  // the file shrank under us
    return false;
  }
  // Reading and writing an update stream take a positioning between them.
  return std::fseek(table, offset, SEEK_SET) == 0;
}

void TableUndo::takeBack(std::FILE* table) {
  const int error = errno;
  static_cast<void>(restoreFile(table, length_, offset_, std::span<const char>(bytes_.data(), kept_)));
  // The program ends after this without unwinding, so the destructor would come too late.
  explicit_bzero(bytes_.data(), bytes_.size());
  errno = error;
}

void endAfterFailedWrite(TableUndo& undo, std::FILE* table, const char* message, int exit_code) {
  undo.takeBack(table);
  if (message == nullptr) endProgram(exit_code);
  reportAndEnd(message, exit_code);
}

}  // namespace vesto
