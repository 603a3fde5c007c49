// The late wake-up on a real X server (an Xvfb of the test's own), made to happen every time: a
// SendEvent, on a second connection, to a window that the first has already destroyed. Without
// the handler it ends the program as Xlib's default does; with it the program goes on, and any
// other error still ends it.
#include "platform/window/late_wakeup_errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/window_session.h"

// Last: Xlib defines macros (None, Status, True, ...) that would clash with names above.
#include <X11/Xlib.h>

namespace vesto {
namespace {

enum class Request { SendEvent, MapWindow };

// Creates a window on one connection and destroys it there; then `request` for it on another,
// as SDL's wake-up comes, and a round trip that brings the server's answer back.
void askForADestroyedWindow(const std::string& display_name, Request request) {
  ::Display* owner = XOpenDisplay(display_name.c_str());
  ::Display* other = XOpenDisplay(display_name.c_str());
  ASSERT_NE(owner, nullptr);
  ASSERT_NE(other, nullptr);
  const Window window =
      XCreateSimpleWindow(owner, DefaultRootWindow(owner), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(owner, window);
  XSync(owner, False);
  if (request == Request::SendEvent) {
    XEvent wake{};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = window;
    wake.xclient.format = 8;
    XSendEvent(other, window, False, NoEventMask, &wake);
  } else {
    XMapWindow(other, window);
  }
  XSync(other, False);
  XCloseDisplay(other);
  XCloseDisplay(owner);
}

class LateWakeupErrors : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(xvfb_.running()) << xvfb_.failure(); }
  testing::XvfbServer xvfb_;
};

TEST_F(LateWakeupErrors, WithoutTheHandlerTheLateWakeupEndsTheProgram) {
  EXPECT_EXIT(
      {
        XSetErrorHandler(nullptr);  // Xlib's default
        askForADestroyedWindow(xvfb_.display(), Request::SendEvent);
      },
      ::testing::ExitedWithCode(1), "BadWindow");
}

TEST_F(LateWakeupErrors, TheLateWakeupIsPassedOverEveryTimeTheHandlerIsSet) {
  setenv("DISPLAY", xvfb_.display().c_str(), 1);
  for (int time = 1; time <= 2; ++time) {  // set again, it must not call itself
    SCOPED_TRACE(time);
    passOverLateWakeupErrors();
    askForADestroyedWindow(xvfb_.display(), Request::SendEvent);
  }
  SUCCEED() << "the program went on";
}

// SDL's X11 driver, set up after the handler: its own handler (the safety net that restores
// display modes) hands every error on to the handler it found.
XErrorHandler g_found_by_sdl = nullptr;
int sdlsSafetyNet(::Display* display, XErrorEvent* error) {
  return g_found_by_sdl != nullptr ? g_found_by_sdl(display, error) : 0;
}

TEST_F(LateWakeupErrors, BehindSdlsOwnHandlerTheLateWakeupIsPassedOver) {
  EXPECT_EXIT(
      {
        setenv("DISPLAY", xvfb_.display().c_str(), 1);
        XSetErrorHandler(nullptr);  // Xlib's default, whatever an earlier test set here
        passOverLateWakeupErrors();
        g_found_by_sdl = XSetErrorHandler(sdlsSafetyNet);
        askForADestroyedWindow(xvfb_.display(), Request::SendEvent);
        std::exit(7);
      },
      ::testing::ExitedWithCode(7), "");
}

int sdlsOwnHandler(::Display*, XErrorEvent*) { return 0; }

// SDL's X11 driver, set up after the handler and ended before its connections close: it keeps
// the handler it found and puts it back at its end, where the late answer may still come.
TEST_F(LateWakeupErrors, ItIsTheHandlerSdlPutsBackAtItsEnd) {
  EXPECT_EXIT(
      {
        setenv("DISPLAY", xvfb_.display().c_str(), 1);
        XSetErrorHandler(nullptr);  // Xlib's default, whatever an earlier test set here
        passOverLateWakeupErrors();
        const XErrorHandler found = XSetErrorHandler(sdlsOwnHandler);
        XSetErrorHandler(found);
        askForADestroyedWindow(xvfb_.display(), Request::SendEvent);
        std::exit(7);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST_F(LateWakeupErrors, WithoutADisplayItLeavesXlibAsItIs) {
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        XSetErrorHandler(nullptr);
        passOverLateWakeupErrors();
        askForADestroyedWindow(xvfb_.display(), Request::SendEvent);
      },
      ::testing::ExitedWithCode(1), "BadWindow");
}

TEST_F(LateWakeupErrors, AnyOtherErrorStillEndsTheProgram) {
  EXPECT_EXIT(
      {
        setenv("DISPLAY", xvfb_.display().c_str(), 1);
        passOverLateWakeupErrors();
        passOverLateWakeupErrors();
        askForADestroyedWindow(xvfb_.display(), Request::MapWindow);
      },
      ::testing::ExitedWithCode(1), "BadWindow");
}

}  // namespace
}  // namespace vesto
