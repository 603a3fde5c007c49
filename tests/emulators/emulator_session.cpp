// The emulator's session: its folders and configuration, the driver script it runs, the requests
// the test sends the driver through a FIFO, and the window read back through Xlib.
#include "tests/emulators/emulator_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

// Last: Xlib defines macros (None, Status, True, ...) that would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vesto::emulators {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs in the emulator. Each request is one line of the FIFO `requests`: "show FILE" writes FILE
// to the terminal, "size" notes the terminal's rows and columns, "run NAME" clears the screen and
// runs NAME.sh under script(1), which keeps what the program wrote in NAME.bytes. Each request is
// noted in `done` once it is over; the end of the requests ends the driver, and so the emulator.
constexpr const char* kDriver = R"sh(#!/bin/sh
cd "$(dirname "$0")" || exit 1
stty -echo
exec 3<requests
echo ready >> done
while read -r kind name <&3; do
  case $kind in
    show) cat "$name" ;;
    size) echo "size $(stty size)" >> done
          continue ;;
    run) printf '\033[0m\033[H\033[2J'
         script -q -f -e -c "sh ./$name.sh" "$name.bytes" 3<&-
         echo "ended $name $?" >> done
         continue ;;
  esac
  echo "$kind $name" >> done
done
)sh";

constexpr const char* kXdotool = "/usr/bin/xdotool";

::Display* xDisplay(void* display) { return static_cast<::Display*>(display); }

// The search goes on behind the text just put in, so a `to` that holds `from` again is not
// expanded twice. `from` must not be empty: an empty string is found at every position and the
// loop would not end.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

// Binary PPM: a text header with the width, the height and the highest value 255, then three bytes
// for each pixel without padding between rows.
void writePpm(const Grab& grab, const fs::path& path) {
  std::ofstream file(path, std::ios::binary);
  file << "P6\n" << grab.width << " " << grab.height << "\n255\n";
  for (const std::uint32_t pixel : grab.pixels) {
    // The casts keep the low eight bits of each shifted value: 0x12AB34 gives the bytes 0x12, 0xAB
    // and 0x34.
    const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                         static_cast<char>(pixel)};
    file.write(rgb, 3);
  }
}

// Each step that fails leaves its reason in not_started_ and returns, so the members set later
// keep their defaults (-1, null, 0, empty). The destructor checks for these, which lets it clear
// up a session that came only part of the way.
EmulatorSession::EmulatorSession(const EmulatorLaunch& launch) {
  if (!server_.running()) {
    not_started_ = server_.failure();
    return;
  }
  // access() does not search PATH, so the first part of the command has to be a path to the
  // program. The test for an empty command comes first because front() needs an element.
  if (launch.command.empty() || ::access(launch.command.front().c_str(), X_OK) != 0) {
    not_started_ = (launch.command.empty() ? std::string("no command") : launch.command.front()) +
                   " is not installed (tools/install-deps installs it)";
    return;
  }
  const fs::path home = folder() / "home";
  const fs::path runtime = folder() / "run";
  fs::create_directories(home);
  fs::create_directories(runtime);
  // Owner only (0700), as the XDG rules ask of a runtime folder.
  fs::permissions(runtime, fs::perms::owner_all);
  // The names are paths relative to the home and may lie in subfolders, which are made first. Each
  // stream closes at the end of its statement, so the content is written out before the emulator
  // starts.
  for (const auto& [name, content] : launch.files) {
    const fs::path path = home / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
  }
  const fs::path driver = folder() / "driver.sh";
  std::ofstream(driver) << kDriver;
  fs::permissions(driver, fs::perms::owner_all);
  const fs::path requests = folder() / "requests";
  ::mkfifo(requests.c_str(), 0600);
  // Read and write: the open does not wait for the driver, and the driver's reads wait for lines.
  requests_fd_ = ::open(requests.c_str(), O_RDWR | O_CLOEXEC);

  std::map<std::string, std::string> environment = {
      {"PATH", "/usr/bin:/bin"},
      {"DISPLAY", server_.display()},
      {"HOME", home.string()},
      {"SHELL", "/bin/sh"},
      {"LANG", "C.UTF-8"},
      {"XDG_CONFIG_HOME", (home / ".config").string()},
      {"XDG_DATA_HOME", (home / ".local/share").string()},
      {"XDG_CACHE_HOME", (home / ".cache").string()},
      {"XDG_RUNTIME_DIR", runtime.string()},
  };
  // Entries of the launch replace the defaults above when the names are the same.
  for (const auto& [name, value] : launch.environment) {
    environment[name] = replaced(value, "{folder}", folder().string());
  }
  // Its output goes to a file of ours, readable while it runs.
  std::vector<std::string> arguments = {
      "-c", "exec \"$@\" > '" + (folder() / "emulator.log").string() + "' 2>&1", "sh"};
  // These come after "sh", which the shell takes as $0, so "$@" is exactly this command, with
  // blanks inside a part kept. The exec puts the command in the shell's place, so emulator_
  // watches the command's own process and not a shell around it.
  for (const std::string& part : launch.command) {
    arguments.push_back(
        replaced(replaced(part, "{driver}", driver.string()), "{folder}", folder().string()));
  }
  emulator_ = std::make_unique<testing::BackgroundProgram>(testing::RunRequest{
      .program = "/bin/sh",
      .arguments = arguments,
      .environment = environment,
      .input = {},
      .working_directory = home,
      .time_limit = std::chrono::seconds(600),
  });
  // Kept for the destructor, so that the stop command runs with the same home, runtime folder and
  // display as the emulator.
  stop_ = launch.stop;
  stop_environment_ = environment;
  if (!findWindow(60s)) {
    not_started_ = "no window within 60 s; the emulator said: " + emulatorLog();
    return;
  }
  // The window can be there before the driver has run. The driver writes "ready" only after it has
  // opened the FIFO, so requests sent from then on have a reader. This wait has 60 s of its own,
  // on top of those for the window.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (testing::readFile(folder() / "done").find("ready") == std::string::npos) {
    if (emulator_->exited() || std::chrono::steady_clock::now() > deadline) {
      not_started_ =
          "the window came but the driver did not start; the emulator said: " + emulatorLog();
      return;
    }
    std::this_thread::sleep_for(50ms);
  }
  // The window has the keyboard from the start, so that it looks the same in every grab.
  keys({});
}

// Closing our end takes away the FIFO's only writer, as the driver opens it for reading only. Its
// read then meets the end of the file, the loop ends and the emulator can leave by itself within 5
// s. Only after that come the stop command and the kill.
EmulatorSession::~EmulatorSession() {
  if (requests_fd_ >= 0) ::close(requests_fd_);  // the driver's end, then the emulator's
  if (emulator_) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!emulator_->exited() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
    }
    // Run even when the emulator has already exited, since what it stops may live on without the
    // window.
    if (!stop_.empty()) {
      testing::runProgram(testing::RunRequest{.program = stop_.front(),
                                              .arguments = {stop_.begin() + 1, stop_.end()},
                                              .environment = stop_environment_,
                                              .input = {},
                                              .working_directory = {},
                                              .time_limit = std::chrono::seconds(10)});
    }
    emulator_.reset();  // killed if still running
  }
  // Closed here, in the body, while server_ still exists: members are destroyed after it, and Xlib
  // ends the whole process when it finds its connection broken.
  if (display_ != nullptr) XCloseDisplay(xDisplay(display_));
}

std::string EmulatorSession::emulatorLog() const {
  return testing::readFile(folder() / "emulator.log");
}

// Looks through the direct children of the root every 100 ms and settles on the first pass that
// finds a fitting window. The connection opened here stays in display_ for the later grabs, also
// when no window is found.
bool EmulatorSession::findWindow(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  display_ = XOpenDisplay(server_.display().c_str());
  if (display_ == nullptr) return false;
  ::Display* display = xDisplay(display_);
  while (std::chrono::steady_clock::now() < deadline) {
    if (emulator_->exited()) return false;
    ::Window root_return = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    long largest = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count) !=
        0) {
      for (unsigned int index = 0; index < count; ++index) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[index], &attributes) == 0) continue;
        // Unmapped windows and input-only ones show no pixels.
        if (attributes.map_state != IsViewable || attributes.c_class != InputOutput) continue;
        const long area = static_cast<long>(attributes.width) * attributes.height;
        // Both sides must be over 100 pixels, and the largest area wins: 800x600 (480000) is taken
        // before 300x200 (60000), while 100x900 is passed over.
        if (area > largest && attributes.width > 100 && attributes.height > 100) {
          largest = area;
          window_ = children[index];
        }
      }
      if (children != nullptr) XFree(children);
    }
    if (window_ != 0) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// Whatever cannot be read gives an empty grab of 0 by 0, since the size is set only once the image
// is there. steadyGrab counts on this to tell a failed grab from a real one.
Grab EmulatorSession::grab() {
  Grab grab;
  if (display_ == nullptr || window_ == 0) return grab;
  ::Display* display = xDisplay(display_);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window_, &attributes) == 0) return grab;
  // From the root: what the screen shows where the window stands, child windows included.
  XImage* image = XGetImage(display, DefaultRootWindow(display), attributes.x, attributes.y,
                            static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return grab;
  grab.width = attributes.width;
  grab.height = attributes.height;
  grab.pixels.resize(static_cast<std::size_t>(grab.width * grab.height));
  for (int y = 0; y < grab.height; ++y) {
    for (int x = 0; x < grab.width; ++x) {
      // Row by row: with a width of 800, the pixel x = 5, y = 2 lands at 2 * 800 + 5 = 1605. The
      // mask keeps the 24 colour bits and drops whatever stands above them.
      grab.pixels[static_cast<std::size_t>(y * grab.width + x)] =
          static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
    }
  }
  XDestroyImage(image);
  return grab;
}

Grab EmulatorSession::steadyGrab(std::chrono::milliseconds interval, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  Grab last = grab();
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(interval);
    Grab next = grab();
    // Two empty grabs are equal too, so the second test is needed. Each grab is compared with the
    // one just before: A, B, B returns at the third. A pause in the drawing longer than `interval`
    // passes for the end of it.
    if (next == last && !next.empty()) return next;
    last = std::move(next);
  }
  return {};
}

// The newline goes out in the same write as the line, so the driver's read gets the request whole.
// A failed write is not reported here; show and waitForSize notice it when no answer comes before
// their limit.
void EmulatorSession::request(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(requests_fd_, text.data(), text.size()) < 0) return;
}

std::string EmulatorSession::show(const std::string& bytes, std::chrono::seconds limit) {
  // A new name for every call makes its line in `done` unique, and the newline in the search below
  // keeps "shown1" from matching "shown10". The line means that cat has ended, not that the
  // emulator has drawn everything; steadyGrab waits for that.
  const std::string name = "shown" + std::to_string(++shows_);
  std::ofstream(folder() / name, std::ios::binary) << bytes;
  request("show " + name);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (testing::readFile(folder() / "done").find("show " + name + "\n") == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return "the driver did not show " + name;
    std::this_thread::sleep_for(20ms);
  }
  return "";
}

std::string EmulatorSession::waitForSize(int columns, int rows, std::chrono::seconds limit) {
  // stty prints the rows first: 80 columns and 25 rows are wanted as "size 25 80".
  const std::string wanted = "size " + std::to_string(rows) + " " + std::to_string(columns) + "\n";
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string last = "no answer";
  std::size_t answers = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    request("size");
    // The answer to this request: one more "size" line than before.
    for (;;) {
      const std::string done = testing::readFile(folder() / "done");
      std::size_t count = 0, at = 0, latest = std::string::npos;
      // Counts the "size " entries and remembers where the last one starts; 5 is the length of
      // "size ".
      while ((at = done.find("size ", at)) != std::string::npos) {
        latest = at;
        ++count;
        at += 5;
      }
      if (count > answers) {
        answers = count;
        // The newline is taken along, so that the line can be compared with `wanted` as a whole.
        last = done.substr(latest, done.find('\n', latest) - latest + 1);
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) return "the driver did not answer";
      std::this_thread::sleep_for(20ms);
    }
    if (last == wanted) return "";
    std::this_thread::sleep_for(200ms);
  }
  return "the terminal stays at rows and columns \"" + last.substr(0, last.size() - 1) + "\"";
}

// Use a new name for each run, without blanks: it becomes part of file names and of a shell
// command, and ended() reads the first line for that name, so a second run would seem over at
// once.
void EmulatorSession::run(const std::string& name, const std::string& script) {
  std::ofstream(folder() / (name + ".sh")) << script;
  request("run " + name);
}

std::string EmulatorSession::bytes(const std::string& name) const {
  std::string written = testing::readFile(folder() / (name + ".bytes"));
  // A header whose newline has not been written yet is dropped whole, which leaves nothing.
  if (written.rfind("Script started", 0) == 0) {
    const std::size_t end = written.find('\n');
    written.erase(0, end == std::string::npos ? written.size() : end + 1);
  }
  const std::size_t footer = written.rfind("\nScript done");
  // The closing line is cut only once the run has ended, and only at its last occurrence, so the
  // same words written earlier by the program stay.
  if (footer != std::string::npos && ended(name)) written.erase(footer);
  return written;
}

bool EmulatorSession::ended(const std::string& name, int* status) const {
  const std::string done = testing::readFile(folder() / "done");
  // The blank after the name keeps "a" from matching a run called "ab".
  const std::size_t at = done.find("ended " + name + " ");
  if (at == std::string::npos) return false;
  // 7 is "ended " and the blank after the name: in "ended vi 3" the status stands at 7 + 2 = 9. It
  // is the program's own status, which script -e passes on.
  if (status != nullptr) *status = std::atoi(done.c_str() + at + 7 + name.size());
  return true;
}

bool EmulatorSession::waitForEnd(const std::string& name, std::chrono::seconds limit,
                                 int* status) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Asked before the clock is looked at, so a run already over counts even with a limit of zero.
  while (!ended(name, status)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::string EmulatorSession::keys(const std::vector<std::string>& names) {
  // Key presses go to the window that has the focus, so it is set first, and --sync waits until it
  // is there. Without names only the focus is set, which the constructor uses.
  std::vector<std::string> arguments = {"windowfocus", "--sync", std::to_string(window_)};
  if (!names.empty()) {
    arguments.insert(arguments.end(), {"key", "--delay", "60"});
    arguments.insert(arguments.end(), names.begin(), names.end());
  }
  const testing::RunResult typed = testing::runProgram(testing::RunRequest{
      .program = kXdotool,
      .arguments = arguments,
      .environment = {{"PATH", "/usr/bin:/bin"}, {"DISPLAY", server_.display()}},
      .input = {},
      .working_directory = {},
      .time_limit = std::chrono::seconds(30),
  });
  if (typed.exit_status != 0) {
    return "xdotool ended with " + std::to_string(typed.exit_status) + ": " + typed.errors;
  }
  return "";
}

}  // namespace vesto::emulators
