// Start-up as the user waits for it: the time from starting a program (fork and exec) until it
// blocks waiting for its first key, over many runs; or, with --until-exit, until it ends. Prints
// the runs' median and spread as one line of JSON. With --against=PROGRAM, the runs take turns
// with runs of PROGRAM to its exit (the floor to compare with), so that both see the machine in
// the same state; the line then holds that program's figures and the ratio of the medians too.
//
// The key wait is read from /proc/PID/syscall: the headless display waits in poll() on standard
// input and its wake-up descriptor with no time limit, the terminal display in ppoll() on standard
// input with no time limit. No other wait of the programs looks like either before their first
// key. The program's standard input is a pipe kept open and empty (--stdin=pipe) or this
// process's own (--stdin=inherit, for a terminal); the run is ended with SIGTERM once it waits.
//
// Looking at /proc/PID/syscall over and over keeps a processor busy, and reading it takes a lock
// that an exec needs: so the watch stays on one processor and the programs run on another, and
// it first waits, asleep, until the program's exec is over.
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int runs = 200;
  int warmup = 10;
  bool until_exit = false;
  bool stdin_pipe = true;
  std::string output;             // where the JSON line goes; standard output when empty
  std::vector<char*> program;     // the command, null-terminated for execv
  std::vector<char*> against;     // the floor, run to its exit; empty when there is none
};

// What timeOneRun measures of one program.
struct Run {
  const std::vector<char*>& program;
  bool until_exit;
  bool stdin_pipe;
  const cpu_set_t* cpus;  // where the program runs; anywhere when null
};

// The watch keeps one processor busy while it looks: it stays on one processor, and the programs
// run on another, so that neither takes time from the other, and every program meets the same
// processor. Null when there is only one processor to use.
const cpu_set_t* pinWatchAndPickProgramProcessor(cpu_set_t& programs) {
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return nullptr;
  std::size_t picked[2] = {0, 0};
  int found = 0;
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE && found < 2; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) picked[found++] = cpu;
  }
  if (found < 2) return nullptr;
  cpu_set_t watch;
  CPU_ZERO(&watch);
  CPU_SET(picked[0], &watch);
  if (::sched_setaffinity(0, sizeof watch, &watch) != 0) return nullptr;
  CPU_ZERO(&programs);
  CPU_SET(picked[1], &programs);
  return &programs;
}

// What /proc/PID/syscall says: the system call a blocked process is in, with its arguments.
bool waitsForKey(int syscall_file) {
  char text[256];
  const ssize_t got = ::pread(syscall_file, text, sizeof text - 1, 0);
  if (got <= 0) return false;
  text[got] = '\0';
  char* at = text;
  const long number = std::strtol(at, &at, 10);
  unsigned long args[3] = {};
  for (unsigned long& arg : args) arg = std::strtoul(at, &at, 16);
  if (number == SYS_poll) {
    // poll(fds, 2, -1): standard input and the wake-up descriptor, no time limit.
    return args[1] == 2 && static_cast<int>(args[2] & 0xFFFFFFFFul) == -1;
  }
  if (number == SYS_ppoll) return args[1] == 1 && args[2] == 0;  // ppoll(fds, 1, NULL, ...)
  return false;
}

// One run: microseconds from the fork to the first key wait (or the exit); negative when the
// program ended or failed before it waited.
double timeOneRun(const Run& options) {
  int keys[2] = {-1, -1};
  // Closed by the exec: reading it returns once the program runs.
  int exec_done[2] = {-1, -1};
  auto closeAll = [&] {
    for (const int fd : {keys[0], keys[1], exec_done[0], exec_done[1]}) {
      if (fd >= 0) ::close(fd);
    }
  };
  if ((options.stdin_pipe && ::pipe2(keys, O_CLOEXEC) != 0) ||
      ::pipe2(exec_done, O_CLOEXEC) != 0) {
    closeAll();
    return -1.0;
  }
  const Clock::time_point start = Clock::now();
  const pid_t child = ::fork();
  if (child < 0) {
    closeAll();
    return -1.0;
  }
  if (child == 0) {
    if (options.cpus != nullptr) ::sched_setaffinity(0, sizeof *options.cpus, options.cpus);
    if (options.stdin_pipe) ::dup2(keys[0], STDIN_FILENO);
    ::execv(options.program[0], options.program.data());
    ::_exit(127);
  }
  if (options.stdin_pipe) ::close(keys[0]);
  ::close(exec_done[1]);
  // Not a look at the program before its exec is over: reading /proc/PID/syscall takes a lock
  // that the exec needs, and reads over and over would hold the exec up.
  char ignored;
  while (::read(exec_done[0], &ignored, 1) < 0 && errno == EINTR) {
  }
  ::close(exec_done[0]);

  double micros = -1.0;
  int status = 0;
  if (options.until_exit) {
    if (::waitpid(child, &status, 0) == child) {
      micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    }
  } else {
    const std::string path = "/proc/" + std::to_string(child) + "/syscall";
    const int syscall_file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const Clock::time_point give_up = start + std::chrono::seconds(10);
    bool ended = false;
    while (syscall_file >= 0 && Clock::now() < give_up) {
      if (waitsForKey(syscall_file)) {
        micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        break;
      }
      if (::waitpid(child, &status, WNOHANG) == child) {
        ended = true;
        break;
      }
    }
    if (syscall_file >= 0) ::close(syscall_file);
    if (!ended) {
      ::kill(child, micros >= 0.0 ? SIGTERM : SIGKILL);
      ::waitpid(child, &status, 0);
    }
  }
  if (options.stdin_pipe) ::close(keys[1]);
  return micros;
}

bool parse(int argc, char** argv, Options& options) {
  int at = 1;
  for (; at < argc; ++at) {
    const std::string_view arg = argv[at];
    if (arg == "--") {
      ++at;
      break;
    }
    if (arg.starts_with("--runs=")) {
      options.runs = std::atoi(argv[at] + 7);
    } else if (arg.starts_with("--warmup=")) {
      options.warmup = std::atoi(argv[at] + 9);
    } else if (arg == "--until-exit") {
      options.until_exit = true;
    } else if (arg == "--stdin=inherit") {
      options.stdin_pipe = false;
    } else if (arg == "--stdin=pipe") {
      options.stdin_pipe = true;
    } else if (arg.starts_with("--output=")) {
      options.output = argv[at] + 9;
    } else if (arg.starts_with("--against=")) {
      options.against = {argv[at] + 10, nullptr};
    } else {
      break;
    }
  }
  for (; at < argc; ++at) options.program.push_back(argv[at]);
  options.program.push_back(nullptr);
  return options.program.size() > 1 && options.runs > 0 && options.warmup >= 0;
}

double quantile(const std::vector<double>& sorted, double q) {
  const auto index = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(index, sorted.size() - 1)];
}

// The times of the runs that worked, sorted, and how many failed.
struct Times {
  std::vector<double> micros;
  int failed = 0;
  void add(double run) {
    if (run >= 0.0) {
      micros.push_back(run);
    } else {
      ++failed;
    }
  }
};

// `"median_us": ..., "p10_us": ..., "p90_us": ..., "min_us": ...` with `prefix` before each name.
std::string figures(const std::vector<double>& sorted, const char* prefix) {
  char text[256];
  std::snprintf(text, sizeof text,
                "\"%smedian_us\": %.1f, \"%sp10_us\": %.1f, \"%sp90_us\": %.1f, \"%smin_us\": %.1f",
                prefix, quantile(sorted, 0.5), prefix, quantile(sorted, 0.1), prefix,
                quantile(sorted, 0.9), prefix, sorted.front());
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: first_key_wait [--runs=N] [--warmup=N] [--until-exit] "
                 "[--stdin=pipe|inherit] [--against=PROGRAM] [--output=FILE] [--] "
                 "PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  cpu_set_t program_cpus;
  const cpu_set_t* cpus = pinWatchAndPickProgramProcessor(program_cpus);
  const Run measured{options.program, options.until_exit, options.stdin_pipe, cpus};
  const Run floor{options.against, /*until_exit=*/true, options.stdin_pipe, cpus};
  const bool compared = !options.against.empty();
  for (int run = 0; run < options.warmup; ++run) {
    static_cast<void>(timeOneRun(measured));
    if (compared) static_cast<void>(timeOneRun(floor));
  }
  Times times, floor_times;
  // In turns of a few runs each: a run right after one of the other program would pay for what
  // is still going on after that program's end (the kernel's and the terminal's work after a
  // larger program is more), so the first run of a turn is not counted.
  constexpr int kRunsATurn = 10;
  for (int counted = 0; counted < options.runs; counted += kRunsATurn - 1) {
    const int runs = std::min(kRunsATurn - 1, options.runs - counted);
    static_cast<void>(timeOneRun(measured));
    for (int run = 0; run < runs; ++run) times.add(timeOneRun(measured));
    if (!compared) continue;
    static_cast<void>(timeOneRun(floor));
    for (int run = 0; run < runs; ++run) floor_times.add(timeOneRun(floor));
  }
  std::sort(times.micros.begin(), times.micros.end());
  std::sort(floor_times.micros.begin(), floor_times.micros.end());
  std::string line;
  if (times.micros.empty() || (compared && floor_times.micros.empty())) {
    line = "{\"program\": \"" + std::string(options.program[0]) + "\", \"runs\": 0, \"failed\": " +
           std::to_string(times.failed + floor_times.failed) + "}\n";
  } else {
    line = "{\"program\": \"" + std::string(options.program[0]) + "\", \"until\": \"" +
           (options.until_exit ? "exit" : "first key wait") + "\", \"runs\": " +
           std::to_string(times.micros.size()) + ", \"failed\": " + std::to_string(times.failed) +
           ", " + figures(times.micros, "");
    if (compared) {
      char ratio[64];
      std::snprintf(ratio, sizeof ratio, "%.2f",
                    quantile(times.micros, 0.5) / quantile(floor_times.micros, 0.5));
      line += ", \"against\": \"" + std::string(options.against[0]) + "\", \"against_failed\": " +
              std::to_string(floor_times.failed) + ", " + figures(floor_times.micros, "against_") +
              ", \"ratio\": " + ratio;
    }
    line += "}\n";
  }
  if (options.output.empty()) {
    std::fputs(line.c_str(), stdout);
  } else {
    // Written whole under another name first: whoever waits for the file never reads half of it.
    const std::string partial = options.output + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "w");
    if (file == nullptr || std::fputs(line.c_str(), file) < 0 || std::fclose(file) != 0 ||
        std::rename(partial.c_str(), options.output.c_str()) != 0) {
      std::perror("first_key_wait: cannot write the result");
      return 1;
    }
  }
  return times.micros.empty() ? 1 : 0;
}
