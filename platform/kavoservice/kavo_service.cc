// KavoService: runs the updater beside it with administrator rights on behalf
// of an unprivileged copy of the updater.
//
//   KavoService -c "sender=client&mark=kavo&dacl=high&cmd=runexe&exepath=..&args=.."
//
// Only the program "KavoUpdate" in this helper's own folder is run, named by
// its real absolute path, with the decoded arguments as its one argument (and
// "--data-dir=<folder>" as a second when the request names the folder).
// Started by root it runs the program itself; otherwise it asks pkexec, which
// authenticates the user. Exit code: 1 when the program ran, 3 when it ran and
// answered 3 (it started no setup), 2 when pkexec did not authorise it (the
// prompt was dismissed or failed: asking again shows the same prompt), 0 for
// everything else.
#include <limits.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/kavoservice/request.h"

extern char** environ;

namespace {

constexpr int kNotRun = 0;
constexpr int kRan = 1;
constexpr int kDeclined = 2;             // pkexec prompted and did not authorise
constexpr int kRanInstalledNothing = 3;  // the program's own answer, passed on
constexpr char kPkexec[] = "/usr/bin/pkexec";
constexpr char kAllowedProgram[] = "KavoUpdate";
constexpr char kDataDirSwitch[] = "--data-dir=";
// pkexec's answers when the user dismissed the prompt or was not authorised.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorised = 127;

void Report(const std::string& text) { std::fprintf(stderr, "KavoService: %s\n", text.c_str()); }

std::string DirName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::optional<std::string> OwnFolder() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length <= 0) return std::nullopt;
  return DirName(std::string(buffer, static_cast<std::size_t>(length)));
}

// The program must be the updater in this helper's folder, named without
// links or relative parts, a regular file that may be run.
bool IsAllowedProgram(const std::string& program) {
  if (program.empty() || program.front() != '/') return false;
  char resolved[PATH_MAX];
  if (!::realpath(program.c_str(), resolved) || program != resolved) return false;
  const std::optional<std::string> folder = OwnFolder();
  if (!folder || DirName(program) != *folder) return false;
  if (program.substr(program.rfind('/') + 1) != kAllowedProgram) return false;
  struct stat info {};
  return ::stat(program.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(program.c_str(), X_OK) == 0;
}

// pkexec by its absolute path. The test build asks a stand-in in its own
// folder, also when root runs it.
#ifdef KAVOSERVICE_TEST_PKEXEC
constexpr bool kRootAsksToo = true;
std::optional<std::string> PkexecPath() {
  const std::optional<std::string> folder = OwnFolder();
  if (!folder) return std::nullopt;
  return *folder + "/pkexec";
}
#else
constexpr bool kRootAsksToo = false;
std::optional<std::string> PkexecPath() { return std::string(kPkexec); }
#endif

// Runs argv and waits: its exit code, or nothing when it did not start.
std::optional<int> RunAndWait(const char* program, const char* const* argv) {
  pid_t pid = -1;
  const int error =
      ::posix_spawn(&pid, program, nullptr, nullptr, const_cast<char* const*>(argv), environ);
  if (error != 0) {
    Report(std::string("cannot start ") + program + ": " + std::strerror(error));
    return std::nullopt;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

int Run(const kavoservice::RunRequest& request) {
  // The data folder goes as a second argument; the environment does not pass pkexec.
  const std::string data_dir =
      request.data_dir.empty() ? std::string() : kDataDirSwitch + request.data_dir;
  const char* const extra = data_dir.empty() ? nullptr : data_dir.c_str();
  if (::geteuid() == 0 && !kRootAsksToo) {
    const char* const argv[] = {request.program.c_str(), request.arguments.c_str(), extra, nullptr};
    const std::optional<int> code = RunAndWait(request.program.c_str(), argv);
    if (!code) return kNotRun;
    return *code == kRanInstalledNothing ? kRanInstalledNothing : kRan;
  }
  const std::optional<std::string> pkexec = PkexecPath();
  if (!pkexec || ::access(pkexec->c_str(), X_OK) != 0) {
    Report("pkexec is not available");
    return kNotRun;
  }
  const char* const argv[] = {pkexec->c_str(), request.program.c_str(), request.arguments.c_str(),
                              extra, nullptr};
  const std::optional<int> code = RunAndWait(pkexec->c_str(), argv);
  if (!code) return kNotRun;
  // Asking pkexec again would put up the same prompt: the answer is final.
  if (*code == kPkexecDismissed || *code == kPkexecNotAuthorised) return kDeclined;
  return *code == kRanInstalledNothing ? kRanInstalledNothing : kRan;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[1]) != "-c") {
    Report("usage: KavoService -c <request>");
    return kNotRun;
  }
  const std::optional<kavoservice::RunRequest> request = kavoservice::ParseRunRequest(argv[2]);
  if (!request) {
    Report("request refused");
    return kNotRun;
  }
  if (!IsAllowedProgram(request->program)) {
    Report("program refused: " + request->program);
    return kNotRun;
  }
  return Run(*request);
}
