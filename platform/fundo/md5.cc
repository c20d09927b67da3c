/*
 * Computes MD5 digests through OpenSSL's EVP interface. An MD5Context owns an EVP digest context,
 * which MD5Init sets to MD5, MD5Update feeds and MD5Final drains into the 16-byte digest. MD5Sum
 * runs that sequence once over a buffer, and MD5String adds lower-case hex. Any OpenSSL failure
 * stops the process through CHECK.
 */
#include "platform/fundo/md5.h"

#include <openssl/evp.h>

#include "platform/fundo/logging.h"

namespace base {
namespace {

EVP_MD_CTX* Evp(void* context) { return static_cast<EVP_MD_CTX*>(context); }

}  // namespace

void MD5Context::Deleter::operator()(void* context) const {
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context));
}

MD5Context::MD5Context() : context_(EVP_MD_CTX_new()) { CHECK(context_) << "out of memory"; }

MD5Context::~MD5Context() = default;

void MD5Init(MD5Context* context) {
  CHECK(EVP_DigestInit_ex(Evp(context->native()), EVP_md5(), nullptr) == 1)
      << "MD5 is not available from OpenSSL";
}

void MD5Update(MD5Context* context, std::string_view data) {
  CHECK(EVP_DigestUpdate(Evp(context->native()), data.data(), data.size()) == 1);
}

void MD5Final(MD5Digest* digest, MD5Context* context) {
  // Besides success, the CHECK requires OpenSSL to report exactly 16 bytes, the size of digest->a.
  unsigned int length = 0;
  CHECK(EVP_DigestFinal_ex(Evp(context->native()), digest->a, &length) == 1 &&
        length == sizeof(digest->a));
}

std::string MD5DigestToBase16(const MD5Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * sizeof(digest.a));
  for (const unsigned char byte : digest.a) {
    // High nibble first: byte 0xA7 becomes "a7".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

void MD5Sum(const void* data, std::size_t length, MD5Digest* digest) {
  MD5Context context;
  MD5Init(&context);
  MD5Update(&context, std::string_view(static_cast<const char*>(data), length));
  MD5Final(digest, &context);
}

std::string MD5String(std::string_view text) {
  MD5Digest digest;
  MD5Sum(text.data(), text.size(), &digest);
  return MD5DigestToBase16(digest);
}

}  // namespace base
