// Whether a display server would show a window: the X server that DISPLAY names or the Wayland
// compositor that WAYLAND_DISPLAY names, found by connecting to its socket (nothing is sent), so
// that a stale variable left in the environment does not take the run away from the terminal.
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

// A connection to the socket is accepted (TCP within a second).
bool acceptsConnections(const ServerSocket& socket);

// SDL's video drivers for the servers that answer, in the order to try them; none when no server
// answers.
std::vector<std::string> reachableVideoDrivers(
    const std::function<const char*(const char*)>& lookup);

bool displayServerReachable(const std::function<const char*(const char*)>& lookup);

}  // namespace vesto
