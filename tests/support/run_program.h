// Runs another program from a test and waits for it.
#pragma once

#include <stdio.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zl::test {

// Runs `argv` (the program looked up on PATH) and waits; true when it exits 0.
bool RunProgram(const std::vector<std::string>& argv);

// A program started with the test's environment (in `folder` when given, its
// standard error to `error_file` when given); killed and reaped when the
// object goes, unless it ended first.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv,
                        const std::filesystem::path& folder = {},
                        const std::filesystem::path& error_file = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status once it has ended (128 + the signal when a signal ended
  // it); nothing while it runs.
  std::optional<int> ExitCode();

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
};

// A program run with its standard input and output on pipes (its standard
// error to `error_file` when given, appended); killed by its pid when the
// object goes, unless it ended first.
class PipedProcess {
 public:
  explicit PipedProcess(const std::vector<std::string>& argv,
                        const std::filesystem::path& error_file = {});
  ~PipedProcess();
  PipedProcess(const PipedProcess&) = delete;
  PipedProcess& operator=(const PipedProcess&) = delete;

  bool started() const { return pid_ > 0 && input_ && output_; }
  void Write(const std::string& text);
  void CloseInput();
  // The next line of its output without the line break; empty at its end.
  std::string ReadLine();
  // Writes `line` and a line break, then reads the answer line.
  std::string Ask(const std::string& line);
  void Kill();

 private:
  pid_t pid_ = -1;
  FILE* input_ = nullptr;
  FILE* output_ = nullptr;
};

}  // namespace zl::test
