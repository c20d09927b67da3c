// Clock, machine facts and GUIDs.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace os
