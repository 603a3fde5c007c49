// The new table written beside the old one and renamed over it, as the manager's compaction
// replaces the table.
#include "provision/table_replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/table.h"
#include "platform/host/file_access.h"

namespace vesto {
namespace {

std::string failure(const char* doing, const std::filesystem::path& path, int error) {
  return std::string(doing) + " " + path.string() + ": " + std::strerror(error);
}

// The rename reaches the disk with the folder's own entries.
int syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int synced = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

}  // namespace

std::string replaceTable(const std::filesystem::path& folder, const PasswordList& list) {
  const std::filesystem::path table = folder / kTableName;
  const std::filesystem::path temporary = folder / kTemporaryTableName;
  // One left by an interrupted run would be refused by the exclusive open below.
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) {
    return failure("removing", temporary, errno);
  }
  // Made new and owner-only: a file or a link put under the name since is refused, never
  // written through.
  std::FILE* stream = openStream(temporary, "wbx");
  if (stream == nullptr) return failure("creating", temporary, errno);
  // Unbuffered: each record goes straight to the file, and no copy of it stays in a buffer.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  bool written = true;
  for (int i = 0; i < list.count() && written; ++i) {
    written = writeRecord(stream, list.password(i)) == kRecordSize;
  }
  if (!written || syncStream(stream) != 0) {
    const int error = errno != 0 ? errno : EIO;
    std::fclose(stream);
    ::unlink(temporary.c_str());
    return failure("writing", temporary, error);
  }
  if (std::fclose(stream) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return failure("closing", temporary, error);
  }
  if (std::rename(temporary.c_str(), table.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return failure("renaming to", table, error);
  }
  if (syncFolder(folder) != 0) return failure("syncing", folder, errno);
  return {};
}

}  // namespace vesto
