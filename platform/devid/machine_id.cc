#include "platform/devid/machine_id.h"

#include <openssl/evp.h>
#include <stdlib.h>

#include <array>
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
  const std::string input = std::string(salt) + std::string(machine_id);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(input.data(), input.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace devid
