#include "platform/devid/machine_id.h"

#include <glib.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

namespace devid {
namespace {

constexpr const char* kMachineIdFiles[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
constexpr std::size_t kMaxMachineIdSize = 4096;

std::optional<std::string> ReadTrimmed(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kMaxMachineIdSize, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::optional<std::string> ReadMachineId() {
  if (const char* override_file = getenv("DEVID_MACHINE_ID_FILE");
      override_file && override_file[0]) {
    return ReadTrimmed(override_file);
  }
  for (const char* path : kMachineIdFiles) {
    if (auto id = ReadTrimmed(path)) return id;
  }
  return std::nullopt;
}

std::string SaltedHash(std::string_view salt, std::string_view machine_id) {
  // GLib's digest: loaded with the client already, where libcrypto would load
  // (and set itself up) on the client's start for this one hash.
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  if (!checksum) return {};
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(salt.data()),
                    static_cast<gssize>(salt.size()));
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(machine_id.data()),
                    static_cast<gssize>(machine_id.size()));
  std::string hex = g_checksum_get_string(checksum);
  g_checksum_free(checksum);
  return hex;
}

}  // namespace devid
