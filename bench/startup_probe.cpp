// Start-up as the user meets it: programs started (a plain fork, exec and wait) over and over, in
// strict turns within one invocation (one run of each command a turn, the order turned round by
// one each turn: A B, B A, A B ...), each timed to the same end: its exit, its first key wait, or the frame it draws
// seen whole where the user sees it (read from a pseudo-terminal of the probe's own, from an
// attached tmux client's terminal, or drawn into a window on the X server). The first command is
// the reference that every other is compared with, turn by turn. Prints one line of JSON: each
// command's median and spread, its ratio to the reference with the extra time in microseconds
// beside it, and whether the machine's load left the figures usable. A run that ends on a signal the probe did not send (a crash) reached no end:
// it is failed, and a command with such runs is unusable, however quick its runs were.
//
// usage: startup_probe [options] -- [NAME=VALUE...] PROGRAM [ARGUMENTS...] [-- ...]
//   --until=exit|key-wait|frame|window-frame   the end each run is timed to (exit)
//   --terminal=pty|tmux   for frame: the probe's own 80 x 25 pseudo-terminal, or a tmux client
//                         it attaches to the session it runs in (pty)
//   --stdin=null|pipe|inherit   for exit and key-wait: /dev/null, an empty pipe kept open, or
//                               the probe's own (null)
//   --keys=TEXT   for frame: after the first frame, each character typed in turn and the frame
//                 it brings timed from the typing
//   --runs=N (200) turns counted (a run of each command a turn), --warmup=N (3) turns not
//   counted, --quiet-ms=N (30; 150 for windows)
//   --output=FILE  the JSON line, written whole under another name first
//   --capture      for frame on the probe's own terminal: the first command run once, and the
//                  bytes of its first frame, as it wrote them, are the output instead (with
//                  --output, what it wrote at its end, SIGTERM sent, goes to FILE.end)
//   --helper=PID   a process that works for the runs (the X server of the windows): its
//                  processor time is not counted as other work's
//
// Nothing is pinned to a processor and the child does nothing before its exec but take its
// standard files: the programs start as a shell starts them. The key wait is read from
// /proc/PID/syscall, which takes a lock that an exec needs, so it is read only once the program's
// name shows its exec is over. A program's preemptions (involuntary context switches) tell of
// other work only when it runs one thread (to the exit or the key wait); the figure is judged by
// them, by the host's steal and by how busy the other processes kept the machine (/proc/stat less
// the probe's own, its programs' and its helpers').
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/probe/child_process.h"
#include "bench/probe/proc_files.h"
#include "bench/probe/run_figures.h"
#include "bench/probe/terminal_output.h"
#ifdef VESTO_PROBE_WINDOWS
#include "bench/probe/window_frames.h"
#endif

namespace vesto::bench {
namespace {

using namespace std::chrono_literals;

constexpr auto kRunLimit = 10s;      // the longest a program may take to its end
constexpr auto kEndLimit = 2s;       // after SIGTERM, before SIGKILL
constexpr const char* kTmux = "/usr/bin/tmux";  // Debian's, as tools/install-deps installs it
constexpr int kColumns = 80;
constexpr int kRows = 25;

enum class Until { Exit, KeyWait, Frame, WindowFrame };
enum class Terminal { Pty, Tmux };
enum class Input { Null, Pipe, Inherit };

struct Command {
  std::vector<std::string> assignments;
  std::vector<std::string> words;
};

struct Options {
  Until until = Until::Exit;
  Terminal terminal = Terminal::Pty;
  Input input = Input::Null;
  std::string keys;
  int runs = 200;
  int warmup = 3;
  std::chrono::milliseconds quiet{0};
  std::string output;
  bool capture = false;
  std::vector<pid_t> helpers;  // processes that work for the runs (the X server): not "others"
  std::vector<Command> commands;
};

const char* untilName(Until until) {
  switch (until) {
    case Until::KeyWait: return "key-wait";
    case Until::Frame: return "frame";
    case Until::WindowFrame: return "window-frame";
    default: return "exit";
  }
}

// `arg` is `--name=VALUE`: VALUE into `value`.
bool takes(std::string_view arg, std::string_view name, std::string_view& value) {
  if (!arg.starts_with(name)) return false;
  value = arg.substr(name.size());
  return true;
}

int number(std::string_view text) { return std::atoi(std::string(text).c_str()); }

bool parse(int argc, char** argv, Options& options) {
  int at = 1;
  for (; at < argc && std::string_view(argv[at]) != "--"; ++at) {
    const std::string_view arg = argv[at];
    std::string_view v;
    if (takes(arg, "--until=", v)) {
      if (v == "exit") options.until = Until::Exit;
      else if (v == "key-wait") options.until = Until::KeyWait;
      else if (v == "frame") options.until = Until::Frame;
      else if (v == "window-frame") options.until = Until::WindowFrame;
      else return false;
    } else if (takes(arg, "--terminal=", v)) {
      if (v == "pty") options.terminal = Terminal::Pty;
      else if (v == "tmux") options.terminal = Terminal::Tmux;
      else return false;
    } else if (takes(arg, "--stdin=", v)) {
      if (v == "null") options.input = Input::Null;
      else if (v == "pipe") options.input = Input::Pipe;
      else if (v == "inherit") options.input = Input::Inherit;
      else return false;
    } else if (takes(arg, "--keys=", v)) {
      options.keys = v;
    } else if (takes(arg, "--runs=", v)) {
      options.runs = number(v);
    } else if (takes(arg, "--warmup=", v)) {
      options.warmup = number(v);
    } else if (takes(arg, "--quiet-ms=", v)) {
      options.quiet = std::chrono::milliseconds(number(v));
    } else if (takes(arg, "--output=", v)) {
      options.output = v;
    } else if (arg == "--capture") {
      options.capture = true;
    } else if (takes(arg, "--helper=", v)) {
      options.helpers.push_back(number(v));
    } else {
      return false;
    }
  }
  for (; at < argc; ++at) {
    if (std::string_view(argv[at]) == "--") {
      options.commands.emplace_back();
      continue;
    }
    Command& command = options.commands.back();
    const std::string word = argv[at];
    if (command.words.empty() && word.find('=') != std::string::npos && word[0] != '/') {
      command.assignments.push_back(word);
    } else {
      command.words.push_back(word);
    }
  }
  if (options.quiet.count() <= 0) options.quiet = options.until == Until::WindowFrame ? 150ms : 30ms;
  const bool commands_whole = std::all_of(options.commands.begin(), options.commands.end(),
                                          [](const Command& c) { return !c.words.empty(); });
  if (options.capture && (options.until != Until::Frame || options.terminal != Terminal::Pty)) {
    return false;
  }
  return !options.commands.empty() && commands_whole && options.runs > 0 && options.warmup >= 0;
}

// The processors' times, summed over the machine and for one processor.
std::vector<ProcessorTime> sampleProcessors() {
  return processorTimes(readSmallFile("/proc/stat").value_or(""));
}

double microsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

// What one run of a command gave.
struct RunResult {
  std::optional<double> micros;
  // The program ran one thread: then its involuntary context switches tell of other work. (Drawing a frame, a program also hands the
  // processor to the terminal's reader at every write.)
  bool preemption_tells = false;
  bool exec_failed = false;
  std::size_t bytes = 0;
  std::vector<std::optional<double>> keys;
  Ending ending;
};

// The tmux that the probe runs in: its server, and the client the probe attaches on a terminal
// of its own, whose output is the frame as drawn.
struct TmuxSession {
  pid_t server = -1;
  std::optional<PseudoTerminal> client_terminal;
  std::optional<ChildProcess> client;
};

class Probe {
 public:
  explicit Probe(Options options) : options_(std::move(options)) {}

  std::optional<std::string> prepare();
  RunResult runOnce(const Command& command);
  pid_t tmuxServer() const { return tmux_.server; }
  const std::string& frameBytes() const { return frame_bytes_; }
  const std::string& endBytes() const { return end_bytes_; }

 private:
  bool programWaits(pid_t pid) const;
  bool programSettled(ChildProcess& child) const;
  // The descriptor the frames are read from (a terminal's master).
  int frameSource() const {
    return options_.terminal == Terminal::Tmux ? tmux_.client_terminal->master() : pty_->master();
  }

  Options options_;
  std::string frame_bytes_;  // the last first frame read, with --capture
  std::string end_bytes_;    // and what the program wrote at its end
  std::optional<PseudoTerminal> pty_;
  TmuxSession tmux_;
#ifdef VESTO_PROBE_WINDOWS
  std::unique_ptr<WindowFrames> windows_;
#endif
};

std::optional<std::string> Probe::prepare() {
  if (options_.until == Until::WindowFrame) {
#ifdef VESTO_PROBE_WINDOWS
    std::string problem;
    windows_ = WindowFrames::connect(problem);
    if (!windows_) return problem;
    return std::nullopt;
#else
    return std::string("built without the X DAMAGE extension (libxdamage-dev)");
#endif
  }
  if (options_.until != Until::Frame) return std::nullopt;
  if (options_.terminal == Terminal::Pty) {
    auto terminal = PseudoTerminal::open(kColumns, kRows);
    if (!terminal) return std::string("no pseudo-terminal");
    pty_.emplace(std::move(*terminal));
    if (options_.capture && !writtenAsIs(pty_->master())) return std::string("cannot set the terminal");
    return std::nullopt;
  }
  // "socket,server pid,session" in the pane of a tmux server.
  const char* tmux = std::getenv("TMUX");
  if (tmux == nullptr) return std::string("--terminal=tmux runs in a tmux pane (TMUX is unset)");
  const std::string value = tmux;
  const std::size_t comma = value.find(',');
  const std::string socket = value.substr(0, comma);
  tmux_.server = std::atoi(value.c_str() + comma + 1);
  auto client_terminal = PseudoTerminal::open(kColumns, kRows);
  if (!client_terminal) return std::string("no pseudo-terminal for the tmux client");
  tmux_.client_terminal.emplace(std::move(*client_terminal));
  Clock::time_point started;
  Launch attach;
  attach.command = {kTmux, "-S", socket, "attach-session"};
  attach.assignments = {"TMUX=", "TERM=xterm-256color"};
  attach.terminal = tmux_.client_terminal->terminalPath();
  auto client = ChildProcess::start(attach, started);
  if (!client) return std::string("cannot start the tmux client");
  tmux_.client.emplace(std::move(*client));
  // Its first drawing of the pane, and its questions to the terminal, which nobody answers.
  readUntilSettled(frameSource(), 300ms, 5s, [] { return true; }, /*until_bytes=*/false);
  return std::nullopt;
}

// The threads of a running process (0 when it is gone): field 20 of /proc/PID/stat.
int threadCount(pid_t pid) {
  const std::string stat = readSmallFile("/proc/" + std::to_string(pid) + "/stat").value_or("");
  std::size_t at = stat.rfind(')');
  for (int field = 2; field < 20 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
  return at == std::string::npos ? 0 : std::atoi(stat.c_str() + at + 1);
}

bool Probe::programWaits(pid_t pid) const {
  return waitsForKey(readSmallFile("/proc/" + std::to_string(pid) + "/syscall").value_or(""));
}

// The frame is whole once the program waits for a key or has ended, and in tmux once the
// server has gone back to sleep too.
bool Probe::programSettled(ChildProcess& child) const {
  const bool program_done = child.waitForExit(0ms).has_value() || programWaits(child.pid());
  if (!program_done) return false;
  if (options_.terminal != Terminal::Tmux || options_.until != Until::Frame) return true;
  const auto state =
      processState(readSmallFile("/proc/" + std::to_string(tmux_.server) + "/stat").value_or(""));
  return state == 'S';
}

RunResult Probe::runOnce(const Command& command) {
  RunResult result;
  int input = -1;
  int keep_open = -1;
  if (options_.until == Until::Exit || options_.until == Until::KeyWait) {
    if (options_.input == Input::Null) {
      input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    } else if (options_.input == Input::Pipe) {
      int keys[2];
      if (::pipe2(keys, O_CLOEXEC) == 0) {
        input = keys[0];
        keep_open = keys[1];
      }
    }
  }
  Launch launch;
  launch.command = command.words;
  launch.assignments = command.assignments;
  launch.standard_input = input;
  // What a program writes where no terminal reads it goes nowhere, not into the probe's result.
  const int output = options_.until == Until::Frame ? -1 : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  launch.standard_output = output;
  if (options_.until == Until::Frame && options_.terminal == Terminal::Pty) {
    launch.terminal = pty_->terminalPath();
  }
  Clock::time_point started;
  std::optional<ChildProcess> child = ChildProcess::start(launch, started);
  if (input >= 0) ::close(input);
  if (output >= 0) ::close(output);
  if (!child) {
    if (keep_open >= 0) ::close(keep_open);
    return result;
  }

  switch (options_.until) {
    case Until::Exit:
      if (const auto ended = child->waitForExit(kRunLimit)) result.micros = microsBetween(started, *ended);
      break;
    case Until::KeyWait: {
      // The exec is over once the program's name is its own, not the probe's.
      const std::string comm = "/proc/" + std::to_string(child->pid()) + "/comm";
      const std::string own = readSmallFile("/proc/self/comm").value_or("");
      while (Clock::now() < started + kRunLimit && !child->waitForExit(0ms) &&
             readSmallFile(comm).value_or(own) == own) {
      }
      const std::string path = "/proc/" + std::to_string(child->pid()) + "/syscall";
      const int syscall_file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      char text[256];
      while (syscall_file >= 0 && Clock::now() < started + kRunLimit) {
        const ssize_t got = ::pread(syscall_file, text, sizeof text - 1, 0);
        if (got > 0 && waitsForKey(std::string_view(text, static_cast<std::size_t>(got)))) {
          result.micros = microsBetween(started, Clock::now());
          break;
        }
        if (child->waitForExit(0ms)) break;
      }
      if (syscall_file >= 0) ::close(syscall_file);
      break;
    }
    case Until::Frame: {
      const auto settled = [&] { return programSettled(*child); };
      frame_bytes_.clear();
      const Burst frame = readUntilSettled(frameSource(), options_.quiet, kRunLimit, settled,
                                           /*until_bytes=*/true,
                                           options_.capture ? &frame_bytes_ : nullptr);
      result.bytes = frame.bytes;
      // A program that ended counts only if it ended well (chafa, which draws and ends).
      const bool ended_badly = child->ended() && child->end(0ms).status != 0;
      if (frame.settled && frame.last_bytes && !ended_badly) {
        result.micros = microsBetween(started, *frame.last_bytes);
        for (const char key : options_.keys) {
          const Clock::time_point typed = Clock::now();
          std::optional<double> micros;
          if (writeAll(frameSource(), std::string(1, key))) {
            const Burst answer = readUntilSettled(frameSource(), options_.quiet, kRunLimit,
                                                  settled, /*until_bytes=*/true);
            if (answer.settled && answer.last_bytes) micros = microsBetween(typed, *answer.last_bytes);
          }
          result.keys.push_back(micros);
        }
      }
      break;
    }
    case Until::WindowFrame: {
#ifdef VESTO_PROBE_WINDOWS
      const Burst frames =
          windows_->readFrames(options_.quiet, kRunLimit, [&] { return !child->waitForExit(0ms).has_value(); });
      result.bytes = frames.bytes;
      if (frames.settled && frames.last_bytes) result.micros = microsBetween(started, *frames.last_bytes);
#endif
      break;
    }
  }
  result.preemption_tells = (options_.until == Until::Exit || options_.until == Until::KeyWait) &&
                            threadCount(child->pid()) <= 1;
  result.ending = child->end(kEndLimit);
  // Its exec failed: it never was the program asked for.
  if (WIFEXITED(result.ending.status) && WEXITSTATUS(result.ending.status) == kExecFailedStatus &&
      ::access(command.words[0].c_str(), X_OK) != 0) {
    result.exec_failed = true;
  }
  // A program that crashed reached no end, whenever it crashed: its time says nothing.
  if (result.ending.foreign_signal || result.exec_failed) {
    result.micros.reset();
    result.keys.clear();
  }
  if (keep_open >= 0) ::close(keep_open);
  // What the program's end makes the terminal draw (the screen given back) is read before the
  // next run starts.
  if (options_.until == Until::Frame) {
    end_bytes_.clear();
    readUntilSettled(frameSource(), options_.quiet, kEndLimit, [] { return true; },
                     /*until_bytes=*/false, options_.capture ? &end_bytes_ : nullptr);
  }
#ifdef VESTO_PROBE_WINDOWS
  if (windows_) windows_->forgetWindows();
#endif
  return result;
}

// One command's results over the invocation.
struct CommandFigures {
  int failed = 0;
  int crashed = 0;  // of the failed: ended by a signal the probe did not send
  int killed = 0;
  int preempted = 0;
  int single_threaded = 0;  // runs whose preemption tells something
  int counted = 0;
  std::size_t bytes = 0;
  std::vector<std::vector<double>> keys;  // keys[k]: the times of key k
};

std::string figureText(const Spread& spread, const char* prefix) {
  char text[256];
  std::snprintf(text, sizeof text,
                "\"%smedian_us\": %.1f, \"%sp10_us\": %.1f, \"%sp90_us\": %.1f, \"%smin_us\": %.1f",
                prefix, spread.median, prefix, spread.p10, prefix, spread.p90, prefix, spread.min);
  return text;
}

std::string jsonString(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

double processTimeSeconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A process's own processor time in seconds, from /proc/PID/stat (0 when unreadable).
double processorSecondsOf(pid_t pid) {
  if (pid <= 0) return 0.0;
  const std::string stat = readSmallFile("/proc/" + std::to_string(pid) + "/stat").value_or("");
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return 0.0;
  std::size_t at = name_end + 2;
  // Fields after the name, from the state (field 3); utime and stime are fields 14 and 15.
  unsigned long long utime = 0, stime = 0;
  for (int field = 3; field <= 15 && at < stat.size(); ++field) {
    const std::size_t end = std::min(stat.find(' ', at), stat.size());
    if (field == 14) utime = std::strtoull(stat.c_str() + at, nullptr, 10);
    if (field == 15) stime = std::strtoull(stat.c_str() + at, nullptr, 10);
    at = end + 1;
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::string loadAverage() {
  const std::string text = readSmallFile("/proc/loadavg").value_or("");
  std::size_t at = 0;
  for (int field = 0; field < 3 && at != std::string::npos; ++field) at = text.find(' ', at + 1);
  return text.substr(0, at);
}

// `text` on standard output, or into `output` whole (written under another name first).
int writeOut(const std::string& output, const std::string& text) {
  if (output.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  const std::string partial = output + ".partial";
  std::FILE* file = std::fopen(partial.c_str(), "w");
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
      std::fclose(file) != 0 || std::rename(partial.c_str(), output.c_str()) != 0) {
    std::perror("startup_probe: cannot write the result");
    return 1;
  }
  return 0;
}

// The first command's first frame, as it wrote it (warm-up runs first, as for the figures).
std::string captureFrame(Probe& probe, const Options& options) {
  for (int run = 0; run < options.warmup; ++run) static_cast<void>(probe.runOnce(options.commands[0]));
  const RunResult result = probe.runOnce(options.commands[0]);
  return result.micros ? probe.frameBytes() : std::string();
}

int run(Options options) {
  Probe probe(options);
  if (const auto problem = probe.prepare()) {
    std::fprintf(stderr, "startup_probe: %s\n", problem->c_str());
    return 1;
  }
  if (options.capture) {
    const std::string frame = captureFrame(probe, options);
    if (frame.empty()) {
      std::fprintf(stderr, "startup_probe: the first command drew no whole frame\n");
      return 1;
    }
    if (!options.output.empty() && writeOut(options.output + ".end", probe.endBytes()) != 0) return 1;
    return writeOut(options.output, frame);
  }
  const std::size_t count = options.commands.size();
  TurnTimes turns;
  std::vector<CommandFigures> figures(count);
  for (auto& command : figures) command.keys.resize(options.keys.size());

  const auto processors_before = sampleProcessors();
  std::vector<pid_t> helpers = options.helpers;
  helpers.push_back(probe.tmuxServer());
  const auto ownSeconds = [&] {
    double seconds = processTimeSeconds(RUSAGE_SELF) + processTimeSeconds(RUSAGE_CHILDREN);
    for (const pid_t helper : helpers) seconds += processorSecondsOf(helper);
    return seconds;
  };
  const double own_before = ownSeconds();
  const std::string load_before = loadAverage();
  const Clock::time_point measure_start = Clock::now();

  // Strict turns: one run of each command a turn, each turn starting one command further on.
  for (int turn = -options.warmup; turn < options.runs; ++turn) {
    const bool counts = turn >= 0;
    if (counts) turns.emplace_back(count);
    for (const std::size_t c : turnOrder(count, static_cast<std::size_t>(turn + options.warmup))) {
      const RunResult result = probe.runOnce(options.commands[c]);
      if (!counts) continue;
      CommandFigures& command = figures[c];
      ++command.counted;
      if (result.ending.killed) ++command.killed;
      if (result.ending.foreign_signal) ++command.crashed;
      if (result.preemption_tells) {
        ++command.single_threaded;
        if (result.ending.involuntary_switches > 0) ++command.preempted;
      }
      if (!result.micros) {
        ++command.failed;
        continue;
      }
      turns.back()[c].push_back(*result.micros);
      command.bytes = result.bytes;
      for (std::size_t k = 0; k < result.keys.size(); ++k) {
        if (result.keys[k]) command.keys[k].push_back(*result.keys[k]);
      }
    }
  }

  const double elapsed = std::chrono::duration<double>(Clock::now() - measure_start).count();
  const auto processors_after = sampleProcessors();
  const double own = ownSeconds() - own_before;
  unsigned long long busy_ticks = 0;
  std::size_t processors = 0;
  for (std::size_t cpu = 0; cpu < processors_after.size() && cpu < processors_before.size(); ++cpu) {
    if (processors_after[cpu].busy + processors_after[cpu].idle == 0) continue;
    ++processors;
    busy_ticks += processors_after[cpu].busy - processors_before[cpu].busy;
  }
  const double tick = 1.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  Disturbance disturbance;
  if (processors > 0 && elapsed > 0.0) {
    disturbance.others_busy_share = std::max(
        0.0, (static_cast<double>(busy_ticks) * tick - own) / (elapsed * static_cast<double>(processors)));
  }
  // The host's share of the processors.
  unsigned long long steal = 0, all = 0;
  for (std::size_t cpu = 0; cpu < processors_after.size() && cpu < processors_before.size(); ++cpu) {
    const ProcessorTime& a = processors_after[cpu];
    const ProcessorTime& b = processors_before[cpu];
    steal += a.steal - b.steal;
    all += (a.busy + a.idle + a.steal) - (b.busy + b.idle + b.steal);
  }
  if (all > 0) disturbance.steal_share = static_cast<double>(steal) / static_cast<double>(all);
  // A command's runs and its reference's meet the same machine: the more disturbed one counts.
  const auto preemptedShare = [&](std::size_t c) {
    const CommandFigures& command = figures[c];
    return command.single_threaded > 0
               ? static_cast<double>(command.preempted) / command.single_threaded
               : 0.0;
  };

  std::string line = "{\"until\": \"" + std::string(untilName(options.until)) + "\"";
  if (options.until == Until::Frame) {
    line += std::string(", \"terminal\": \"") + (options.terminal == Terminal::Tmux ? "tmux" : "pty") + "\"";
  }
  char text[512];
  std::snprintf(text, sizeof text,
                ", \"turns\": %zu, \"warmup_turns\": %d, \"seconds\": %.1f, "
                "\"load_average_before\": \"%s\", \"load_average_after\": \"%s\", "
                "\"others_busy_share\": %.3f, \"steal_share\": %.3f",
                turns.size(), options.warmup, elapsed, load_before.c_str(),
                loadAverage().c_str(), disturbance.others_busy_share, disturbance.steal_share);
  line += text;
  bool all_usable = true;
  std::string reasons;
  line += ", \"commands\": [";
  for (std::size_t c = 0; c < count; ++c) {
    const CommandFigures& command = figures[c];
    const Spread spread = spreadOf(runsOf(turns, c));
    std::string words;
    for (const std::string& word : options.commands[c].assignments) words += word + " ";
    for (const std::string& word : options.commands[c].words) words += word + " ";
    words.pop_back();
    std::string name = options.commands[c].words[0];
    name = name.substr(name.rfind('/') + 1);
    std::snprintf(text, sizeof text,
                  "{\"name\": %s, \"runs\": %zu, \"failed\": %d, \"crashed\": %d, "
                  "\"killed\": %d, \"preempted_share\": %.3f, \"bytes\": %zu, ",
                  jsonString(name).c_str(), runsOf(turns, c).size(), command.failed,
                  command.crashed, command.killed, preemptedShare(c), command.bytes);
    line += (c > 0 ? ", " : "") + std::string(text) + "\"command\": " + jsonString(words) + ", " +
            figureText(spread, "");
    const Ratio ratio = ratioToReference(turns, c);
    const bool compared = c > 0;
    Disturbance command_disturbance = disturbance;
    command_disturbance.preempted_share =
        std::max(preemptedShare(c), compared ? preemptedShare(0) : 0.0);
    const Verdict verdict = judge(compared ? &ratio : nullptr, command_disturbance);
    const bool failed = runsOf(turns, c).empty();
    if (compared) {
      const Extra extra = extraOverReference(turns, c);
      std::snprintf(text, sizeof text,
                    ", \"ratio\": %.3f, \"ratio_uncertainty\": %.3f, \"turn_ratio_p10\": %.3f, "
                    "\"turn_ratio_median\": %.3f, \"turn_ratio_p90\": %.3f, "
                    "\"extra_us\": %.1f, \"turn_extra_us_median\": %.1f",
                    ratio.overall, ratio.uncertainty(), ratio.by_turn.p10, ratio.by_turn.median,
                    ratio.by_turn.p90, extra.of_medians, extra.by_turn);
      line += text;
    }
    // A program that crashes in some runs is not the program whose start-up is asked for.
    const bool crashed = command.crashed > 0;
    const bool usable = verdict.usable && !failed && !crashed;
    const std::string reason = failed    ? "no run reached its end"
                               : crashed ? "runs ended on a signal the probe did not send"
                                         : verdict.reason;
    line += std::string(", \"usable\": ") + (usable ? "true" : "false") +
            ", \"unusable_because\": " + jsonString(reason);
    if (!options.keys.empty()) {
      line += ", \"keys\": [";
      for (std::size_t k = 0; k < command.keys.size(); ++k) {
        line += (k > 0 ? ", {" : "{") + figureText(spreadOf(command.keys[k]), "") + ", \"runs\": " +
                std::to_string(command.keys[k].size()) + "}";
      }
      line += "]";
    }
    line += "}";
    if (!usable) {
      all_usable = false;
      if (reasons.find(reason) == std::string::npos) reasons += (reasons.empty() ? "" : "; ") + reason;
    }
  }
  line += std::string("], \"usable\": ") + (all_usable ? "true" : "false") +
          ", \"unusable_because\": " + jsonString(reasons) + "}\n";

  return writeOut(options.output, line);
}

}  // namespace
}  // namespace vesto::bench

int main(int argc, char** argv) {
  vesto::bench::Options options;
  if (!vesto::bench::parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: startup_probe [--until=exit|key-wait|frame|window-frame] "
                 "[--terminal=pty|tmux] [--stdin=null|pipe|inherit] [--keys=TEXT] [--runs=N] "
                 "[--warmup=N] [--quiet-ms=N] [--output=FILE] [--capture] "
                 "-- [NAME=VALUE...] PROGRAM [ARGUMENTS...] [-- ...]\n");
    return 2;
  }
  return vesto::bench::run(std::move(options));
}
