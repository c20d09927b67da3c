// Processes: started with an absolute path and an argument vector (never a
// shell), listed through /proc, and ended only when they belong to one of the
// given users and their program lies in the given folder.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/os/process.h"

namespace kavo {

using os::ListProcesses;
using os::RunningProcess;

// True when `program` lies in `folder` or below it (both absolute, no trailing "/").
bool ProgramLiesIn(const std::string& program, const std::string& folder);

struct StartOptions {
  // In a new session, so that it outlives the updater and its terminal.
  bool new_session = true;
  // Replaces the environment when set.
  std::optional<std::vector<std::string>> environment;
};

// Starts `program` (an absolute path) with argv [program, args...]; the
// process id, or -1 (logged).
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const StartOptions& options = {});

// Waits for a child of this process: its exit code (128 + signal when a
// signal ended it), or nothing when it still runs after `timeout` or cannot be
// waited for. A negative timeout waits as long as it takes.
std::optional<int> WaitForChild(pid_t pid, std::chrono::milliseconds timeout);

// Ends the first process named `name` (compared without regard to ASCII case)
// whose program lies in `folder` and whose real and effective users are both
// in `users`; this process itself is never ended. True when one was ended and
// its end seen within 100 ms.
bool EndProcessNamed(const std::string& name, const std::string& folder,
                     const std::set<uid_t>& users);

}  // namespace kavo
