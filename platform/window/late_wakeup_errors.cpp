// An Xlib error handler set through the Xlib that SDL loads (loaded here ahead of SDL where a
// display is named): the late wake-up's error passed over, every other one handed to Xlib's
// default.
#include "platform/window/late_wakeup_errors.h"

#include <dlfcn.h>

#include <cstdlib>

// Last: Xlib defines macros (None, Status, True, ...) that would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace vesto {
namespace {

XErrorHandler g_xlib_default = nullptr;

int passOverLateWakeup(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return g_xlib_default != nullptr ? g_xlib_default(display, error) : 0;
}

// Sets the handler through Xlib's `xlib` handle.
void setHandlerThrough(void* xlib) {
  auto* set_handler =
      reinterpret_cast<XErrorHandler (*)(XErrorHandler)>(::dlsym(xlib, "XSetErrorHandler"));
  if (set_handler == nullptr) return;
  // No handler puts Xlib's default back; the next one set then gives that default back: a chain
  // that never leads to a handler of ours, however often this is called.
  set_handler(nullptr);
  g_xlib_default = set_handler(passOverLateWakeup);
}

}  // namespace

void passOverLateWakeupErrors() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return;
  // Kept loaded for the run, so that the handler set in it stays until SDL finds it.
  static void* const xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (xlib != nullptr) setHandlerThrough(xlib);
}

}  // namespace vesto
