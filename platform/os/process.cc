/*
 * Reads processes from /proc. ListProcesses walks the numeric entries and hands each pid to
 * ReadProcess. ReadProcess needs both the program link and the Uid line of the status file, and
 * drops the process when either cannot be read, as when it exits between listing and reading.
 */
#include "platform/os/process.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/fundo/file_util.h"

namespace os {

namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

std::optional<std::string> ReadProgram(pid_t pid) {
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::string target(4096, '\0');
  const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
  // A target of 4096 bytes or more is refused, because readlink would truncate it without saying
  // so.
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
  target.resize(static_cast<std::size_t>(length));
  // The kernel appends " (deleted)" to the target when the program has been removed or replaced on
  // disk; stripping it gives back the path the program ran from.
  if (target.ends_with(kDeletedSuffix)) target.resize(target.size() - kDeletedSuffix.size());
  return target;
}

// Real and effective user from /proc/<pid>/status.
bool ReadOwners(pid_t pid, uid_t* real_uid, uid_t* effective_uid) {
  std::string status;
  if (!base::ReadFileToString("/proc/" + std::to_string(pid) + "/status", &status)) return false;
  const std::size_t line = status.find("\nUid:");
  if (line == std::string::npos) return false;
  char* end = nullptr;
  // Adding 5 skips "\nUid:", and strtoul skips the whitespace before each number. The line lists
  // real, effective, saved and filesystem uids, and only the first two are read.
  const char* cursor = status.c_str() + line + 5;
  const unsigned long real = std::strtoul(cursor, &end, 10);
  if (end == cursor) return false;
  cursor = end;
  const unsigned long effective = std::strtoul(cursor, &end, 10);
  if (end == cursor) return false;
  *real_uid = static_cast<uid_t>(real);
  *effective_uid = static_cast<uid_t>(effective);
  return true;
}

}  // namespace

std::optional<RunningProcess> ReadProcess(pid_t pid) {
  RunningProcess process;
  process.pid = pid;
  const std::optional<std::string> program = ReadProgram(pid);
  if (!program || !ReadOwners(pid, &process.real_uid, &process.effective_uid)) return std::nullopt;
  process.program = *program;
  return process;
}

std::vector<RunningProcess> ListProcesses() {
  std::vector<RunningProcess> processes;
  const std::unique_ptr<DIR, DirCloser> proc(::opendir("/proc"));
  if (!proc) return processes;
  while (const dirent* entry = ::readdir(proc.get())) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Only names that are all digits and positive pass, so ".", "..", "self" and "123abc" are
    // skipped.
    if (pid <= 0 || *end != '\0') continue;
    if (std::optional<RunningProcess> process = ReadProcess(static_cast<pid_t>(pid)))
      processes.push_back(std::move(*process));
  }
  return processes;
}

}  // namespace os
