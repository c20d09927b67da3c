/*
 * Starts programs with posix_spawn, waits for child exits up to a deadline, and ends processes
 * chosen by name, folder and user. EndProcessNamed walks the listing from os::ListProcesses and
 * hands the first match to EndProcess. EndProcess opens a pidfd, rereads the process to confirm
 * the pid still names the same program, kills it through the pidfd and polls the pidfd for its
 * exit.
 */
#include "KavoUpdate2/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>

#include "platform/fundo/logging.h"
#include "platform/fundo/string_util.h"

extern char** environ;

namespace kavo {

namespace {

// How long EndProcess polls the pidfd for the killed process to end.
constexpr int kEndWaitMs = 100;
constexpr auto kPauseAfterEnd = std::chrono::milliseconds(50);

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsCandidate(const RunningProcess& process, const std::string& name, const std::string& folder,
                 const std::set<uid_t>& users) {
  // Both the real and the effective uid must be in users, so a set-uid program started by another
  // user is not matched.
  return process.pid != ::getpid() && users.contains(process.real_uid) &&
         users.contains(process.effective_uid) && ProgramLiesIn(process.program, folder) &&
         base::EqualsCaseInsensitiveASCII(BaseName(process.program), name);
}

// Ends `process` if it is still the same program of the same users.
bool EndProcess(const RunningProcess& process, const std::string& name, const std::string& folder,
                const std::set<uid_t>& users) {
  // Opening the pidfd first pins the process, so the check below and the signal apply to one
  // process even if the pid is reused afterwards.
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, process.pid, 0)));
  if (pidfd.get() < 0) {
    LOG(INFO) << "wait process exit failed.error code id " << errno;
    return false;
  }
  // The pid may have been reused between the listing and the pidfd: check again.
  const std::optional<RunningProcess> again = os::ReadProcess(process.pid);
  if (!again || !IsCandidate(*again, name, folder, users)) {
    LOG(INFO) << "wait process exit failed.error code id " << ESRCH;
    return false;
  }
  if (::syscall(SYS_pidfd_send_signal, pidfd.get(), SIGKILL, nullptr, 0) != 0) {
    LOG(INFO) << "TerminateProcess function call failed.";
    return false;
  }
  // A pidfd becomes readable when its process has ended.
  pollfd wait{pidfd.get(), POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&wait, 1, kEndWaitMs);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) {
    LOG(INFO) << "wait process exit failed.error code id " << errno;
    return false;
  }
  // The kill was sent but its end was not seen within 100 ms; this still counts as failure.
  if (ready == 0) return false;
  std::this_thread::sleep_for(kPauseAfterEnd);
  return true;
}

}  // namespace

bool ProgramLiesIn(const std::string& program, const std::string& folder) {
  // A relative or empty folder matches nothing.
  if (folder.empty() || folder.front() != '/') return false;
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  // The prefix ends in "/", so "/opt/kavo" matches "/opt/kavo/bin/x" but not "/opt/kavo2/x". The
  // program must also be longer than the prefix, so the folder itself never matches.
  return program.size() > prefix.size() && program.starts_with(prefix);
}

pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const StartOptions& options) {
  if (program.empty() || program.front() != '/') {
    LOG(ERROR) << "not an absolute program path: " << program;
    return -1;
  }
  std::vector<char*> argv;
  // argv[0] is the full program path. The strings are never written through; the const_cast only
  // fits posix_spawn's signature.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  std::vector<char*> envp;
  if (options.environment) {
    for (const std::string& entry : *options.environment)
      envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
  }

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child starts with an empty signal mask and with SIGPIPE and SIGCHLD at their default
  // actions; otherwise blocked masks and ignored dispositions would carry over from this process.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.new_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attributes, flags);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigaddset(&signals, SIGPIPE);
  sigaddset(&signals, SIGCHLD);
  posix_spawnattr_setsigdefault(&attributes, &signals);

  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(),
                                  options.environment ? envp.data() : environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    LOG(ERROR) << "cannot start " << program << ": " << std::strerror(error);
    return -1;
  }
  return pid;
}

std::optional<int> WaitForChild(pid_t pid, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    // A negative timeout blocks in waitpid; any other timeout polls with WNOHANG.
    const pid_t done = ::waitpid(pid, &status, timeout.count() < 0 ? 0 : WNOHANG);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return std::nullopt;
    if (done == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // A process killed by SIGKILL (9) gives 137.
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      continue;
    }
    // Polls every 5 ms until the deadline; a return of 0 means the child is still running.
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool EndProcessNamed(const std::string& name, const std::string& folder,
                     const std::set<uid_t>& users) {
  if (name.empty()) return false;
  for (const RunningProcess& process : ListProcesses()) {
    // Only the first match is tried; if ending it fails, later matches are not attempted.
    if (IsCandidate(process, name, folder, users)) return EndProcess(process, name, folder, users);
  }
  return false;
}

}  // namespace kavo
