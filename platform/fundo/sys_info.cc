/*
 * Reports host facts from uname, sysconf, gethostname and /proc/cpuinfo, and turns each failure
 * into a fixed fallback: an empty string, 0 bytes or 1 processor. Nothing is cached, so every call
 * queries the system again.
 */
#include "platform/fundo/sys_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <string_view>

#include "platform/fundo/file_util.h"
#include "platform/fundo/string_util.h"

namespace base {
namespace {

// Returns a zeroed utsname on failure, so callers read empty strings instead of garbage.
struct utsname Uname() {
  struct utsname info {};
  if (uname(&info) != 0) return {};
  return info;
}

// The value of the first "key : value" line of /proc/cpuinfo whose key is `key`.
std::string CpuInfoField(const std::string& cpuinfo, std::string_view key) {
  // Lines are split without trimming, and the key and value are trimmed separately, so "model
  // name\t: Foo" matches key "model name" and yields "Foo".
  for (const std::string& line : SplitString(cpuinfo, "\n", KEEP_WHITESPACE, SPLIT_WANT_NONEMPTY)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (TrimWhitespaceASCII(std::string_view(line).substr(0, colon), TRIM_ALL) == key) {
      return std::string(TrimWhitespaceASCII(std::string_view(line).substr(colon + 1), TRIM_ALL));
    }
  }
  return std::string();
}

}  // namespace

std::string SysInfo::OperatingSystemName() { return "Linux"; }

std::string SysInfo::OperatingSystemVersion() { return Uname().release; }

std::string SysInfo::OperatingSystemArchitecture() {
  std::string machine = Uname().machine;
  // Folds i386 through i686 into "x86": four characters, an 'i', then "86" at positions 2 and 3.
  if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") return "x86";
  return machine;
}

int SysInfo::NumberOfProcessors() {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 on error; that, zero, or a count beyond int all become 1.
  return count > 0 && count <= INT_MAX ? static_cast<int>(count) : 1;
}

int64_t SysInfo::AmountOfPhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<int64_t>(pages) * page_size;
}

int SysInfo::AmountOfPhysicalMemoryMB() {
  return static_cast<int>(AmountOfPhysicalMemory() / (1024 * 1024));
}

std::string SysInfo::CPUModelName() {
  std::string cpuinfo;
  if (!ReadFileToString("/proc/cpuinfo", &cpuinfo)) return std::string();
  // Keys are tried in this order, and the first non-empty value wins.
  for (const std::string_view key : {"model name", "Processor", "cpu model", "Hardware"}) {
    std::string value = CpuInfoField(cpuinfo, key);
    if (!value.empty()) return value;
  }
  return std::string();
}

std::string SysInfo::HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  // One byte of the zeroed buffer is held back, so the name stays terminated even when truncated.
  if (gethostname(name, sizeof(name) - 1) != 0) return std::string();
  return name;
}

}  // namespace base
