// Starting the facility from the settings, the wait points where interrupts are handled, and the
// ends of a run (exit, restart, exhausted input, the interrupt's default action, SIGTERM, SIGHUP).
#include "platform/facility/facility.h"

#include <sys/prctl.h>
#include <sys/reboot.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "platform/console/console_devices.h"
#include "platform/console/device_watch.h"
#include "platform/console/console_display.h"
#include "platform/console/fbdev_scanout.h"
#include "platform/console/kms_scanout.h"
#include "platform/console/vt_control.h"
#include "platform/facility/card_switching_display.h"
#include "platform/facility/composite_display.h"
#include "platform/facility/system_consoles.h"
#include "platform/window/bare_console.h"
#include "platform/window/display_server.h"
#include "platform/host/end_signals.h"
#include "platform/headless/headless_display.h"
#include "platform/host/interrupt_gate.h"
#include "platform/host/log_sender.h"
#include "platform/host/process_safety.h"
#include "platform/host/whole_file.h"
#include "platform/terminal/terminal_display.h"
#include "platform/window/window_display.h"

namespace vesto {
namespace {

constexpr int kStartModeTextColour = 7;  // light grey, as a PC's text screen starts
constexpr int kInterruptExitStatus = 128 + SIGINT;

Facility* g_facility = nullptr;

[[noreturn]] void failSetting(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.c_str());
  std::exit(kExitUnusableSetting);
}

// The default root is made when missing; a root that was asked for must already be a directory.
void prepareDriveC(const Settings& settings) {
  std::error_code error;
  if (settings.drive_c_is_default && !std::filesystem::exists(settings.drive_c, error)) {
    std::filesystem::create_directories(settings.drive_c, error);
    if (!error) ::chmod(settings.drive_c.c_str(), 0700);
  }
  if (!std::filesystem::is_directory(settings.drive_c, error)) {
    failSetting("VESTO_DRIVE_C: " + settings.drive_c.string() + " is not a directory" +
                (error ? ": " + error.message() : ""));
  }
}

bool systemConsoleRun();

// `waited_with_others`: the run waits on this terminal together with other inputs (the serial
// consoles, the kernel's device events), where a key typed must arrive as it is typed, not at
// the next Enter.
std::unique_ptr<Display> makeTerminalDisplay(bool waited_with_others) {
  const char* term = std::getenv("TERM");
  auto opened = TerminalDisplay::open(TerminalDisplay::Options{
      .input_fd = STDIN_FILENO,
      .output_fd = STDOUT_FILENO,
      .error_fd = STDERR_FILENO,
      .traits = traitsFromEnvironment([](const char* name) { return std::getenv(name); }),
      .term = term != nullptr ? term : "",
      .stays_raw = waited_with_others,
  });
  if (auto* problem = std::get_if<std::string>(&opened)) failSetting(*problem);
  return std::move(std::get<std::unique_ptr<TerminalDisplay>>(opened));
}

const char* environment(const char* name) { return std::getenv(name); }

// Whether the window has somewhere to show: the bare console that SDL_VIDEODRIVER asks for (its
// checks come when the window opens), or a display server that answers.
bool windowPossible() {
  return bareConsoleAsked(environment) || displayServerReachable(environment);
}

// The window, or one line on why it cannot be shown.
std::variant<std::unique_ptr<Display>, std::string> openWindow(const Settings& settings) {
  const bool bare_console = bareConsoleAsked(environment);
  std::vector<std::string> video_drivers;  // SDL_VIDEODRIVER, when set, chooses
  if (bare_console) {
    SystemConsoleDevices devices;
    if (auto problem = bareConsoleProblem(devices)) {
      return "the bare console cannot be used: " + *problem;
    }
  } else if (const char* asked = environment("SDL_VIDEODRIVER");
             asked == nullptr || *asked == '\0') {
    video_drivers = reachableVideoDrivers(environment);
    if (video_drivers.empty()) {
      return std::string("no display server answers (DISPLAY, WAYLAND_DISPLAY)");
    }
  }
  auto window = WindowDisplay::open(WindowDisplay::Options{
      .title = program_invocation_short_name,
      .scale = settings.window_scale,
      .bare_console = bare_console,
      .video_drivers = std::move(video_drivers),
      .signal_wakes = [] { return InterruptGate::instance().wakes(); },
  });
  if (auto* problem = std::get_if<std::string>(&window)) return "cannot open a window: " + *problem;
  return std::unique_ptr<Display>(std::get<std::unique_ptr<WindowDisplay>>(std::move(window)));
}

std::unique_ptr<Display> makeDisplay(const Settings& settings);

bool onVirtualTerminal() {
  int mode = 0;
  return systemVtControl().displayMode(STDIN_FILENO, mode) == 0;
}

bool sameTerminal(int a, int b) {
  struct stat first {}, second {};
  if (::fstat(a, &first) != 0 || ::fstat(b, &second) != 0) return false;
  return S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev;
}

// The card the console display drew on; none before, and where it drew on the framebuffer device.
std::string g_card_taken;

// A KMS card's scanout, or one line on why the card cannot show the picture (now).
std::variant<std::unique_ptr<Scanout>, std::string> takeCard(const std::string& path) {
  auto card = systemKmsCard(path);
  if (auto* problem = std::get_if<std::string>(&card)) return std::move(*problem);
  auto scanout = KmsScanout::take(std::move(std::get<0>(card)), path);
  if (auto* problem = std::get_if<std::string>(&scanout)) return std::move(*problem);
  g_card_taken = path;
  return std::unique_ptr<Scanout>(std::move(std::get<0>(scanout)));
}

// The framebuffer device of the card taken, which the text console shows once the card is given
// back; none where the picture is on the framebuffer device itself, or it cannot be taken.
std::unique_ptr<Scanout> takeTextConsoleMemory() {
  if (g_card_taken.empty()) return nullptr;
  const std::string path = textConsoleFramebuffer(g_card_taken);
  if (path.empty()) return nullptr;
  auto framebuffer = systemFbdevDevice(path);
  if (framebuffer.index() != 0) return nullptr;
  auto scanout = FbdevScanout::take(std::move(std::get<0>(framebuffer)), path);
  if (scanout.index() != 0) return nullptr;
  return std::move(std::get<0>(scanout));
}

// The first ready card, or one line on why none is.
std::variant<std::unique_ptr<Scanout>, std::string> takeReadyCard() {
  std::string failures;
  for (const std::string& path : findCards()) {
    auto taken = takeCard(path);
    if (taken.index() == 0) return taken;
    failures += (failures.empty() ? "" : "; ") + std::get<std::string>(taken);
  }
  if (failures.empty()) return std::string("no DRM card yet");
  return failures;
}

// What the first device taken at the start was: a card stays, a framebuffer device gives way to
// a card once one is ready.
struct TakenAtStart {
  bool card = false;
  std::string passed_over;  // the cards that could not show the picture, and why
};

// The first device that can be taken now, or one line on why none could; nothing is waited for.
std::variant<std::unique_ptr<Scanout>, std::string> takeConsoleDevice(TakenAtStart& taken_at_start) {
  std::string failures;
  for (const ConsoleDevice& device : findConsoleDevices()) {
    std::variant<std::unique_ptr<Scanout>, std::string> taken;
    if (device.kind == ConsoleDevice::Kind::Kms) {
      taken = takeCard(device.path);
    } else {
      auto framebuffer = systemFbdevDevice(device.path);
      if (auto* problem = std::get_if<std::string>(&framebuffer)) {
        taken = std::move(*problem);
      } else if (auto scanout = FbdevScanout::take(std::move(std::get<0>(framebuffer)), device.path);
                 scanout.index() == 0) {
        taken = std::unique_ptr<Scanout>(std::move(std::get<0>(scanout)));
      } else {
        taken = std::move(std::get<1>(scanout));
      }
    }
    if (taken.index() == 0) {
      taken_at_start.card = device.kind == ConsoleDevice::Kind::Kms;
      taken_at_start.passed_over = failures;
      return taken;
    }
    failures += (failures.empty() ? "" : "; ") + std::get<std::string>(taken);
  }
  if (failures.empty()) return std::string("no display device yet (/dev/dri/card*, /dev/fb0)");
  return failures;
}

void tellDisplay(const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
  // On a virtual terminal (a booting machine, as a rule) the line is soon gone from the screen:
  // it goes to the system log as well.
  static_cast<void>(programLog().send(LOG_DAEMON | LOG_WARNING, line));
}

std::variant<std::unique_ptr<ConsoleDisplay>, std::string> openConsoleDisplay(
    ConsoleDisplay::ScanoutTaker take_scanout) {
  const char* term = std::getenv("TERM");
  return ConsoleDisplay::open(ConsoleDisplay::Options{
      .terminal_fd = STDIN_FILENO,
      .bell_fd = sameTerminal(STDIN_FILENO, STDOUT_FILENO) ? STDOUT_FILENO : STDIN_FILENO,
      .term = term != nullptr && *term != '\0' ? term : "linux",
      .vt = &systemVtControl(),
      .take_scanout = std::move(take_scanout),
      .take_text_console_memory = takeTextConsoleMemory,
  });
}

// The display shown until a card is ready: the terminal display, waited on together with the
// kernel's device events.
std::unique_ptr<Display> textRendering(const Settings& instead) {
  if (instead.display == DisplayChoice::Terminal) return makeTerminalDisplay(true);
  return makeDisplay(instead);
}

// The console's own display on a virtual terminal: at once on what there is now (a ready card,
// else the framebuffer device, else the text rendering of the display the default rule picks
// without it), and, off a card, moved onto one once it is ready. Each fallback says why in one
// line. Off a virtual terminal, the display the default rule picks without it.
std::unique_ptr<Display> makeConsoleDisplay(const Settings& settings) {
  Settings instead = settings;
  instead.display = defaultDisplay(displaySurroundingsOfThisProcess(false, false));
  if (!onVirtualTerminal()) {
    std::fprintf(stderr, "%s: console: standard input is not a virtual terminal; using the %s display\n",
                 program_invocation_short_name, displayName(instead.display));
    return makeDisplay(instead);
  }
  TakenAtStart taken_at_start;
  auto console = openConsoleDisplay([&taken_at_start] { return takeConsoleDevice(taken_at_start); });
  CardSwitchingDisplay::Options options;
  if (auto* display = std::get_if<std::unique_ptr<ConsoleDisplay>>(&console)) {
    if (taken_at_start.card) return std::move(*display);
    options.reason_told = "console: " +
                          (taken_at_start.passed_over.empty() ? std::string("no DRM card yet")
                                                              : taken_at_start.passed_over) +
                          "; drawn on the framebuffer device until a card is ready";
    options.first_console = display->get();
    options.first = std::move(*display);
  } else {
    options.reason_told = "console: " + std::get<std::string>(console) + "; using the " +
                          displayName(instead.display) + " display until a card is ready";
    options.first = textRendering(instead);
  }
  tellDisplay(options.reason_told);
  auto watch = kernelDeviceWatch();
  if (auto* problem = std::get_if<std::string>(&watch)) {
    tellDisplay("console: " + *problem + "; a card is looked for every second");
  } else {
    options.watch = std::move(std::get<std::unique_ptr<DeviceWatch>>(watch));
  }
  options.take_card = takeReadyCard;
  options.open_console = [](std::unique_ptr<Scanout> card) {
    auto held = std::make_shared<std::unique_ptr<Scanout>>(std::move(card));
    return openConsoleDisplay([held]() -> std::variant<std::unique_ptr<Scanout>, std::string> {
      if (!*held) return std::string("the card was taken already");
      return std::move(*held);
    });
  };
  options.open_text = [instead] { return textRendering(instead); };
  options.tell = tellDisplay;
  return std::make_unique<CardSwitchingDisplay>(std::move(options));
}

// A window that was asked for by name and cannot be shown ends the run; one the default rule
// chose gives way, with one line, to the display the rule picks when no window is possible.
std::unique_ptr<Display> makeWindowDisplay(const Settings& settings) {
  auto window = openWindow(settings);
  if (auto* display = std::get_if<std::unique_ptr<Display>>(&window)) return std::move(*display);
  const std::string& problem = std::get<std::string>(window);
  if (settings.display_by_name) failSetting("VESTO_VIDEO: window: " + problem);
  Settings instead = settings;
  instead.display = defaultDisplay(displaySurroundingsOfThisProcess(
      /*window_possible=*/false, /*console_possible=*/onVirtualTerminal()));
  std::fprintf(stderr, "%s: %s; using the %s display\n", program_invocation_short_name,
               problem.c_str(), displayName(instead.display));
  return makeDisplay(instead);
}

std::unique_ptr<Display> makeDisplay(const Settings& settings) {
  switch (settings.display) {
    case DisplayChoice::Window:
      return makeWindowDisplay(settings);
    case DisplayChoice::Headless: {
      auto display = std::make_unique<HeadlessDisplay>(HeadlessDisplay::Options{
          .input_fd = STDIN_FILENO,
          .bell_fd = STDOUT_FILENO,
          .wake_fd = InterruptGate::instance().wakeFd(),
          .screen_base = settings.screen_base,
          .frames = settings.frames,
      });
      if (auto problem = display->checkOutputs()) failSetting(*problem);
      return display;
    }
    case DisplayChoice::Terminal:
      // On the system console the run may wait on the serial consoles as well.
      return makeTerminalDisplay(systemConsoleRun());
    case DisplayChoice::Console:
      return makeConsoleDisplay(settings);
  }
  failSetting("no display could be started");
}

// Whether this run is the system console's guard: started by the init system straight onto a
// virtual terminal (standard input) as the leader of its own session. A program run from a login
// shell on a virtual terminal never leads its session, and a terminal emulator's is no virtual
// terminal: those runs show on their own terminal alone.
bool systemConsoleRun() { return onVirtualTerminal() && ::getsid(0) == ::getpid(); }

std::string terminalName(int fd) {
  const char* name = ::ttyname(fd);
  if (name == nullptr) return "standard input";
  const std::string_view path(name);
  return std::string(path.substr(0, 5) == "/dev/" ? path.substr(5) : path);
}

std::string consoleName(const std::filesystem::path& path) {
  const std::string text = path.string();
  return text.rfind("/dev/", 0) == 0 ? text.substr(5) : text;
}

void tellConsoles(const std::string& line, int priority) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
  static_cast<void>(programLog().send(LOG_DAEMON | priority, line));
}

// The run's display with the other consoles it holds: on the system console, the kernel's
// consoles (less those VESTO_CONSOLES_SKIPPED names), and in every run those VESTO_CONSOLES_ADDED
// names. A console that cannot be held is passed over with one line; a run with no other console
// keeps its display alone.
std::unique_ptr<Display> withConsoles(const Settings& settings, std::unique_ptr<Display> main) {
  const bool system_console = systemConsoleRun();
  if (!system_console && settings.consoles_added.empty()) {
    if (const auto* switching = dynamic_cast<const CardSwitchingDisplay*>(main.get());
        switching != nullptr && switching->watching()) {
      std::vector<std::unique_ptr<Display>> alone;
      alone.push_back(std::move(main));
      return std::make_unique<CompositeDisplay>(std::move(alone));
    }
    return main;
  }
  std::string active;
  if (system_console) {
    if (auto text = readFileBounded(kActiveConsolesPath, 4096)) active = std::move(*text);
  }
  std::vector<std::unique_ptr<Display>> members;
  std::string names = terminalName(STDIN_FILENO);
  for (const std::filesystem::path& path :
       consoleTerminals(active, settings.consoles_skipped, settings.consoles_added)) {
    if (const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC); fd >= 0) {
      const bool own = sameTerminal(fd, STDIN_FILENO);
      ::close(fd);
      if (own) continue;  // the run's own terminal, held already
    }
    auto opened = openConsoleTerminal(path, settings.serial_term);
    if (auto* problem = std::get_if<std::string>(&opened)) {
      tellConsoles("console " + consoleName(path) + " passed over: " + *problem, LOG_WARNING);
      continue;
    }
    members.push_back(std::move(std::get<std::unique_ptr<Display>>(opened)));
    names += ", " + consoleName(path);
  }
  if (!members.empty() && main->inputWaitPoint().fd < 0) {
    tellConsoles(std::string("consoles passed over: the ") + displayName(settings.display) +
                     " display cannot wait together with others",
                 LOG_WARNING);
    return main;
  }
  static_cast<void>(programLog().send(LOG_DAEMON | LOG_INFO, "consoles: waiting on " + names));
  // A display that watches for a card waits on its keys and the kernel's events at once, as
  // one of several.
  const auto* switching = dynamic_cast<const CardSwitchingDisplay*>(main.get());
  if (members.empty() && (switching == nullptr || !switching->watching())) return main;
  std::vector<std::unique_ptr<Display>> displays;
  displays.reserve(members.size() + 1);
  displays.push_back(std::move(main));
  std::move(members.begin(), members.end(), std::back_inserter(displays));
  return std::make_unique<CompositeDisplay>(std::move(displays));
}

void endAtExit() {
  if (g_facility != nullptr) g_facility->endRun(RunEnd::Exit);
}

// SIGTERM or SIGHUP: the display gives the terminal back first, then the signal ends the process
// as it would have without us, so the sender sees it did.
[[noreturn]] void endBySignal(Facility& facility, int signal_number) {
  facility.endRun(RunEnd::Interrupt);
  std::fflush(nullptr);
  endByDefaultAction(signal_number);
}

}  // namespace

Facility& Facility::instance() {
  if (g_facility == nullptr) {
    makeProcessSafe();
    auto settings_or_error = readSettings(environment);
    if (auto* message = std::get_if<std::string>(&settings_or_error)) failSetting(*message);
    Settings settings = std::get<Settings>(std::move(settings_or_error));
    if (!settings.display_by_name) {
      // On a virtual terminal the console display shows the run, on a card once one is ready.
      const bool window_possible = windowPossible();
      settings.display = defaultDisplay(displaySurroundingsOfThisProcess(
          window_possible, !window_possible && onVirtualTerminal()));
    }
    prepareDriveC(settings);
    auto display = withConsoles(settings, makeDisplay(settings));
    // Never destroyed: the exit handler below still needs it after static destructors would run.
    g_facility = new Facility(std::move(settings), std::move(display));
    std::atexit(endAtExit);
  }
  return *g_facility;
}

Facility::Facility(Settings settings, std::unique_ptr<Display> display)
    : settings_(std::move(settings)),
      display_(std::move(display)),
      text_(start_text_, [this] { display_->bell(); }),
      keyboard_(*display_,
                Keyboard::Hooks{
                    .before_wait = [this] { present(); },
                    .on_interrupt_key =
                        [this] {
                          InterruptGate::instance().record();
                          dispatchInterrupts();
                        },
                    .on_signal_wake = [this] { dispatchInterrupts(); },
                    .on_input_gone = [this] { endForLostInput(); },
                }),
      line_reader_([this] { return keyboard_.getKey(); },
                   [this](std::string_view echo) { text_.consoleWrite(echo); }),
      drive_(settings_.drive_c) {
  InterruptGate::instance();  // from now on an interrupt waits for a wait point
  installEndSignalHandlers();  // and so do SIGTERM and SIGHUP
  // The pauses are the programs' clock: the kernel's usual slack of 50 µs a sleep, there to
  // gather wake-ups, would lengthen every 20 ms step of the prompt's slide by up to a quarter
  // of a per cent. Refused, the pauses are merely a little longer.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  text_.setColor(kStartModeTextColour);
}

void Facility::setVideoMode(int mode) {
  if (mode == kGraphicsMode) {
    display_->enterMode(VideoMode::Graphics);
    mode_ = VideoMode::Graphics;
    graphics_.fill(0);
    painter_.reset();
    text_.setSurface(graphics_cells_);
    text_.reset();
  } else if (mode == kStartMode) {
    display_->enterMode(VideoMode::Start);
    mode_ = VideoMode::Start;
    start_text_.clear();
    text_.setSurface(start_text_);
    text_.reset();
    text_.setColor(kStartModeTextColour);
  }
}

void Facility::clearScreen(ClearArea area) {
  switch (area) {
    case ClearArea::Screen:
      if (mode_ == VideoMode::Graphics) {
        graphics_.fill(0);
      } else {
        start_text_.clear();
      }
      text_.setPosition(1, 1);
      break;
    case ClearArea::Viewport:
      if (mode_ == VideoMode::Graphics) painter_.clearViewport();
      break;
    case ClearArea::TextWindow:
      text_.clearWindow();
      break;
  }
}

void Facility::consoleWrite(std::string_view text, bool newline_returns) {
  dispatchInterrupts();
  text_.consoleWrite(text, newline_returns);
}

void Facility::pause(std::int32_t counts) {
  // The pause counts from when it is asked for, so showing the screen first takes from it rather
  // than adding to it.
  const auto asked = std::chrono::steady_clock::now();
  present();
  // A pause of no length is still a wait point: a signal that came since the last one is served
  // here, or a program that polls for keys between such pauses would never see it.
  dispatchInterrupts();
  if (counts <= 0 || settings_.delay_ns == 0) return;
  const auto length = std::chrono::nanoseconds(static_cast<std::int64_t>(counts) * settings_.delay_ns);
  const auto deadline = asked + length;
  for (;;) {
    const auto remaining = deadline - std::chrono::steady_clock::now();
    if (remaining <= std::chrono::nanoseconds::zero()) break;
    display_->pause(std::chrono::duration_cast<std::chrono::nanoseconds>(remaining));
    dispatchInterrupts();
  }
}

void Facility::disableInterrupts() {
  InterruptGate::instance().disable();
  keyboard_.disable();
}

RunEnd restartEnd(RestartChoice restart) {
  return restart == RestartChoice::ExitStatus ? RunEnd::Exit : RunEnd::Restart;
}

void Facility::restartMachine() {
  if (mode_ != VideoMode::Start) setVideoMode(kStartMode);
  endRun(restartEnd(settings_.restart));
  if (settings_.restart == RestartChoice::Reboot) {
    ::sync();
    ::reboot(RB_AUTOBOOT);
    // Refused (no right to restart): the run still must not go on.
  }
  std::exit(kExitRestart);
}

void Facility::present() { display_->present(view()); }

void Facility::dispatchInterrupts() {
  if (const int end_signal = pendingEndSignal(); end_signal != 0) endBySignal(*this, end_signal);
  InterruptGate::instance().dispatch([this] { endByInterrupt(); });
}

void Facility::endRun(RunEnd how) {
  if (ended_) return;
  ended_ = true;
  if (display_->keepsLastFrame()) present();
  display_->endRun(how, view());
  std::fflush(stdout);
}

void Facility::endByInterrupt() {
  endRun(RunEnd::Interrupt);
  std::fflush(nullptr);
  // The interrupt's own default action, so the parent sees the program ended by it.
  std::signal(SIGINT, SIG_DFL);
  sigset_t interrupt_only;
  sigemptyset(&interrupt_only);
  sigaddset(&interrupt_only, SIGINT);
  sigprocmask(SIG_UNBLOCK, &interrupt_only, nullptr);
  std::raise(SIGINT);
  std::_Exit(kInterruptExitStatus);
}

void Facility::endForLostInput() {
  endRun(RunEnd::InputExhausted);
  std::exit(kExitInputExhausted);
}

}  // namespace vesto
