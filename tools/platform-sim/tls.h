// The simulator's test certificate authority and the server certificate it
// issues, kept as PEM files in DATA/tls.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sim {

struct TlsFiles {
  std::filesystem::path ca_cert;
  std::filesystem::path server_cert;
  std::filesystem::path server_key;
};

// Reuses the CA in `dir` (made when missing or unreadable) and issues a fresh
// server certificate for `names` (host names and IP addresses). False with
// `error` set when something cannot be made or written.
bool PrepareTls(const std::filesystem::path& dir, const std::vector<std::string>& names,
                TlsFiles* files, std::string* error);

}  // namespace sim
