// A stand-in for journald's syslog socket at a path of the test's: a bound datagram socket whose
// messages the test reads, or leaves unread and fills to the brim, as a stalled journal leaves it.
// The guard's sender tests and its end-to-end journal tests share it.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace vesto::testing {

class LogSocketStandIn {
 public:
  explicit LogSocketStandIn(const std::filesystem::path& path) : address_(addressOf(path)) {
    socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bound_ = socket_ >= 0 && ::bind(socket_, reinterpret_cast<const sockaddr*>(&address_),
                                    sizeof(address_)) == 0;
  }
  ~LogSocketStandIn() {
    if (socket_ >= 0) ::close(socket_);
    for (const int filler : fillers_) ::close(filler);
  }
  LogSocketStandIn(const LogSocketStandIn&) = delete;
  LogSocketStandIn& operator=(const LogSocketStandIn&) = delete;

  bool bound() const { return bound_; }

  // Every message received so far, as sent: "<priority>timestamp vestogate[pid]: text".
  std::vector<std::string> messages() const {
    std::vector<std::string> received;
    char buffer[2048];
    for (;;) {
      const ssize_t size = ::recv(socket_, buffer, sizeof(buffer), MSG_DONTWAIT);
      if (size < 0) break;
      received.emplace_back(buffer, static_cast<std::size_t>(size));
    }
    return received;
  }

  // Sends fillers until the socket's queue takes no more: full once a fresh socket cannot queue a
  // single datagram, which is what any other sender then meets (one sender alone may only run out
  // of its own send buffer). True when it is full.
  bool fill() {
    for (int sender = 0; sender < 256; ++sender) {
      const int filler = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (filler < 0) return false;
      fillers_.push_back(filler);
      int queued = 0;
      while (sendFiller(filler)) ++queued;
      if (errno != EAGAIN) return false;
      if (queued == 0) return true;
    }
    return false;
  }

 private:
  static sockaddr_un addressOf(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    return address;
  }
  bool sendFiller(int filler) const {
    static constexpr char kFiller[] = "<86>Jan  1 00:00:00 filler[1]: the queue filled up";
    return ::sendto(filler, kFiller, sizeof(kFiller) - 1, MSG_DONTWAIT | MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&address_), sizeof(address_)) >= 0;
  }

  sockaddr_un address_;
  int socket_ = -1;
  bool bound_ = false;
  std::vector<int> fillers_;
};

}  // namespace vesto::testing
