#include "platform/devid/machine_id.h"

// SHA256_Init and its kin are deprecated for the EVP calls, but the first EVP
// fetch sets up OpenSSL's providers and reads its configuration: 3-7 ms on the
// client's start, where nothing else needs OpenSSL yet.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>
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
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256_CTX context;
  if (SHA256_Init(&context) != 1 || SHA256_Update(&context, salt.data(), salt.size()) != 1 ||
      SHA256_Update(&context, machine_id.data(), machine_id.size()) != 1 ||
      SHA256_Final(digest.data(), &context) != 1) {
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0x0F];
  }
  return hex;
}

}  // namespace devid
