/*
 * Starts other programs from tests with posix_spawn and the test's own environment, in three
 * forms. RunProgram looks the program up on PATH and blocks until it ends. ChildProcess starts one
 * by its given path, optionally in another folder with its standard error sent to a file, and
 * reaps it lazily through ExitCode. PipedProcess spawns one with pipes on its standard input and
 * output and talks to it line by line. Both classes kill a program still running with SIGKILL and
 * reap it in their destructors, so no zombie outlives the object.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace zl::test {

bool RunProgram(const std::vector<std::string>& argv) {
  // args only borrows the buffers of the argv strings, which must outlive the spawn; the final
  // null ends the list for posix_spawnp.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  // A signal interrupting waitpid is retried; any other failure counts as the program not
  // succeeding.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::filesystem::path& folder,
                           const std::filesystem::path& error_file) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (!error_file.empty())
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  // ExitCode reaps the child when it has already ended, so only a child that is still running gets
  // killed here.
  if (pid_ <= 0 || ExitCode()) return;
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::optional<int> ChildProcess::ExitCode() {
  int status = 0;
  if (!exit_code_ && pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_)
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return exit_code_;
}

PipedProcess::PipedProcess(const std::vector<std::string>& argv,
                           const std::filesystem::path& error_file) {
  int in[2], out[2];
  // Both pipes are close-on-exec, yet the dup2 actions still give the child its copies on 0 and 1;
  // a failure here leaves both streams null, so started() is false.
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (!error_file.empty())
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends; if it kept the write end of out, ReadLine would never see
  // end of file after the child exits.
  close(in[0]);
  close(out[1]);
  input_ = fdopen(in[1], "w");
  output_ = fdopen(out[0], "r");
}

PipedProcess::~PipedProcess() {
  // Closing input first gives the child end of file before it is killed.
  if (input_) fclose(input_);
  if (output_) fclose(output_);
  Kill();
}

void PipedProcess::Write(const std::string& text) {
  if (!input_) return;
  fputs(text.c_str(), input_);
  fflush(input_);
}

void PipedProcess::CloseInput() {
  if (input_) fclose(input_);
  input_ = nullptr;
}

std::string PipedProcess::ReadLine() {
  std::string line;
  if (!output_) return line;
  // Stops at a line break or at end of output, so a last line without a break is returned as it
  // stands.
  for (int c; (c = fgetc(output_)) != EOF && c != '\n';) line += static_cast<char>(c);
  return line;
}

std::string PipedProcess::Ask(const std::string& line) {
  Write(line + "\n");
  return ReadLine();
}

void PipedProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace zl::test
