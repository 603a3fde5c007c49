// Whether a display server would show a window: the X server that DISPLAY names or the Wayland
// compositor that WAYLAND_DISPLAY names answers a first request on its socket within a short
// time, so that neither a stale variable left in the environment nor a server that accepts and
// then says nothing takes the run away from the terminal, or holds its start up for good.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vesto {

struct ServerSocket {
  enum class Kind { Unix, AbstractUnix, Tcp };
  Kind kind = Kind::Unix;
  std::string address;  // a socket path, or a host name
  int port = 0;         // Tcp only
  std::string_view driver = "x11";  // SDL's video driver for this server: "x11" or "wayland"
  bool operator==(const ServerSocket&) const = default;
};

// The sockets to try, X first as SDL tries it first; none when neither variable names a server.
std::vector<ServerSocket> displayServerSockets(
    const std::function<const char*(const char*)>& lookup);

// The server takes a connection and answers the greeting of its protocol (X11's connection
// setup, Wayland's sync request) within a second each; the answer itself is not read further.
bool answers(const ServerSocket& socket);

// SDL's video drivers for the servers that answer, in the order to try them; none when no server
// answers.
std::vector<std::string> reachableVideoDrivers(
    const std::function<const char*(const char*)>& lookup);

bool displayServerReachable(const std::function<const char*(const char*)>& lookup);

}  // namespace vesto
