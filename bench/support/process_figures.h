// Figures of the running benchmark process.
#pragma once

#include <sys/resource.h>

#include <cstdint>

namespace zl::bench {

// CPU seconds (user and system) used so far by this process (RUSAGE_SELF) or
// by its finished children (RUSAGE_CHILDREN).
double CpuSeconds(int who);

// Peak resident memory of this process, in bytes.
int64_t PeakResidentBytes();

}  // namespace zl::bench
