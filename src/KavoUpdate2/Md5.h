// MD5 of whole files, read in large pieces.
#pragma once

#include <memory>
#include <string>

namespace kavo {

class CMd5 {
 public:
  CMd5();
  ~CMd5();
  CMd5(const CMd5&) = delete;
  CMd5& operator=(const CMd5&) = delete;

  // 32 lower-case hex digits; empty when the file cannot be opened or read.
  std::string FileMd5(const std::wstring& path);

 private:
  static constexpr std::size_t kBufferSize = 1000000;
  std::unique_ptr<char[]> buffer_;  // made on first use
};

// True when both are the same 32 hex digits, ignoring letter case. An empty or
// malformed digest never matches.
bool Md5Matches(std::string_view actual, std::string_view expected);

}  // namespace kavo
