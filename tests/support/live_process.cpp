// Starting a child with a pipe for its keyboard and files for its output, and waiting for it.
#include "tests/support/live_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/process_runner.h"

namespace vesto::testing {

// Forks a child whose standard input is a pipe and whose output goes to two files, then lets the
// caller type, send signals and wait. The child runs as soon as the object exists. Both waits poll
// waitpid and hand a final status to noteEnd(), which sets ended_; after that the pid has been
// reaped, and neither signal() nor the destructor uses it. output() and errors() read the files
// afresh at each call.
LiveProcess::LiveProcess(const std::filesystem::path& program,
                         const std::map<std::string, std::string>& environment,
                         const std::filesystem::path& output_folder,
                         const std::filesystem::path& working_directory)
    : output_folder_(output_folder) {
  ::signal(SIGPIPE, SIG_IGN);
  // Both ends close at exec, so the program keeps only the copy that dup2 puts on its standard
  // input. If it inherited the write end, closeKeyboard() would never give it an end of file.
  int keyboard[2];
  if (::pipe2(keyboard, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  std::vector<std::string> environment_text;
  for (const auto& [name, value] : environment) {
    if (name == "VESTO_RESTART" && value == "reboot") continue;  // never a real restart here
    environment_text.push_back(name + "=" + value);
  }
  for (const std::string& setting : sanitizerSettings(environment)) environment_text.push_back(setting);
  std::vector<char*> environment_pointers;
  for (auto& entry : environment_text) environment_pointers.push_back(entry.data());
  environment_pointers.push_back(nullptr);
  // These strings are made before the fork, because a child forked from a process with several
  // threads may not allocate memory before exec.
  const std::string program_text = program.string();
  const std::string output_path = (output_folder / "stdout").string();
  const std::string errors_path = (output_folder / "stderr").string();
  const std::string directory_text = working_directory.string();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // The child resets SIGPIPE because an ignored signal stays ignored across execve.
  if (pid_ == 0) {
    const int output = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errors = ::open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(keyboard[0], STDIN_FILENO);
    ::dup2(output, STDOUT_FILENO);
    ::dup2(errors, STDERR_FILENO);
    ::signal(SIGPIPE, SIG_DFL);
    if (!directory_text.empty() && ::chdir(directory_text.c_str()) != 0) ::_exit(127);
    char* arguments[] = {const_cast<char*>(program_text.c_str()), nullptr};
    ::execve(program_text.c_str(), arguments, environment_pointers.data());
    ::_exit(127);
  }
  ::close(keyboard[0]);
  keyboard_fd_ = keyboard[1];
}

LiveProcess::~LiveProcess() {
  closeKeyboard();
  // SIGKILL also ends a stopped child, and the waitpid leaves no zombie behind.
  if (!ended_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void LiveProcess::type(const std::string& bytes) const {
  if (keyboard_fd_ >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(keyboard_fd_, bytes.data(), bytes.size());
  }
}

void LiveProcess::closeKeyboard() {
  if (keyboard_fd_ >= 0) ::close(keyboard_fd_);
  // The -1 turns later calls of type() and closeKeyboard() into no-ops, the destructor's included.
  keyboard_fd_ = -1;
}

void LiveProcess::signal(int signal_number) const {
  // A reaped pid may already belong to another process, hence the test.
  if (!ended_) ::kill(pid_, signal_number);
}

void LiveProcess::noteEnd(int status) {
  ended_ = true;
  if (WIFEXITED(status)) end_.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    end_.end_signal = WTERMSIG(status);
    end_.core_dumped = WCOREDUMP(status);
  }
}

LiveProcess::End LiveProcess::waitForEnd(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ended_) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      noteEnd(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      // A timeout returns an End of its own and leaves end_ alone, so the caller can wait again.
      End end;
      end.timed_out = true;
      return end;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return end_;
}

bool LiveProcess::waitForStop(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ended_) {
    int status = 0;
    // WUNTRACED makes waitpid report stops as well. An end seen here is noted, so a later
    // waitForEnd() returns it at once.
    if (::waitpid(pid_, &status, WNOHANG | WUNTRACED) == pid_) {
      if (WIFSTOPPED(status)) return true;
      noteEnd(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::string LiveProcess::output() const { return readFile(output_folder_ / "stdout"); }
std::string LiveProcess::errors() const { return readFile(output_folder_ / "stderr"); }

// The file may exist before its writer has finished filling it.
bool waitForFile(const std::filesystem::path& path, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace vesto::testing
