/*
 * Computes the MD5 of a regular file as 32 hex digits, reading it in chunks of up to 1000000 bytes
 * into a buffer kept across calls. Md5Matches compares two digests without regard to letter case.
 */
#include "KavoUpdate2/Md5.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fundo/md5.h"
#include "platform/fundo/string_util.h"
#include "platform/fundo/strings.h"

namespace kavo {

CMd5::CMd5() = default;
CMd5::~CMd5() = default;

std::string CMd5::FileMd5(const std::wstring& path) {
  // Regular files only: a FIFO or device would never end.
  const int fd = ::open(base::WideToUTF8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return {};
  }
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);

  base::MD5Context context;
  base::MD5Init(&context);
  bool failed = false;
  for (;;) {
    const ssize_t got = ::read(fd, buffer_.get(), kBufferSize);
    if (got < 0 && errno == EINTR) continue;
    // A read error ends the loop like end of file, but the result is made empty even though a
    // digest is still computed.
    if (got < 0) failed = true;
    if (got <= 0) break;
    base::MD5Update(&context, std::string_view(buffer_.get(), static_cast<std::size_t>(got)));
  }
  ::close(fd);
  base::MD5Digest digest;
  base::MD5Final(&digest, &context);
  if (failed) return {};
  return base::MD5DigestToBase16(digest);
}

bool Md5Matches(std::string_view actual, std::string_view expected) {
  // Only expected is checked for hex digits. With equal lengths, a case-insensitive match means
  // actual holds the same digits.
  if (actual.size() != 32 || expected.size() != 32) return false;
  for (char c : expected) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return base::EqualsCaseInsensitiveASCII(actual, expected);
}

}  // namespace kavo
