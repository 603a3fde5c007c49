// Which sockets DISPLAY and WAYLAND_DISPLAY name, and the connection test against real sockets of
// the test's own: one that listens, and the same path once nothing listens there.
#include "platform/window/display_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <string>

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

// A listening Unix socket of the test's own, at a path or under an abstract name.
class Listener {
 public:
  Listener(const std::string& name, bool abstract) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                               name.size() + (abstract ? 0 : 1));
    listening_ = fd_ >= 0 &&
                 ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                 ::listen(fd_, 4) == 0;
  }
  ~Listener() { stop(); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  bool listening() const { return listening_; }
  void stop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool listening_ = false;
};

TEST(DisplayServerReachable, WhenTheNamedSocketAcceptsAConnection) {
  const testing::TemporaryFolder folder;
  const std::string path = (folder.path() / "wayland-test").string();
  const Environment by_path = {{"WAYLAND_DISPLAY", path}};
  const Environment by_name = {{"WAYLAND_DISPLAY", "wayland-test"},
                               {"XDG_RUNTIME_DIR", folder.path().string()}};
  EXPECT_FALSE(displayServerReachable(lookupIn(by_path))) << "nothing there yet";
  {
    Listener listener(path, false);
    ASSERT_TRUE(listener.listening());
    EXPECT_TRUE(displayServerReachable(lookupIn(by_path)));
    EXPECT_TRUE(displayServerReachable(lookupIn(by_name)));
    Environment with_dead_x = by_path;
    with_dead_x["DISPLAY"] = (folder.path() / "no-x").string() + ":0";
    EXPECT_EQ(reachableVideoDrivers(lookupIn(with_dead_x)), std::vector<std::string>{"wayland"})
        << "only the server that answers is tried";
    listener.stop();
    EXPECT_FALSE(displayServerReachable(lookupIn(by_path))) << "a stale socket file answers nobody";
  }
  EXPECT_FALSE(displayServerReachable(lookupIn({}))) << "nothing named";
}

TEST(AcceptsConnections, ReachesAnAbstractSocket) {
  const std::string name = "/vesto-test/display-server-" + std::to_string(::getpid());
  const ServerSocket socket{Kind::AbstractUnix, name, 0};
  EXPECT_FALSE(acceptsConnections(socket));
  Listener listener(name, true);
  ASSERT_TRUE(listener.listening());
  EXPECT_TRUE(acceptsConnections(socket));
}

TEST(AcceptsConnections, ReachesATcpServerOnThisMachine) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // any free port
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const ServerSocket socket{Kind::Tcp, "127.0.0.1", ntohs(address.sin_port)};
  EXPECT_TRUE(acceptsConnections(socket));
  ::close(fd);
  EXPECT_FALSE(acceptsConnections(socket)) << "refused once nothing listens";
}

TEST(AcceptsConnections, RefusesAPathTooLongForASocket) {
  EXPECT_FALSE(acceptsConnections({Kind::Unix, "/" + std::string(200, 'x'), 0}));
}

}  // namespace
}  // namespace vesto
