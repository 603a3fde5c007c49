// The system log's datagram socket written without ever waiting: each message one datagram in the
// form syslog(3) sends, "<priority>Mmm dd hh:mm:ss ident[pid]: text", dropped when it cannot go at
// once (a journal that is stalled, missing, or not a datagram socket at all).
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>

namespace vesto {

// Where journald (and any syslog daemon) receives syslog(3)'s datagrams.
inline constexpr const char* kSystemLogSocket = "/dev/log";

enum class LogDelivery { Sent, NotSent };

// The datagram for `text` as syslog(3) writes it: `priority` is facility | level (LOG_AUTHPRIV |
// LOG_NOTICE), `when` the local time, the month in English whatever the locale.
std::string logDatagram(int priority, const std::tm& when, std::string_view ident, pid_t pid,
                        std::string_view text);

class LogSender {
 public:
  // `socket_path` is kSystemLogSocket in the guard; the socket is made at the first message.
  LogSender(std::string socket_path, std::string ident);
  ~LogSender();
  LogSender(const LogSender&) = delete;
  LogSender& operator=(const LogSender&) = delete;

  // One try, never blocking and never raising SIGPIPE: NotSent when the datagram could not be
  // queued at once. Nothing is kept for later; the next message tries afresh, so a journal that
  // comes back (or comes late) gets the messages from then on.
  LogDelivery send(int priority, std::string_view text);

 private:
  std::string socket_path_;
  std::string ident_;
  int socket_ = -1;
};

// The run's own sender to kSystemLogSocket, its messages named after the program
// ("vestogate[PID]"): for the lines that a run on a virtual terminal leaves on a screen soon gone.
LogSender& programLog();

}  // namespace vesto
