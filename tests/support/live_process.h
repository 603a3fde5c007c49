// A real binary kept running while a test acts on it: keys typed whenever the test likes,
// signals sent to it, its end awaited. Its output goes to files in a folder of the test's.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

namespace vesto::testing {

class LiveProcess {
 public:
  // Starts `program` with exactly `environment`, in `working_directory` (empty: the test's own);
  // standard output and error go to `output_folder`.
  LiveProcess(const std::filesystem::path& program, const std::map<std::string, std::string>& environment,
              const std::filesystem::path& output_folder,
              const std::filesystem::path& working_directory = {});
  ~LiveProcess();  // kills it if it still runs
  LiveProcess(const LiveProcess&) = delete;
  LiveProcess& operator=(const LiveProcess&) = delete;

  pid_t pid() const { return pid_; }
  void type(const std::string& bytes) const;
  void closeKeyboard();
  void signal(int signal_number) const;

  struct End {
    int exit_status = -1;
    int end_signal = 0;
    bool core_dumped = false;  // the kernel wrote a core dump as the signal ended it
    bool timed_out = false;
  };
  End waitForEnd(std::chrono::milliseconds limit);
  // Waits until it has stopped (SIGSTOP, as the fault shim's STOP does): true, or false when it
  // ended or `limit` passed first. signal(SIGCONT) lets it go on.
  bool waitForStop(std::chrono::milliseconds limit);

  std::string output() const;
  std::string errors() const;

 private:
  void noteEnd(int wait_status);

  pid_t pid_ = -1;
  int keyboard_fd_ = -1;
  bool ended_ = false;
  End end_;
  std::filesystem::path output_folder_;
};

// Waits until `path` exists (true) or `limit` passes (false), without spinning hard.
bool waitForFile(const std::filesystem::path& path, std::chrono::milliseconds limit);

}  // namespace vesto::testing
