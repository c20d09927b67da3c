/*
 * Builds the kd_sc text by joining parameters in std::map's ascending key order, skipping kd_sc
 * itself, then HMACs it with the configured key. KdscValid recomputes the signature and compares.
 */
#include "signing.h"

#include <openssl/crypto.h>

#include "http_util.h"

namespace sim {

std::string KdscFor(const Context& context, const std::map<std::string, std::string>& params) {
  std::string text;
  for (const auto& [key, value] : params) {
    if (key == "kd_sc") continue;
    text += key + "=" + value + "&";
  }
  // Drops the trailing '&'; with no other parameters the signed text is empty.
  if (!text.empty()) text.pop_back();
  return HmacSha256Hex(context.Setting("sign", "kdscKey"), text);
}

bool KdscValid(const Context& context, const std::map<std::string, std::string>& params) {
  const auto given = params.find("kd_sc");
  if (given == params.end()) return false;
  const std::string expected = KdscFor(context, params);
  // Lengths are checked first because CRYPTO_memcmp needs buffers of equal size; its time does not
  // depend on where the bytes differ.
  return given->second.size() == expected.size() &&
         CRYPTO_memcmp(given->second.data(), expected.data(), expected.size()) == 0;
}

}  // namespace sim
