// Reading DISPLAY and WAYLAND_DISPLAY the way Xlib and libwayland read them, and one connection
// attempt to each socket they name.
#include "platform/window/display_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace vesto {
namespace {

constexpr int kFirstXPort = 6000;
constexpr int kTcpWaitMs = 1000;
constexpr std::string_view kXSocketFolder = "/tmp/.X11-unix/X";

std::string valueOf(const std::function<const char*(const char*)>& lookup, const char* name) {
  const char* value = lookup(name);
  return value == nullptr ? std::string() : std::string(value);
}

bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char character : text) {
    if (character < '0' || character > '9') return false;
  }
  return true;
}

// DISPLAY is [protocol/][host]:number[.screen]; an empty host or "unix" is this machine's socket,
// which Linux offers in the abstract namespace and as a file.
void addXSockets(const std::string& display, std::vector<ServerSocket>& sockets) {
  const std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) return;
  std::string_view host = std::string_view(display).substr(0, colon);
  std::string_view number = std::string_view(display).substr(colon + 1);
  if (const std::size_t dot = number.find('.'); dot != std::string_view::npos) {
    number = number.substr(0, dot);
  }
  if (!allDigits(number) || number.size() > 5) return;
  if (!host.empty() && host.front() == '/') {  // a socket path, as some launchers set it
    sockets.push_back({ServerSocket::Kind::Unix, std::string(host), 0});
    return;
  }
  std::string_view protocol;
  if (const std::size_t slash = host.find('/'); slash != std::string_view::npos) {
    protocol = host.substr(0, slash);
    host = host.substr(slash + 1);
  }
  const bool local = protocol == "unix" || protocol == "local" ||
                     (protocol.empty() && (host.empty() || host == "unix"));
  if (local) {
    const std::string path = std::string(kXSocketFolder) + std::string(number);
    sockets.push_back({ServerSocket::Kind::AbstractUnix, path, 0});
    sockets.push_back({ServerSocket::Kind::Unix, path, 0});
    return;
  }
  if (host.empty()) return;
  sockets.push_back(
      {ServerSocket::Kind::Tcp, std::string(host), kFirstXPort + std::stoi(std::string(number))});
}

// WAYLAND_DISPLAY is a socket path, or a name in XDG_RUNTIME_DIR.
void addWaylandSocket(const std::string& name, const std::string& runtime_folder,
                      std::vector<ServerSocket>& sockets) {
  if (name.front() == '/') {
    sockets.push_back({ServerSocket::Kind::Unix, name, 0, "wayland"});
  } else if (!runtime_folder.empty() && runtime_folder.front() == '/') {
    sockets.push_back({ServerSocket::Kind::Unix, runtime_folder + "/" + name, 0, "wayland"});
  }
}

class SocketFd {
 public:
  explicit SocketFd(int fd) : fd_(fd) {}
  ~SocketFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  SocketFd(const SocketFd&) = delete;
  SocketFd& operator=(const SocketFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool connectsUnix(const std::string& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;  // an abstract name starts with a zero byte
  if (path.size() + offset >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  // An abstract name is exactly its bytes; a path also takes its terminating zero.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                             path.size() + (abstract ? 0 : 1));
  const SocketFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return false;
  int result = 0;
  do {
    result = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool connectsTcp(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool connected = false;
  for (const addrinfo* entry = found; entry != nullptr && !connected; entry = entry->ai_next) {
    const SocketFd fd(
        ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) continue;
    if (::connect(fd.get(), entry->ai_addr, entry->ai_addrlen) == 0) {
      connected = true;
      break;
    }
    if (errno != EINPROGRESS) continue;
    pollfd writable{.fd = fd.get(), .events = POLLOUT, .revents = 0};
    if (::poll(&writable, 1, kTcpWaitMs) != 1) continue;
    int error = 0;
    socklen_t error_length = sizeof error;
    connected = ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &error_length) == 0 &&
                error == 0;
  }
  ::freeaddrinfo(found);
  return connected;
}

}  // namespace

std::vector<ServerSocket> displayServerSockets(
    const std::function<const char*(const char*)>& lookup) {
  std::vector<ServerSocket> sockets;
  if (const std::string display = valueOf(lookup, "DISPLAY"); !display.empty()) {
    addXSockets(display, sockets);
  }
  if (const std::string wayland = valueOf(lookup, "WAYLAND_DISPLAY"); !wayland.empty()) {
    addWaylandSocket(wayland, valueOf(lookup, "XDG_RUNTIME_DIR"), sockets);
  }
  return sockets;
}

bool acceptsConnections(const ServerSocket& socket) {
  switch (socket.kind) {
    case ServerSocket::Kind::Unix: return connectsUnix(socket.address, false);
    case ServerSocket::Kind::AbstractUnix: return connectsUnix(socket.address, true);
    case ServerSocket::Kind::Tcp: return connectsTcp(socket.address, socket.port);
  }
  return false;
}

std::vector<std::string> reachableVideoDrivers(
    const std::function<const char*(const char*)>& lookup) {
  std::vector<std::string> drivers;
  for (const ServerSocket& socket : displayServerSockets(lookup)) {
    if (std::find(drivers.begin(), drivers.end(), socket.driver) != drivers.end()) continue;
    if (acceptsConnections(socket)) drivers.emplace_back(socket.driver);
  }
  return drivers;
}

bool displayServerReachable(const std::function<const char*(const char*)>& lookup) {
  return !reachableVideoDrivers(lookup).empty();
}

}  // namespace vesto
