#include "platform/fundo/base64.h"

#include <openssl/evp.h>

#include <vector>

namespace base {

void Base64Encode(std::string_view input, std::string* output) {
  std::string encoded(4 * ((input.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                      reinterpret_cast<const unsigned char*>(input.data()),
                                      static_cast<int>(input.size()));
  encoded.resize(written < 0 ? 0 : static_cast<std::size_t>(written));
  *output = std::move(encoded);
}

bool Base64Decode(std::string_view input, std::string* output) {
  if (input.size() % 4 != 0) return false;
  if (input.empty()) {
    output->clear();
    return true;
  }
  std::vector<unsigned char> decoded(input.size() / 4 * 3);
  const int written =
      EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(input.data()),
                      static_cast<int>(input.size()));
  if (written < 0) return false;
  // EVP_DecodeBlock keeps the bytes that padding stands for; drop them.
  std::size_t length = static_cast<std::size_t>(written);
  if (input.ends_with("==")) {
    length -= 2;
  } else if (input.ends_with('=')) {
    length -= 1;
  }
  output->assign(reinterpret_cast<const char*>(decoded.data()), length);
  return true;
}

}  // namespace base
