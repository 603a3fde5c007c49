// Running a child with pipes on all three standard streams, and temporary folders.
#include "tests/support/process_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <pwd.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vesto::testing {
namespace {

// Writes all of `text` to `fd`, again after an interrupted or short write; false when it cannot.
bool writeWhole(int fd, const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = ::write(fd, text, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

// Both ends close on exec, so the program started keeps only the copies that dup2 puts on its
// standard streams. The struct closes nothing itself; runProgram does.
struct Pipe {
  int read_end = -1, write_end = -1;
  Pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    read_end = ends[0];
    write_end = ends[1];
  }
};

// The -1 makes a second close harmless and lets poll skip the entry, both of which runProgram
// relies on.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// The child gets only the environment its request names, so the test's own sanitizer options have
// to be added. A value in the request wins over the test's.
std::vector<std::string> sanitizerSettings(const std::map<std::string, std::string>& environment) {
  std::vector<std::string> settings;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && environment.count(name) == 0) settings.push_back(std::string(name) + "=" + value);
  }
  return settings;
}

// Feeds the input and collects both outputs in one poll loop, so that neither side waits for ever
// on a full pipe, then reaps the child. SIGPIPE stays ignored in the test's process afterwards.
RunResult runProgram(const RunRequest& request, std::optional<RunAs> run_as) {
  // A child that ends before it has read all its input must not take the test down with it.
  ::signal(SIGPIPE, SIG_IGN);
  Pipe input, output, errors;
  std::vector<std::string> environment_text;
  for (const auto& [name, value] : request.environment) {
    // Only this exact value is left out; any other VESTO_RESTART reaches the child.
    if (name == "VESTO_RESTART" && value == "reboot") continue;
    environment_text.push_back(name + "=" + value);
  }
  for (const std::string& setting : sanitizerSettings(request.environment)) {
    environment_text.push_back(setting);
  }
  // execve takes arrays of pointers ended by a null. They point into environment_text, which must
  // not change from here on.
  std::vector<char*> environment;
  for (auto& entry : environment_text) environment.push_back(entry.data());
  environment.push_back(nullptr);
  std::vector<std::string> argument_text{request.program.string()};
  argument_text.insert(argument_text.end(), request.arguments.begin(), request.arguments.end());
  std::vector<char*> arguments;
  for (auto& argument : argument_text) arguments.push_back(argument.data());
  arguments.push_back(nullptr);

  // Taken before the fork, so the time limit and wall_time include starting the program.
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::dup2(input.read_end, STDIN_FILENO);
    ::dup2(output.write_end, STDOUT_FILENO);
    ::dup2(errors.write_end, STDERR_FILENO);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    // Groups and gid go first: once setuid has given up root, the process may no longer change
    // them.
    if (run_as && (::setgroups(0, nullptr) != 0 || ::setgid(run_as->gid) != 0 ||
                   ::setuid(run_as->uid) != 0)) {
      // write(2), not stdio: the child must not flush buffers it shares with the test. The exit
      // status is what the test reads; the line only explains it, so a line that cannot be
      // written changes nothing.
      const char* reason = std::strerror(errno);
      if (writeWhole(STDERR_FILENO, "process_runner: cannot become the requested user: ")) {
        if (writeWhole(STDERR_FILENO, reason)) writeWhole(STDERR_FILENO, "\n");
      }
      ::_exit(kCannotRunAs);
    }
    // Done as the new user, who must be able to enter the folder. 126 stands for a failed chdir
    // and 127 for a failed exec; a program that exits with these numbers itself looks the same.
    if (!request.working_directory.empty() && ::chdir(request.working_directory.c_str()) != 0) {
      ::_exit(126);
    }
    ::execve(request.program.c_str(), arguments.data(), environment.data());
    ::_exit(127);
  }
  // Were the parent to keep the write ends, the output pipes would never report their end and the
  // loop below would run to the time limit.
  closeFd(input.read_end);
  closeFd(output.write_end);
  closeFd(errors.write_end);

  RunResult result;
  std::size_t written = 0;
  // With nothing to send, the child sees the end of its input at once.
  if (request.input.empty()) closeFd(input.write_end);
  ::fcntl(input.write_end, F_SETFL, O_NONBLOCK);
  const auto deadline = started + request.time_limit;
  // Runs until both outputs are closed, not until the child ends: a grandchild that holds one open
  // keeps it going up to the time limit.
  while (output.read_end >= 0 || errors.read_end >= 0) {
    std::array<pollfd, 3> watched{{{output.read_end, POLLIN, 0},
                                   {errors.read_end, POLLIN, 0},
                                   {input.write_end, POLLOUT, 0}}};
    // Worked out anew each round, so the limit covers the whole run and not each wait. Less than a
    // whole millisecond left counts as none.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      ::kill(child, SIGKILL);
      break;
    }
    if (::poll(watched.data(), watched.size(), static_cast<int>(left.count())) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int stream = 0; stream < 2; ++stream) {
      int& fd = stream == 0 ? output.read_end : errors.read_end;
      // A hang-up is read as well: read first gives what is still in the pipe and then 0, which
      // closes the stream.
      if (fd < 0 || (watched[static_cast<std::size_t>(stream)].revents & (POLLIN | POLLHUP)) == 0) {
        continue;
      }
      char buffer[4096];
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got > 0) {
        (stream == 0 ? result.output : result.errors).append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        closeFd(fd);
      }
    }
    // An error or hang-up means the child no longer reads. The write then fails, with SIGPIPE
    // ignored, and the input is closed.
    if (input.write_end >= 0 && (watched[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t sent = ::write(input.write_end, request.input.data() + written,
                                   request.input.size() - written);
      // A pipe may take only a part: after 4000 of 10000 bytes the next write starts at byte 4000.
      if (sent > 0) written += static_cast<std::size_t>(sent);
      if (sent < 0 && errno != EAGAIN && errno != EINTR) closeFd(input.write_end);
      if (written == request.input.size()) closeFd(input.write_end);
    }
  }
  // Closed before the wait, so that a child still reading its input meets the end instead of
  // waiting for more.
  closeFd(input.write_end);
  closeFd(output.read_end);
  closeFd(errors.read_end);

  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.wall_time = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  // User and system time together: 1.2 s and 0.3 s give 1,500,000 microseconds.
  result.cpu_time = std::chrono::microseconds(
      (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1'000'000L + usage.ru_utime.tv_usec +
      usage.ru_stime.tv_usec);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.end_signal = WTERMSIG(status);
  return result;
}

namespace {

// Whether every folder from `path` up to the root may be entered by other users.
std::string unreachableFolder(const std::filesystem::path& path) {
  // Begins with the path itself, so for a program its own execute bit for others is tested too.
  // The first path that fails is returned, and an empty text when none does.
  for (std::filesystem::path reach = path; !reach.empty(); reach = reach.parent_path()) {
    struct stat status {};
    if (::stat(reach.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) {
      return reach.string();
    }
    // The root is its own parent, so without this the loop would not end.
    if (reach == reach.root_path()) break;
  }
  return {};
}

}  // namespace

// Hands the folder to an unprivileged user when the test runs as root; otherwise the result is
// empty and the child can run as it is. Both paths are checked before any owner changes, so a
// refusal there leaves the folder as it was.
Unprivileged unprivilegedFor(const std::filesystem::path& folder,
                             const std::filesystem::path& program) {
  if (::geteuid() != 0) return {};
  // These numbers serve only where the system has no "nobody" account.
  RunAs nobody{65534, 65534};
  if (const passwd* entry = ::getpwnam("nobody")) nobody = RunAs{entry->pw_uid, entry->pw_gid};
  // The folder itself need not be open to others, as it is about to belong to this user; only
  // those above it must be.
  if (auto blocked = unreachableFolder(folder.parent_path()); !blocked.empty()) {
    return {std::nullopt, blocked + " cannot be entered by other users"};
  }
  if (auto blocked = unreachableFolder(program); !blocked.empty()) {
    return {std::nullopt, blocked + " cannot be run by other users"};
  }
  if (::lchown(folder.c_str(), nobody.uid, nobody.gid) != 0) {
    return {std::nullopt, "cannot hand the test folder over"};
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // lchown changes a symbolic link itself, so a link in the folder does not hand over its target
    // outside.
    if (::lchown(entry.path().c_str(), nobody.uid, nobody.gid) != 0) {
      return {std::nullopt, "cannot hand " + entry.path().string() + " over"};
    }
  }
  return {nobody, ""};
}

TemporaryFolder::TemporaryFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/vesto-test-XXXXXX";
  // mkdtemp replaces the X's in place, so the pattern holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // A test may have taken the folder's own permissions away, and without them it could not be
  // emptied. Errors are ignored, as a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened gives an empty text, the same as an empty file.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

}  // namespace vesto::testing
