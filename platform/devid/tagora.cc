// libTagora: the stable client id of this machine.
#include <cstdint>
#include <string>

#include "platform/devid/machine_id.h"

namespace {

constexpr char kSalt[] = "tagora-client-id:";
constexpr std::size_t kClientIdLength = 32;

}  // namespace

// Writes the client id (NUL-terminated, at most 127 characters) into a buffer
// of 128 wchar_t. Returns 1, or 0 with an empty buffer when there is no
// machine id. `flag` is accepted for compatibility and never written.
extern "C" __attribute__((visibility("default"))) int GetClientID(wchar_t* buffer,
                                                                  uint8_t* /*flag*/) {
  if (!buffer) return 0;
  buffer[0] = L'\0';
  const auto machine_id = devid::ReadMachineId();
  if (!machine_id) return 0;
  const std::string id = devid::SaltedHash(kSalt, *machine_id).substr(0, kClientIdLength);
  if (id.size() != kClientIdLength) return 0;
  for (std::size_t i = 0; i < id.size(); ++i) buffer[i] = static_cast<wchar_t>(id[i]);
  buffer[id.size()] = L'\0';
  return 1;
}
