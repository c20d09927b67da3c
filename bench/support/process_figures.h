// Figures of the running benchmark process, and running the programs it
// compares itself with.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zl::bench {

// CPU seconds (user and system) used so far by this process (RUSAGE_SELF) or
// by its finished children (RUSAGE_CHILDREN).
double CpuSeconds(int who);

// Peak resident memory of this process, in bytes.
int64_t PeakResidentBytes();
// Resident memory of this process now, in bytes.
int64_t ResidentBytes();

// Runs a program found in PATH with `arguments` (argv[0] included), waits for
// it and answers what it wrote to standard output; empty when it cannot start.
// With `echo`, what it writes is also copied to ours as it comes.
std::string RunProgram(std::vector<std::string> arguments, bool echo = false);

}  // namespace zl::bench
