// The programs' own syslog sender: a non-blocking AF_UNIX datagram socket, one sendto per message to
// the fixed path. A path that is a stream socket, a FIFO, a file or nothing fails the sendto at
// once; a datagram socket nobody reads fails it with EAGAIN instead of a wait.
#include "platform/host/log_sender.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

namespace vesto {

std::string logDatagram(int priority, const std::tm& when, std::string_view ident, pid_t pid,
                        std::string_view text) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int month = when.tm_mon >= 0 && when.tm_mon < 12 ? when.tm_mon : 0;
  char head[64];
  const int head_size = std::snprintf(head, sizeof(head), "<%d>%s %2d %02d:%02d:%02d ", priority,
                                      kMonths[month], when.tm_mday, when.tm_hour, when.tm_min,
                                      when.tm_sec);
  char tail[32];
  const int tail_size = std::snprintf(tail, sizeof(tail), "[%d]: ", static_cast<int>(pid));
  std::string datagram(head, head_size > 0 ? static_cast<std::size_t>(head_size) : 0);
  datagram.append(ident);
  datagram.append(tail, tail_size > 0 ? static_cast<std::size_t>(tail_size) : 0);
  datagram.append(text);
  return datagram;
}

LogSender::LogSender(std::string socket_path, std::string ident)
    : socket_path_(std::move(socket_path)), ident_(std::move(ident)) {}

LogSender::~LogSender() {
  if (socket_ >= 0) ::close(socket_);
}

LogDelivery LogSender::send(int priority, std::string_view text) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path_.size() >= sizeof(address.sun_path)) return LogDelivery::NotSent;
  std::memcpy(address.sun_path, socket_path_.c_str(), socket_path_.size() + 1);
  if (socket_ < 0) socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket_ < 0) return LogDelivery::NotSent;

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) local = std::tm{};
  const std::string datagram = logDatagram(priority, local, ident_, ::getpid(), text);
  // Unconnected: each message finds whatever socket the path holds now, as after a restart of the
  // journal. No retry, whatever the error.
  const ssize_t sent =
      ::sendto(socket_, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  return sent == static_cast<ssize_t>(datagram.size()) ? LogDelivery::Sent : LogDelivery::NotSent;
}

LogSender& programLog() {
  static LogSender sender(kSystemLogSocket, program_invocation_short_name);
  return sender;
}

}  // namespace vesto
