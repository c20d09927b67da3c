#include "platform/fundo/base64.h"

#include <openssl/evp.h>

#include <vector>

namespace base {
namespace {

bool IsBase64Character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Whole groups of four, the alphabet only, and at most two '=' at the very end.
// EVP_DecodeBlock alone would accept padding anywhere.
bool IsWellFormed(std::string_view input) {
  if (input.size() % 4 != 0) return false;
  std::size_t data_end = input.size();
  while (data_end > 0 && input.size() - data_end < 2 && input[data_end - 1] == '=') --data_end;
  for (std::size_t i = 0; i < data_end; ++i) {
    if (!IsBase64Character(input[i])) return false;
  }
  return true;
}

}  // namespace

void Base64Encode(std::string_view input, std::string* output) {
  std::string encoded(4 * ((input.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                      reinterpret_cast<const unsigned char*>(input.data()),
                                      static_cast<int>(input.size()));
  encoded.resize(written < 0 ? 0 : static_cast<std::size_t>(written));
  *output = std::move(encoded);
}

bool Base64Decode(std::string_view input, std::string* output) {
  if (!IsWellFormed(input)) return false;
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
