// A library preloaded into a program under test to make chosen file calls fail. VESTO_FAULT is
// "CALL:NAME" or "CALL:NAME:ERROR": every CALL on a file whose path is NAME or ends in "/NAME"
// fails with ERROR (EIO, ENOSPC or EFBIG; EIO when left out). CALL is fprintf, fflush (only when
// the stream holds bytes to write, as a failing disk would), fsync, fclose, or rename (judged by
// the name it renames from). Every other call goes through unchanged.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Fault {
  std::string call;
  std::string suffix;  // "/NAME"
  int error = EIO;
};

const Fault& fault() {
  static const Fault parsed = [] {
    Fault result;
    const char* text = std::getenv("VESTO_FAULT");
    if (text == nullptr) return result;
    const std::string setting(text);
    const std::size_t first = setting.find(':');
    if (first == std::string::npos) return result;
    const std::size_t second = setting.find(':', first + 1);
    result.call = setting.substr(0, first);
    result.suffix = '/';
    result.suffix += setting.substr(
        first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos) {
      const std::string error = setting.substr(second + 1);
      if (error == "ENOSPC") result.error = ENOSPC;
      if (error == "EFBIG") result.error = EFBIG;
    }
    return result;
  }();
  return parsed;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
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

// A path names the file when it ends in "/NAME" or is NAME itself.
bool strikes(const char* call, const std::string& path) {
  const Fault& chosen = fault();
  return chosen.call == call && !path.empty() &&
         (endsWith(path, chosen.suffix) || chosen.suffix.compare(1, std::string::npos, path) == 0);
}

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int fsync(int fd) {
  if (strikes("fsync", pathOfDescriptor(fd))) {
    errno = fault().error;
    return -1;
  }
  static const auto next = real<int (*)(int)>("fsync");
  return next(fd);
}

int fflush(FILE* stream) {
  // glibc's stream layout: bytes between the write base and pointer wait to be written.
  const bool buffered = stream != nullptr && stream->_IO_write_ptr > stream->_IO_write_base;
  if (buffered && strikes("fflush", pathOfStream(stream))) {
    errno = fault().error;
    return EOF;
  }
  static const auto next = real<int (*)(FILE*)>("fflush");
  return next(stream);
}

int fclose(FILE* stream) {
  const bool strike = strikes("fclose", pathOfStream(stream));
  static const auto next = real<int (*)(FILE*)>("fclose");
  const int closed = next(stream);
  if (!strike) return closed;
  errno = fault().error;
  return EOF;
}

int rename(const char* from, const char* to) noexcept {
  if (from != nullptr && strikes("rename", from)) {
    errno = fault().error;
    return -1;
  }
  static const auto next = real<int (*)(const char*, const char*)>("rename");
  return next(from, to);
}

int fprintf(FILE* stream, const char* format, ...) {
  if (strikes("fprintf", pathOfStream(stream))) {
    errno = fault().error;
    return -1;
  }
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vfprintf(stream, format, arguments);
  va_end(arguments);
  return written;
}

}  // extern "C"
