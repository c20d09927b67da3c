// Running processes, read from /proc.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace os {

struct RunningProcess {
  pid_t pid = 0;
  uid_t real_uid = 0;
  uid_t effective_uid = 0;
  // Absolute path of the running program; a program replaced on disk while
  // it runs still counts as the one at its path.
  std::string program;
};

// The process when its program and owners can be read.
std::optional<RunningProcess> ReadProcess(pid_t pid);

// Every process whose program and owners can be read.
std::vector<RunningProcess> ListProcesses();

}  // namespace os
