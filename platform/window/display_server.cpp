// Reading DISPLAY and WAYLAND_DISPLAY the way Xlib and libwayland read them, and one greeting,
// in its own protocol, to each server they name.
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
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vesto {
namespace {

constexpr int kFirstXPort = 6000;
// Short: the look comes before anything is shown, and a server that is there answers in
// milliseconds.
constexpr int kConnectWaitMs = 1000;
constexpr int kAnswerWaitMs = 1000;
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

// Waits up to `milliseconds` for `events` on the socket.
bool becomes(int fd, short events, int milliseconds) {
  pollfd watched{.fd = fd, .events = events, .revents = 0};
  int ready = 0;
  do {
    ready = ::poll(&watched, 1, milliseconds);
  } while (ready < 0 && errno == EINTR);
  return ready == 1 && (watched.revents & events) != 0;
}

// A non-blocking connect that is over within the wait: a server whose queue is full or that is
// far away never holds the start up.
bool connectWithin(int fd, const sockaddr* address, socklen_t length) {
  if (::connect(fd, address, length) == 0) return true;
  if (errno != EINPROGRESS && errno != EINTR) return false;
  if (!becomes(fd, POLLOUT, kConnectWaitMs)) return false;
  int error = 0;
  socklen_t error_length = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &error_length) == 0 && error == 0;
}

// The first request of a client, one that a live server answers at once.
std::string_view greetingFor(std::string_view driver) {
  if (driver == "wayland") {
    // wl_display (object 1).sync (opcode 0, 12 bytes) with the new callback object 2, in the
    // machine's own byte order as Wayland's wire format is.
    static const std::uint32_t sync[3] = {1, 12u << 16, 2};
    return {reinterpret_cast<const char*>(sync), sizeof sync};
  }
  // X11's connection setup: little-endian ('l'), protocol 11.0, no authorisation. The server
  // answers Success, Failed or Authenticate; any of them is an answer.
  static constexpr char kSetup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return {kSetup, sizeof kSetup};
}

// Sends the greeting on the connected socket and waits for the first byte of the answer.
bool answersGreeting(int fd, std::string_view greeting) {
  while (!greeting.empty()) {
    const ssize_t sent = ::send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      greeting.remove_prefix(static_cast<std::size_t>(sent));
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && errno == EAGAIN) {
      if (!becomes(fd, POLLOUT, kAnswerWaitMs)) return false;
    } else {
      return false;
    }
  }
  if (!becomes(fd, POLLIN, kAnswerWaitMs)) return false;
  char first = 0;
  return ::recv(fd, &first, 1, 0) == 1;
}

bool unixAnswers(const std::string& path, bool abstract, std::string_view greeting) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;  // an abstract name starts with a zero byte
  if (path.size() + offset >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  // An abstract name is exactly its bytes; a path also takes its terminating zero.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                             path.size() + (abstract ? 0 : 1));
  const SocketFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return false;
  return connectWithin(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) &&
         answersGreeting(fd.get(), greeting);
}

bool tcpAnswers(const std::string& host, int port, std::string_view greeting) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool answered = false;
  for (const addrinfo* entry = found; entry != nullptr && !answered; entry = entry->ai_next) {
    const SocketFd fd(
        ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) continue;
    answered = connectWithin(fd.get(), entry->ai_addr, entry->ai_addrlen) &&
               answersGreeting(fd.get(), greeting);
  }
  ::freeaddrinfo(found);
  return answered;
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

bool answers(const ServerSocket& socket) {
  const std::string_view greeting = greetingFor(socket.driver);
  switch (socket.kind) {
    case ServerSocket::Kind::Unix: return unixAnswers(socket.address, false, greeting);
    case ServerSocket::Kind::AbstractUnix: return unixAnswers(socket.address, true, greeting);
    case ServerSocket::Kind::Tcp: return tcpAnswers(socket.address, socket.port, greeting);
  }
  return false;
}

std::vector<std::string> reachableVideoDrivers(
    const std::function<const char*(const char*)>& lookup) {
  std::vector<std::string> drivers;
  for (const ServerSocket& socket : displayServerSockets(lookup)) {
    if (std::find(drivers.begin(), drivers.end(), socket.driver) != drivers.end()) continue;
    if (answers(socket)) drivers.emplace_back(socket.driver);
  }
  return drivers;
}

bool displayServerReachable(const std::function<const char*(const char*)>& lookup) {
  return !reachableVideoDrivers(lookup).empty();
}

}  // namespace vesto
