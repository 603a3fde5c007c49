// A library preloaded into a program under test to make chosen file calls fail, and to log the
// calls it sees. VESTO_FAULT is "CALL:NAME[:KIND[:NTH]]": CALL on a file whose path is NAME or
// ends in "/NAME" fails as KIND says, every time or only the NTH time (counting from 1).
//   EIO, ENOSPC, EFBIG, EINTR: the call fails with that error (EIO when left out);
//   SHORT: a write stops half-way: fprintf puts half its bytes in the stream and returns their
//          count; fflush has the kernel write half of what the stream holds (a file size limit
//          cuts the write short) and fails with ENOSPC;
//   STOP:  the process stops itself (SIGSTOP) just before the call, for a test to kill it there.
// CALL is open (also open64 and the create mode of fopen's "w" and "a"), fstat, fread, fseek,
// fprintf, fflush (only when the stream holds bytes to write, as a failing disk would), fsync,
// ftruncate, fclose, remove, or rename (judged by the name it renames from). A failing fflush
// drops the bytes it could not write and sets the stream's error flag, as the C library does
// after a failed write; a failing fclose closes the file all the same.
// VESTO_FAULT_LOG=PATH with VESTO_FAULT_WATCH=NAME[,NAME...]: each of those calls on a watched
// file appends "CALL NAME" to PATH, followed by " struck" when the fault was injected there.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

enum class Kind { Error, Short, Stop };

struct Fault {
  std::string call;
  std::string name;
  Kind kind = Kind::Error;
  int error = EIO;
  long nth = 0;  // 0: every call
};

struct Settings {
  Fault fault;
  std::string log_path;
  std::vector<std::string> watched;
};

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

Fault parseFault(const char* text) {
  Fault result;
  if (text == nullptr) return result;
  const std::vector<std::string> fields = split(text, ':');
  if (fields.size() < 2) return result;
  result.call = fields[0];
  result.name = fields[1];
  if (fields.size() >= 3) {
    const std::string& kind = fields[2];
    if (kind == "ENOSPC") result.error = ENOSPC;
    if (kind == "EFBIG") result.error = EFBIG;
    if (kind == "EINTR") result.error = EINTR;
    if (kind == "SHORT") {
      result.kind = Kind::Short;
      result.error = ENOSPC;
    }
    if (kind == "STOP") result.kind = Kind::Stop;
  }
  if (fields.size() >= 4) result.nth = std::strtol(fields[3].c_str(), nullptr, 10);
  return result;
}

const Settings& settings() {
  static const Settings parsed = [] {
    Settings result;
    result.fault = parseFault(std::getenv("VESTO_FAULT"));
    if (const char* log = std::getenv("VESTO_FAULT_LOG")) result.log_path = log;
    if (const char* watch = std::getenv("VESTO_FAULT_WATCH")) result.watched = split(watch, ',');
    return result;
  }();
  return parsed;
}

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// A path names the file when it ends in "/NAME" or is NAME itself.
bool names(const std::string& path, const std::string& name) {
  if (path.empty() || name.empty()) return false;
  if (path == name) return true;
  return path.size() > name.size() && path[path.size() - name.size() - 1] == '/' &&
         path.compare(path.size() - name.size(), name.size(), name) == 0;
}

std::string pathOfDescriptor(int fd) {
  if (fd < 0) return {};
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t length = ::readlink(link, target, sizeof target - 1);
  if (length <= 0) return {};
  return std::string(target, static_cast<std::size_t>(length));
}

std::string pathOfStream(FILE* stream) {
  return stream == nullptr ? std::string() : pathOfDescriptor(::fileno(stream));
}

void appendToLog(const std::string& line) {
  static const auto open_file = real<int (*)(const char*, int, ...)>("open");
  const int fd = open_file(settings().log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                           0600);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

// Decides for one call on `path`: logs it when the file is watched, counts it, and says whether
// the fault strikes it. A STOP fault stops the process here and lets the call go on when the
// process is continued.
bool strikes(const char* call, const std::string& path) {
  const Settings& chosen = settings();
  bool struck = false;
  if (chosen.fault.call == call && names(path, chosen.fault.name)) {
    static long seen = 0;
    ++seen;
    struck = chosen.fault.nth == 0 || seen == chosen.fault.nth;
  }
  if (!chosen.log_path.empty()) {
    for (const std::string& name : chosen.watched) {
      if (!names(path, name)) continue;
      appendToLog(std::string(call) + " " + name + (struck ? " struck\n" : "\n"));
      break;
    }
  }
  if (struck && chosen.fault.kind == Kind::Stop) {
    std::raise(SIGSTOP);
    return false;
  }
  return struck;
}

int failWith(int result) {
  errno = settings().fault.error;
  return result;
}

bool isShort() { return settings().fault.kind == Kind::Short; }

// glibc's stream layout: bytes between the write base and pointer wait to be written.
std::size_t bufferedBytes(FILE* stream) {
  if (stream == nullptr || stream->_IO_write_ptr <= stream->_IO_write_base) return 0;
  return static_cast<std::size_t>(stream->_IO_write_ptr - stream->_IO_write_base);
}

// What the C library does after a write that failed: the bytes it did not write are dropped
// and the stream's error flag is set.
void dropBufferedBytes(FILE* stream) {
  stream->_IO_write_ptr = stream->_IO_write_base;
  stream->_flags |= _IO_ERR_SEEN;
}

int openWith(const char* function, const char* path, int flags, mode_t mode) {
  if (path != nullptr && strikes("open", path)) return failWith(-1);
  const auto next = real<int (*)(const char*, int, ...)>(function);
  return next(path, flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  return openWith("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  return openWith("open64", path, flags, mode);
}

int fstat(int fd, struct stat* status) noexcept {
  if (strikes("fstat", pathOfDescriptor(fd))) return failWith(-1);
  static const auto next = real<int (*)(int, struct stat*)>("fstat");
  return next(fd, status);
}

size_t fread(void* buffer, size_t size, size_t count, FILE* stream) {
  if (strikes("fread", pathOfStream(stream))) {
    stream->_flags |= _IO_ERR_SEEN;
    errno = settings().fault.error;
    return 0;
  }
  static const auto next = real<size_t (*)(void*, size_t, size_t, FILE*)>("fread");
  return next(buffer, size, count, stream);
}

int fseek(FILE* stream, long offset, int whence) {
  if (strikes("fseek", pathOfStream(stream))) return failWith(-1);
  static const auto next = real<int (*)(FILE*, long, int)>("fseek");
  return next(stream, offset, whence);
}

int fsync(int fd) {
  if (strikes("fsync", pathOfDescriptor(fd))) return failWith(-1);
  static const auto next = real<int (*)(int)>("fsync");
  return next(fd);
}

int ftruncate(int fd, off_t length) noexcept {
  if (strikes("ftruncate", pathOfDescriptor(fd))) return failWith(-1);
  static const auto next = real<int (*)(int, off_t)>("ftruncate");
  return next(fd, length);
}

int fflush(FILE* stream) {
  static const auto next = real<int (*)(FILE*)>("fflush");
  const std::size_t waiting = bufferedBytes(stream);
  if (waiting == 0 || !strikes("fflush", pathOfStream(stream))) return next(stream);
  if (!isShort()) {
    dropBufferedBytes(stream);
    return failWith(EOF);
  }
  // A real short write: a file size limit just past half of the buffered bytes makes the kernel
  // write up to it and refuse the rest, and the C library deals with that as it does on a full
  // disk. SIGXFSZ is left as the program set it: a program that let it end the process would
  // leave the torn record behind, as it would under a real limit.
  const long start = std::ftell(stream) - static_cast<long>(waiting);
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  const rlimit cut{.rlim_cur = static_cast<rlim_t>(start) + waiting / 2, .rlim_max = before.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &cut);
  const int flushed = next(stream);
  ::setrlimit(RLIMIT_FSIZE, &before);
  if (flushed == 0) return 0;
  return failWith(EOF);
}

int fclose(FILE* stream) {
  const bool strike = strikes("fclose", pathOfStream(stream));
  static const auto next = real<int (*)(FILE*)>("fclose");
  const int closed = next(stream);
  return strike ? failWith(EOF) : closed;
}

int remove(const char* path) noexcept {
  if (path != nullptr && strikes("remove", path)) return failWith(-1);
  static const auto next = real<int (*)(const char*)>("remove");
  return next(path);
}

int rename(const char* from, const char* to) noexcept {
  if (from != nullptr && strikes("rename", from)) return failWith(-1);
  static const auto next = real<int (*)(const char*, const char*)>("rename");
  return next(from, to);
}

int fprintf(FILE* stream, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int written = 0;
  if (!strikes("fprintf", pathOfStream(stream))) {
    written = std::vfprintf(stream, format, arguments);
  } else if (isShort()) {
    char text[256];
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    const std::size_t half = length > 0 ? static_cast<std::size_t>(length) / 2 : 0;
    written = static_cast<int>(std::fwrite(text, 1, half, stream));
    errno = ENOSPC;
  } else {
    written = failWith(-1);
  }
  va_end(arguments);
  return written;
}

}  // extern "C"
