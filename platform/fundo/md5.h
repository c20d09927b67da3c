// MD5 digests (for checksums the upload protocol asks for, not for security).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace base {

struct MD5Digest {
  unsigned char a[16];
};

// Running state of a digest; lives on the stack like any object. Not copyable.
class MD5Context {
 public:
  MD5Context();
  ~MD5Context();
  MD5Context(const MD5Context&) = delete;
  MD5Context& operator=(const MD5Context&) = delete;

 private:
  friend void MD5Init(MD5Context* context);
  friend void MD5Update(MD5Context* context, std::string_view data);
  friend void MD5Final(MD5Digest* digest, MD5Context* context);

  // The OpenSSL digest context.
  void* native() const { return context_.get(); }

  struct Deleter {
    void operator()(void* context) const;
  };
  std::unique_ptr<void, Deleter> context_;
};

// Starts (or restarts) a digest.
void MD5Init(MD5Context* context);
void MD5Update(MD5Context* context, std::string_view data);
// Finishes the digest; MD5Init the context before using it again.
void MD5Final(MD5Digest* digest, MD5Context* context);
// 32 lower-case hex digits.
std::string MD5DigestToBase16(const MD5Digest& digest);
void MD5Sum(const void* data, std::size_t length, MD5Digest* digest);
// The hex digest of `text`.
std::string MD5String(std::string_view text);

}  // namespace base
