// Facts about the machine and the operating system.
#pragma once

#include <cstdint>
#include <string>

namespace base {

class SysInfo {
 public:
  SysInfo() = delete;

  // "Linux".
  static std::string OperatingSystemName();
  // The kernel release (uname -r), e.g. "6.1.0-18-amd64".
  static std::string OperatingSystemVersion();
  // "x86" for 32-bit Intel machines, otherwise the machine name uname gives
  // ("x86_64", "aarch64", ...).
  static std::string OperatingSystemArchitecture();
  // Processors online; at least 1.
  static int NumberOfProcessors();
  // In bytes; 0 when unknown.
  static int64_t AmountOfPhysicalMemory();
  static int AmountOfPhysicalMemoryMB();
  // The first "model name" of /proc/cpuinfo (or the ARM equivalents); empty when unknown.
  static std::string CPUModelName();
  static std::string HostName();
};

}  // namespace base
