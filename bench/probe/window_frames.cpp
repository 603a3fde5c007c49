// The X connection of the window watch: windows made on the root window are learnt from its
// SubstructureNotify events, a damage object made on each, and its DamageNotify events counted.
#include "bench/probe/window_frames.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <vector>

namespace vesto::bench {

struct WindowFrames::Connection {
  Display* display = nullptr;
  int damage_event = 0;
  std::vector<Damage> damages;
};

std::unique_ptr<WindowFrames> WindowFrames::connect(std::string& problem) {
  auto connection = std::make_unique<Connection>();
  connection->display = XOpenDisplay(nullptr);
  if (connection->display == nullptr) {
    problem = "cannot connect to the X server of DISPLAY";
    return nullptr;
  }
  int damage_error = 0;
  if (!XDamageQueryExtension(connection->display, &connection->damage_event, &damage_error)) {
    problem = "the X server has no DAMAGE extension";
    XCloseDisplay(connection->display);
    return nullptr;
  }
  XSelectInput(connection->display, DefaultRootWindow(connection->display), SubstructureNotifyMask);
  XSync(connection->display, False);
  return std::unique_ptr<WindowFrames>(new WindowFrames(std::move(connection)));
}

WindowFrames::WindowFrames(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

WindowFrames::~WindowFrames() {
  forgetWindows();
  XCloseDisplay(connection_->display);
}

void WindowFrames::forgetWindows() {
  // A window that is gone takes its damage object with it; asking to destroy it again is an
  // error the server answers, which is ignored.
  const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  for (const Damage damage : connection_->damages) XDamageDestroy(connection_->display, damage);
  connection_->damages.clear();
  XSync(connection_->display, False);
  // Events of the windows just forgotten are dropped with them.
  XEvent event;
  while (XPending(connection_->display) > 0) XNextEvent(connection_->display, &event);
  XSetErrorHandler(previous);
}

Burst WindowFrames::readFrames(std::chrono::milliseconds quiet, std::chrono::milliseconds limit,
                               const std::function<bool()>& settled) {
  Display* display = connection_->display;
  Burst burst;
  const Clock::time_point give_up = Clock::now() + limit;
  const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == CreateNotify) {
        // From its creation on, before the program can draw into it.
        connection_->damages.push_back(
            XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty));
        XFlush(display);
      } else if (event.type == connection_->damage_event + XDamageNotify) {
        burst.last_bytes = Clock::now();
        ++burst.bytes;
        // Taken off again, so that the next drawing is told too.
        XDamageSubtract(display, reinterpret_cast<XDamageNotifyEvent&>(event).damage, None, None);
        XFlush(display);
      }
    }
    const Clock::time_point now = Clock::now();
    if (now >= give_up) break;
    const auto until_give_up = std::chrono::ceil<std::chrono::milliseconds>(give_up - now);
    pollfd readable{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
    const int ready = ::poll(&readable, 1, static_cast<int>(std::min(quiet, until_give_up).count()));
    if (ready == 0 && burst.last_bytes && settled()) {
      burst.settled = true;
      break;
    }
  }
  XSetErrorHandler(previous);
  return burst;
}

}  // namespace vesto::bench
