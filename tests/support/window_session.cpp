// Xvfb, background programs and their windows for the window display's end-to-end tests; the
// tools are Debian's: Xvfb, xdotool, xwd (x11-apps) and /usr/bin/convert (imagemagick).
#include "tests/support/window_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <thread>

// Last: Xlib defines macros (None, Status, True, ...) that would clash with names above.
#include <X11/Xlib.h>

namespace vesto::testing {
namespace {

using namespace std::chrono_literals;

// Starts a private X server and a background program, then finds, drives and photographs the
// program's window to compare it with an expected screen. XvfbServer gives the display name that
// ProgramWindow passes to its tools; BackgroundProgram runs the program without blocking the test
// and keeps its status once reaped. ProgramWindow::find has to succeed first, because the other
// window operations use the id_ it stores. grab turns the window into a DecodedPng,
// windowDifference compares that with the framebuffer, and waitUntilShows repeats both until they
// match or time is up. Operations that return plain text use an empty one for success.
constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kXdotool = "/usr/bin/xdotool";
constexpr const char* kXwd = "/usr/bin/xwd";
constexpr const char* kConvert = "/usr/bin/convert";  // ImageMagick's, not a stand-in on PATH
constexpr auto kGrabInterval = 100ms;

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Waits for `pid` until `deadline`; true when it ended (status and usage filled in).
bool reapBy(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status,
            rusage& usage) {
  for (;;) {
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) return true;  // not ours to wait for any more
    // Checked after wait4, so a deadline of now still makes one try without sleeping; exited()
    // relies on that.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
}

std::string paletteDigitOf(const Rgb& colour) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t index = 0; index < kEgaPalette.size(); ++index) {
    if (kEgaPalette[index] == colour) return std::string(1, kDigits[index]);
  }
  return "?";
}

}  // namespace

// Does not throw when the server fails to start: failure_ then holds the reason, and display_ is
// set only as the last step.
XvfbServer::XvfbServer() {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) {
    failure_ = "pipe2 failed";
    return;
  }
  const std::string log_path = (folder_.path() / "xvfb.log").string();
  const pid_t child = ::fork();
  if (child < 0) {
    failure_ = "fork failed";
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  if (child == 0) {
    // Xvfb picks a free display number and writes it to descriptor 3, which survives exec, once
    // it takes clients.
    ::dup2(ready[1], 3);
    // Opened after descriptor 3 is in place, so neither file can land on 3 and be overwritten.
    const int null_fd = ::open("/dev/null", O_RDWR);
    const int log_fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(log_fd >= 0 ? log_fd : null_fd, STDERR_FILENO);
    // -noreset: by default the server starts afresh whenever its last client leaves, which the
    // tools do before the program has connected; a connection during the reset is refused.
    std::vector<std::string> arguments = {kXvfb,          "-displayfd", "3",   "-screen",
                                          "0",            "1600x1200x24", "-nolisten", "tcp",
                                          "-noreset"};
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
    ::execve(kXvfb, pointersTo(arguments).data(), pointersTo(environment).data());
    ::_exit(127);
  }
  pid_ = child;  // stopped by the destructor whatever follows
  ::close(ready[1]);
  std::string written;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (written.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) break;
    pollfd readable{.fd = ready[0], .events = POLLIN, .revents = 0};
    if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buffer[32];
    const ssize_t got = ::read(ready[0], buffer, sizeof buffer);
    // The parent has closed its write end, so a server that dies early gives end of file here at
    // once instead of using up the 30 s.
    if (got <= 0) break;
    written.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(ready[0]);
  const std::string number = written.substr(0, written.find('\n'));
  // Only digits count as a display number; "99\n" becomes ":99". Anything else is reported with
  // the server's own log.
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    failure_ = std::string("Xvfb did not start (is xvfb installed? tools/install-deps): ") + log();
    return;
  }
  display_ = ":" + number;
}

std::string XvfbServer::log() const { return readFile(folder_.path() / "xvfb.log"); }

XvfbServer::~XvfbServer() {
  // Without a child there is nothing to stop, and kill with 0 or -1 would signal whole groups of
  // processes.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  rusage usage{};
  // SIGTERM lets the server shut down in order; after 10 s it is killed, and the second wait reaps
  // it. folder_ is removed only after this body, so the log's folder is still there meanwhile.
  if (!reapBy(pid_, std::chrono::steady_clock::now() + 10s, status, usage)) {
    ::kill(pid_, SIGKILL);
    reapBy(pid_, std::chrono::steady_clock::now() + 10s, status, usage);
  }
}

// Output goes to files instead of pipes, so the program can write on while nobody reads;
// waitForEnd loads them afterwards.
BackgroundProgram::BackgroundProgram(const RunRequest& request) {
  std::vector<std::string> environment;
  for (const auto& [name, value] : request.environment) {
    if (name == "VESTO_RESTART" && value == "reboot") continue;
    environment.push_back(name + "=" + value);
  }
  std::vector<std::string> arguments{request.program.string()};
  arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
  const std::string output = (folder_.path() / "output").string();
  const std::string errors = (folder_.path() / "errors").string();
  started_ = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int null_fd = ::open("/dev/null", O_RDONLY);
    const int output_fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errors_fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(output_fd, STDOUT_FILENO);
    ::dup2(errors_fd, STDERR_FILENO);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    // Status 126 means the folder could not be entered, 127 that execve failed.
    if (!request.working_directory.empty() && ::chdir(request.working_directory.c_str()) != 0) {
      ::_exit(126);
    }
    ::execve(arguments[0].c_str(), pointersTo(arguments).data(), pointersTo(environment).data());
    ::_exit(127);
  }
  pid_ = child;
}

BackgroundProgram::~BackgroundProgram() {
  // Once reaped, the process id may belong to another process, so no signal is sent then.
  // waitForEnd reaps the killed child before folder_ goes.
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    waitForEnd(10s);
  }
}

bool BackgroundProgram::exited() {
  // The status can be collected only once; a second wait4 on the same id would fail.
  if (reaped_) return true;
  rusage usage{};
  if (!reapBy(pid_, std::chrono::steady_clock::now(), status_, usage)) return false;
  reaped_ = true;
  // The usage comes only with the reaping, so it is kept for waitForEnd.
  cpu_time_ = std::chrono::microseconds(
      (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1'000'000L + usage.ru_utime.tv_usec +
      usage.ru_stime.tv_usec);
  return true;
}

ProgramEnd BackgroundProgram::waitForEnd(std::chrono::seconds limit) {
  ProgramEnd end;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!exited()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      // The loop after the kill goes on until the child is reaped, because the lines below read
      // status_.
      end.timed_out = true;
      ::kill(pid_, SIGKILL);
      while (!exited()) std::this_thread::sleep_for(10ms);
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  end.wall_time = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started_);
  end.cpu_time = cpu_time_;
  if (WIFEXITED(status_)) end.exit_status = WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) end.end_signal = WTERMSIG(status_);
  end.output = readFile(folder_.path() / "output");
  end.errors = readFile(folder_.path() / "errors");
  return end;
}

// Runs one tool to its end against this server. HOME points into the grab folder, so settings or
// cache files a tool writes there stay out of the tester's home.
RunResult ProgramWindow::runTool(const std::string& tool, std::vector<std::string> arguments) {
  return runProgram(RunRequest{
      .program = tool,
      .arguments = std::move(arguments),
      .environment = {{"PATH", "/usr/bin:/bin"},
                      {"DISPLAY", server_.display()},
                      {"HOME", grabs_.path().string()}},
      .input = {},
      .working_directory = {},
      .time_limit = std::chrono::seconds(30),
  });
}

std::string ProgramWindow::find(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // A program that has ended will show no window, so the wait stops early with its status and
    // error text. It is reaped already, and waitForEnd returns at once.
    if (program_.exited()) {
      const ProgramEnd end = program_.waitForEnd(1s);
      return "the program ended (status " + std::to_string(end.exit_status) + ", signal " +
             std::to_string(end.end_signal) + ") before it showed a window: " + end.errors +
             "(the X server's log: " + server_.log() + ")";
    }
    const RunResult search =
        runTool(kXdotool, {"search", "--onlyvisible", "--pid", std::to_string(program_.pid())});
    // 127 is what the child in runProgram gives when execve fails.
    if (search.exit_status == 127) return "xdotool is missing: run tools/install-deps";
    if (search.exit_status == 0 && !search.output.empty()) {
      // xdotool prints one id per line and the first is taken: "4194307\n4194310\n" gives 4194307.
      id_ = search.output.substr(0, search.output.find('\n'));
      return "";
    }
    std::this_thread::sleep_for(kGrabInterval);
  }
  return "no window within " + std::to_string(limit.count()) + " s";
}

std::string ProgramWindow::pressKeys(const std::vector<std::string>& keys) {
  // One xdotool run does both steps: it waits for the window to have the focus, then sends the
  // keys 40 ms apart. Success means the keys were sent, not that the program has dealt with them.
  std::vector<std::string> arguments = {"windowfocus", "--sync", id_, "key", "--delay", "40"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  const RunResult typed = runTool(kXdotool, arguments);
  if (typed.exit_status != 0) {
    return "xdotool ended with " + std::to_string(typed.exit_status) + ": " + typed.errors;
  }
  return "";
}

// Asks the program to close as a window manager would, leaving the decision to it; nothing here
// starts a window manager that could do so.
std::string ProgramWindow::requestClose() {
  ::Display* display = XOpenDisplay(server_.display().c_str());
  if (display == nullptr) return "cannot connect to " + server_.display();
  // id_ is decimal text; std::stoul throws on an empty one, so find must have succeeded.
  const Window window = std::stoul(id_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With no event mask the event goes to the client that created the window. A result of 0 means
  // it could not be put into wire form.
  const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return sent != 0 ? "" : "XSendEvent failed";
}

std::string ProgramWindow::resize(int width, int height) {
  const RunResult resized = runTool(
      kXdotool, {"windowmove", "--sync", id_, "0", "0", "windowsize", "--sync", id_,
                 std::to_string(width), std::to_string(height)});
  if (resized.exit_status != 0) {
    return "xdotool ended with " + std::to_string(resized.exit_status) + ": " + resized.errors;
  }
  return "";
}

std::variant<DecodedPng, std::string> ProgramWindow::grab() {
  const std::string xwd_file = (grabs_.path() / "grab.xwd").string();
  const std::string png_file = (grabs_.path() / "grab.png").string();
  const RunResult dumped = runTool(kXwd, {"-id", id_, "-silent", "-out", xwd_file});
  if (dumped.exit_status != 0) {
    return "xwd ended with " + std::to_string(dumped.exit_status) + ": " + dumped.errors;
  }
  // PNG24: always 8-bit RGB, whatever few colours the picture has.
  const RunResult converted = runTool(kConvert, {xwd_file, "PNG24:" + png_file});
  if (converted.exit_status != 0) {
    return "convert ended with " + std::to_string(converted.exit_status) + ": " + converted.errors;
  }
  return readPngFile(png_file);
}

std::string ProgramWindow::waitUntilShows(const Framebuffer& expected, int block_width,
                                          int block_height, std::chrono::seconds limit) {
  return waitUntilShows(expected, WindowLayout{.block_width = block_width,
                                               .block_height = block_height},
                        limit);
}

std::string ProgramWindow::waitUntilShows(const Framebuffer& expected, const WindowLayout& layout,
                                          std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string last = "no grab was made";
  // Grabs at least once, even with a limit of 0. A failed grab is retried like a mismatch, and the
  // last reason is what the caller gets.
  do {
    auto grabbed = grab();
    if (auto* png = std::get_if<DecodedPng>(&grabbed)) {
      last = windowDifference(expected, layout, *png);
      if (last.empty()) return "";
    } else {
      last = std::get<std::string>(grabbed);
    }
    std::this_thread::sleep_for(kGrabInterval);
  } while (std::chrono::steady_clock::now() < deadline);
  return last;
}

std::string windowDifference(const Framebuffer& expected, int block_width, int block_height,
                             const DecodedPng& grab) {
  return windowDifference(
      expected, WindowLayout{.block_width = block_width, .block_height = block_height}, grab);
}

std::string windowDifference(const Framebuffer& expected, const WindowLayout& layout,
                             const DecodedPng& grab) {
  const int block_width = layout.block_width, block_height = layout.block_height;
  const int picture_width = Framebuffer::kWidth * block_width;
  const int picture_height = Framebuffer::kHeight * block_height;
  // A window size of 0 or less means as large as the picture: blocks of 2 x 4 on a 640 x 200
  // screen give 1280 x 800.
  const int width = layout.window_width > 0 ? layout.window_width : picture_width;
  const int height = layout.window_height > 0 ? layout.window_height : picture_height;
  // The expected colour of window pixel (x, y): the picture's, or black around it.
  const auto wanted = [&](int x, int y) {
    const int picture_x = x - layout.x, picture_y = y - layout.y;
    // Tested before dividing, because integer division rounds towards zero: -1 / 2 is 0 and would
    // pass for the first column.
    if (picture_x < 0 || picture_y < 0 || picture_x >= picture_width ||
        picture_y >= picture_height) {
      return kEgaPalette[0];
    }
    // Each screen pixel covers a whole block: with blocks 2 wide, picture_x 5 is screen column 2.
    return kEgaPalette[expected.at(picture_x / block_width, picture_y / block_height) & 0x0F];
  };
  // Sizes must agree first, since colourAt gives black outside the image and a grab too small
  // could pass for a black border.
  if (grab.width != width || grab.height != height) {
    return "the window is " + std::to_string(grab.width) + " x " + std::to_string(grab.height) +
           ", not " + std::to_string(width) + " x " + std::to_string(height);
  }
  int first_x = -1, first_y = -1;
  long differing = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (grab.colourAt(x, y) == wanted(x, y)) continue;
      if (differing++ == 0) {
        first_x = x;
        first_y = y;
      }
    }
  }
  if (differing == 0) return "";
  constexpr int kShown = 64;
  // Starts 8 pixels before the difference but keeps the 64 inside the window: at width 1280,
  // first_x 100 gives 92, 3 gives 0 and 1279 gives 1216.
  const int from = std::clamp(first_x - 8, 0, width - kShown);
  std::string want_digits, got_digits;
  for (int x = from; x < from + kShown; ++x) {
    want_digits += paletteDigitOf(wanted(x, first_y));
    got_digits += paletteDigitOf(grab.colourAt(x, first_y));
  }
  const int picture_x = first_x - layout.x, picture_y = first_y - layout.y;
  // Text cells are 8 screen pixels high and wide, counted from 1: with block_height 4, picture_y
  // 70 is screen row 17 and text row 3.
  const std::string place =
      picture_x < 0 || picture_y < 0 || picture_x >= picture_width || picture_y >= picture_height
          ? "outside the picture"
          : "in text row " + std::to_string(picture_y / block_height / 8 + 1) + " column " +
                std::to_string(picture_x / block_width / 8 + 1);
  // The three prefixes are 11 characters long each, so the marker stands under the differing
  // digit: first_x 100 with from 92 puts 8 more spaces before it.
  return std::to_string(differing) + " window pixels differ, the first at (" +
         std::to_string(first_x) + "," + std::to_string(first_y) + "), " + place + "; window row " +
         std::to_string(first_y) + " from x=" + std::to_string(from) + ":\n  expected " +
         want_digits + "\n  window   " + got_digits + "\n           " +
         std::string(static_cast<std::size_t>(first_x - from), ' ') + "^";
}

}  // namespace vesto::testing
