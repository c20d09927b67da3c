/*
 * Thin wrappers over POSIX, the kernel and GLib: a millisecond monotonic clock, host and kernel
 * names, random GUIDs from getrandom, and asynchronous program start through g_spawn_async.
 */
#include "platform/os/system.h"

#include <errno.h>
#include <glib.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <memory>

#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"

namespace os {

uint64_t TickCount64() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Seconds times 1000 plus nanoseconds divided by 1,000,000; for example 5 s and 250,000,000 ns
  // give 5250.
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// Truncation keeps the low 32 bits, so the value wraps about every 49.7 days.
uint32_t TickCount() { return static_cast<uint32_t>(TickCount64()); }

std::wstring ComputerName() {
  std::array<char, HOST_NAME_MAX + 1> name{};
  // Passing one byte less than the zeroed buffer keeps its last byte zero, so the name stays
  // terminated even when truncated.
  if (gethostname(name.data(), name.size() - 1) != 0) return {};
  return base::UTF8ToWide(name.data());
}

std::string OsVersion() {
  utsname info{};
  if (uname(&info) != 0) return {};
  return std::string(info.sysname) + " " + info.release;
}

bool CreateGuid(Guid* guid) {
  if (!guid) return false;
  // The kernel's generator, which also seeds OpenSSL's: setting OpenSSL's up
  // costs the client's start a few milliseconds, and an id needs no more.
  std::array<unsigned char, 16> bytes{};
  ssize_t got = -1;
  do {
    got = getrandom(bytes.data(), bytes.size(), 0);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(bytes.size())) return false;
  // Version 4 and the RFC 4122 variant, as the Windows function produces.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  // data1, data2 and data3 take their bytes in big-endian order, so the fields read the same as
  // the byte string.
  guid->data1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
  guid->data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  guid->data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) guid->data4[i] = bytes[8 + i];
  return true;
}

bool StartDetachedProcess(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return false;
  std::vector<gchar*> argv;
  // The pointers borrow each string's buffer; they stay valid because arguments outlives the call.
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<gchar*>(argument.c_str()));
  argv.push_back(nullptr);
  GError* rawError = nullptr;
  // Without G_SPAWN_SEARCH_PATH the program is not looked up on PATH; on failure GLib sets
  // rawError, which is logged and freed.
  if (g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                    &rawError))
    return true;
  LOG(ERROR) << "cannot start " << arguments.front() << ": " << rawError->message;
  g_error_free(rawError);
  return false;
}

}  // namespace os
