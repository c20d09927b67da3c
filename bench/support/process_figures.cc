/*
 * Reads this process's CPU time through getrusage and its memory from /proc/self/status, and runs
 * other programs through posix_spawnp, collecting their standard output through a pipe.
 */
#include "bench/support/process_figures.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

extern char** environ;

namespace zl::bench {

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  // User and system times are added, each as seconds plus microseconds; 2 s and 500000 µs give
  // 2.5.
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

namespace {

// A "Vm...:" figure of /proc/self/status, in bytes.
int64_t StatusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The kernel gives these lines in kB, so the number after the key is multiplied by 1024; a key
  // that is absent gives 0.
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + key.size()) * 1024;
  return 0;
}

}  // namespace

int64_t PeakResidentBytes() { return StatusBytes("VmHWM:"); }

int64_t ResidentBytes() { return StatusBytes("VmRSS:"); }

std::string RunProgram(std::vector<std::string> arguments, bool echo) {
  if (arguments.empty()) return {};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, standard output becomes the write end of the pipe and the read end is closed.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must be closed, or the read loop would never see end of
  // file.
  close(pipe_fds[1]);
  std::string output;
  char buffer[256];
  ssize_t count;
  while ((count = read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<std::size_t>(count));
    if (!echo) continue;
    std::fwrite(buffer, 1, static_cast<std::size_t>(count), stdout);
    std::fflush(stdout);
  }
  close(pipe_fds[0]);
  if (spawned != 0) return {};
  int status = 0;
  waitpid(pid, &status, 0);
  return output;
}

}  // namespace zl::bench
