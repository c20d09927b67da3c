// Clock, machine facts, GUIDs and starting programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {

// Milliseconds of CLOCK_MONOTONIC; the 32-bit form wraps like the Windows tick.
uint32_t TickCount();
uint64_t TickCount64();

// The host name; empty when it cannot be read.
std::wstring ComputerName();
// Kernel name and release, for example "Linux 6.1.0-18-amd64".
std::string OsVersion();

struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

// A random (version 4) GUID. False when no random bytes are available.
bool CreateGuid(Guid* guid);

// Starts a program detached from this process, with an argument vector and no
// shell: arguments[0] is the program's absolute path. The child is reaped
// without waiting for it and inherits no descriptors but the standard ones.
// False, logged, when it cannot be started.
bool StartDetachedProcess(const std::vector<std::string>& arguments);

}  // namespace os
