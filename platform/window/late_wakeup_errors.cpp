// An Xlib error handler set through the Xlib that SDL loaded (never loaded here): the late
// wake-up's error passed over, every other one handed to Xlib's default.
#include "platform/window/late_wakeup_errors.h"

#include <dlfcn.h>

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

}  // namespace

void passOverLateWakeupErrors() {
  void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  auto* set_handler =
      reinterpret_cast<XErrorHandler (*)(XErrorHandler)>(::dlsym(xlib, "XSetErrorHandler"));
  if (set_handler != nullptr) {
    // No handler puts Xlib's default back; the next one set then gives that default back: a
    // chain that never leads to a handler of ours, however often this is called.
    set_handler(nullptr);
    g_xlib_default = set_handler(passOverLateWakeup);
  }
  ::dlclose(xlib);  // SDL's own reference keeps it loaded
}

}  // namespace vesto
