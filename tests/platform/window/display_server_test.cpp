// Which sockets DISPLAY and WAYLAND_DISPLAY name, and the look at the server against real sockets
// of the test's own: a server that answers, one that never does, and the same path once nothing
// listens there.
#include "platform/window/display_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process_runner.h"

namespace vesto {
namespace {

using Environment = std::map<std::string, std::string>;
using Kind = ServerSocket::Kind;

std::function<const char*(const char*)> lookupIn(const Environment& environment) {
  return [&environment](const char* name) -> const char* {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  };
}

std::string describe(const std::vector<ServerSocket>& sockets) {
  std::string text;
  for (const ServerSocket& socket : sockets) {
    switch (socket.kind) {
      case Kind::Unix: text += "unix:" + socket.address; break;
      case Kind::AbstractUnix: text += "abstract:" + socket.address; break;
      case Kind::Tcp: text += "tcp:" + socket.address + ":" + std::to_string(socket.port); break;
    }
    if (socket.driver != "x11") {
      text += '(';
      text += socket.driver;
      text += ')';
    }
    text += ' ';
  }
  return text;
}

TEST(DisplayServerSockets, AreReadFromDisplayAndWaylandDisplay) {
  struct Case {
    const char* name;
    Environment environment;
    std::string expected;
  };
  const std::string local0 = "abstract:/tmp/.X11-unix/X0 unix:/tmp/.X11-unix/X0 ";
  const Case cases[] = {
      {"nothing set", {}, ""},
      {"empty values", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, ""},
      {"this machine's first server", {{"DISPLAY", ":0"}}, local0},
      {"with a screen number", {{"DISPLAY", ":0.1"}}, local0},
      {"a higher number", {{"DISPLAY", ":12"}},
       "abstract:/tmp/.X11-unix/X12 unix:/tmp/.X11-unix/X12 "},
      {"unix as the host", {{"DISPLAY", "unix:0"}}, local0},
      {"the unix protocol", {{"DISPLAY", "unix/:0"}}, local0},
      {"a remote host", {{"DISPLAY", "example.org:1.0"}}, "tcp:example.org:6001 "},
      {"ssh forwarding", {{"DISPLAY", "localhost:10.0"}}, "tcp:localhost:6010 "},
      {"the tcp protocol", {{"DISPLAY", "tcp/localhost:2"}}, "tcp:localhost:6002 "},
      {"a socket path", {{"DISPLAY", "/run/x/socket:0"}}, "unix:/run/x/socket "},
      {"no number", {{"DISPLAY", "localhost"}}, ""},
      {"a number that is none", {{"DISPLAY", ":x"}}, ""},
      {"an empty number", {{"DISPLAY", ":"}}, ""},
      {"a number too long", {{"DISPLAY", ":1234567"}}, ""},
      {"Wayland in the runtime folder",
       {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
       "unix:/run/user/1000/wayland-0(wayland) "},
      {"Wayland by path", {{"WAYLAND_DISPLAY", "/tmp/w/sock"}}, "unix:/tmp/w/sock(wayland) "},
      {"Wayland without a runtime folder", {{"WAYLAND_DISPLAY", "wayland-0"}}, ""},
      {"Wayland with a relative runtime folder",
       {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", "run"}}, ""},
      {"both, X first",
       {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "w"}, {"XDG_RUNTIME_DIR", "/r"}},
       local0 + "unix:/r/w(wayland) "},
  };
  for (const Case& test_case : cases) {
    EXPECT_EQ(describe(displayServerSockets(lookupIn(test_case.environment))), test_case.expected)
        << test_case.name;
  }
}

// A display server of the test's own on a Unix socket (at a path or under an abstract name) or
// on TCP at this machine: it answers what a client sends first with a byte, as a live server
// answers the greeting; or it accepts the connection and never says anything; or it only
// listens, never taking a connection off its queue.
class FakeServer {
 public:
  enum class Manner { Answers, AcceptsSilently, OnlyListens };

  FakeServer(const std::string& name, bool abstract, Manner manner) : manner_(manner) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                               name.size() + (abstract ? 0 : 1));
    listen(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0);
  }
  explicit FakeServer(Manner manner) : manner_(manner) {  // TCP on a free port of 127.0.0.1
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                       ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    port_ = ntohs(address.sin_port);
    listen(bound);
  }
  ~FakeServer() { stop(); }
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  bool listening() const { return listening_; }
  int port() const { return port_; }
  // What the clients sent first, in order.
  std::vector<std::string> greetings() {
    const std::lock_guard lock(mutex_);
    return greetings_;
  }
  void stop() {
    if (server_.joinable()) {
      [[maybe_unused]] const ssize_t ignored = ::write(stop_[1], "x", 1);
      server_.join();
    }
    for (int fd : {fd_, stop_[0], stop_[1]}) {
      if (fd >= 0) ::close(fd);
    }
    for (int fd : held_) ::close(fd);
    held_.clear();
    fd_ = stop_[0] = stop_[1] = -1;
  }

 private:
  void listen(bool bound) {
    listening_ = fd_ >= 0 && bound && ::listen(fd_, 4) == 0 && ::pipe2(stop_, O_CLOEXEC) == 0;
    if (listening_ && manner_ != Manner::OnlyListens) server_ = std::thread([this] { serve(); });
  }
  void serve() {
    for (;;) {
      pollfd watched[2] = {{.fd = fd_, .events = POLLIN, .revents = 0},
                           {.fd = stop_[0], .events = POLLIN, .revents = 0}};
      if (::poll(watched, 2, -1) < 0 || watched[1].revents != 0) return;
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      if (manner_ == Manner::AcceptsSilently) {
        held_.push_back(client);  // open, and never a word
        continue;
      }
      char greeting[64];
      const ssize_t got = ::recv(client, greeting, sizeof greeting, 0);
      if (got > 0) {
        const std::lock_guard lock(mutex_);
        greetings_.emplace_back(greeting, static_cast<std::size_t>(got));
      }
      [[maybe_unused]] const ssize_t sent = ::send(client, "\x01", 1, MSG_NOSIGNAL);
      ::close(client);
    }
  }

  Manner manner_;
  int fd_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
  bool listening_ = false;
  std::thread server_;
  std::vector<int> held_;  // the silent server's connections, touched by its thread only
  std::mutex mutex_;
  std::vector<std::string> greetings_;
};

using Manner = FakeServer::Manner;

TEST(DisplayServerReachable, WhenTheNamedSocketAnswers) {
  const testing::TemporaryFolder folder;
  const std::string path = (folder.path() / "wayland-test").string();
  const Environment by_path = {{"WAYLAND_DISPLAY", path}};
  const Environment by_name = {{"WAYLAND_DISPLAY", "wayland-test"},
                               {"XDG_RUNTIME_DIR", folder.path().string()}};
  EXPECT_FALSE(displayServerReachable(lookupIn(by_path))) << "nothing there yet";
  {
    FakeServer server(path, false, Manner::Answers);
    ASSERT_TRUE(server.listening());
    EXPECT_TRUE(displayServerReachable(lookupIn(by_path)));
    EXPECT_TRUE(displayServerReachable(lookupIn(by_name)));
    Environment with_dead_x = by_path;
    with_dead_x["DISPLAY"] = (folder.path() / "no-x").string() + ":0";
    EXPECT_EQ(reachableVideoDrivers(lookupIn(with_dead_x)), std::vector<std::string>{"wayland"})
        << "only the server that answers is tried";
    server.stop();
    EXPECT_FALSE(displayServerReachable(lookupIn(by_path))) << "a stale socket file answers nobody";
  }
  EXPECT_FALSE(displayServerReachable(lookupIn({}))) << "nothing named";
}

// A server that takes the connection and then says nothing would hold SDL's start up for ever:
// it counts as none, after a short wait, and the choice goes on. So does one whose queue is
// never served.
TEST(DisplayServerReachable, NotWhenTheServerNeverAnswers) {
  const testing::TemporaryFolder folder;
  for (const Manner manner : {Manner::AcceptsSilently, Manner::OnlyListens}) {
    const std::string path = (folder.path() / "X0").string();
    std::filesystem::remove(path);
    FakeServer silent(path, false, manner);
    ASSERT_TRUE(silent.listening());
    EXPECT_FALSE(answers({Kind::Unix, path, 0})) << "x11";
    EXPECT_FALSE(answers({Kind::Unix, path, 0, "wayland"})) << "wayland";
    const Environment both = {{"DISPLAY", path + ":0"}, {"WAYLAND_DISPLAY", path}};
    EXPECT_EQ(reachableVideoDrivers(lookupIn(both)), std::vector<std::string>{});
  }
  FakeServer silent_tcp(Manner::AcceptsSilently);
  ASSERT_TRUE(silent_tcp.listening());
  EXPECT_FALSE(answers({Kind::Tcp, "127.0.0.1", silent_tcp.port()}));
}

// Each server is greeted in its own protocol with the request it answers at once: X11's
// connection setup (byte order, protocol 11.0, no authorisation) and Wayland's sync request.
TEST(Answers, GreetsEachServerInItsOwnProtocol) {
  const testing::TemporaryFolder folder;
  const std::string path = (folder.path() / "server").string();
  FakeServer server(path, false, Manner::Answers);
  ASSERT_TRUE(server.listening());
  ASSERT_TRUE(answers({Kind::Unix, path, 0}));
  ASSERT_TRUE(answers({Kind::Unix, path, 0, "wayland"}));
  const std::uint32_t sync[3] = {1, 12u << 16, 2};  // wl_display 1, opcode 0, 12 bytes; callback 2
  const std::vector<std::string> expected = {
      std::string("l\0\x0b\0\0\0\0\0\0\0\0\0", 12),
      std::string(reinterpret_cast<const char*>(sync), sizeof sync)};
  EXPECT_EQ(server.greetings(), expected);
}

TEST(Answers, ReachesAnAbstractSocket) {
  const std::string name = "/vesto-test/display-server-" + std::to_string(::getpid());
  const ServerSocket socket{Kind::AbstractUnix, name, 0};
  EXPECT_FALSE(answers(socket));
  FakeServer server(name, true, Manner::Answers);
  ASSERT_TRUE(server.listening());
  EXPECT_TRUE(answers(socket));
}

TEST(Answers, ReachesATcpServerOnThisMachine) {
  FakeServer server(Manner::Answers);
  ASSERT_TRUE(server.listening());
  const ServerSocket socket{Kind::Tcp, "127.0.0.1", server.port()};
  EXPECT_TRUE(answers(socket));
  server.stop();
  EXPECT_FALSE(answers(socket)) << "refused once nothing listens";
}

TEST(Answers, RefusesAPathTooLongForASocket) {
  EXPECT_FALSE(answers({Kind::Unix, "/" + std::string(200, 'x'), 0}));
}

}  // namespace
}  // namespace vesto
