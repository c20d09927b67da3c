#include "platform/webvane/internal/page_policy.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/fundo/strings.h"
#include "platform/os/paths.h"

namespace kavowebvane::internal {
namespace {

std::string SchemeOf(const std::string& url) {
  const size_t colon = url.find(':');
  // No colon, or a colon in first place, means no scheme, e.g. ":x" gives "".
  if (colon == std::string::npos || colon == 0) return {};
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    // A character outside letters, digits, '+', '-' and '.' before the colon means no scheme, so
    // "a b:c" gives "".
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return AsciiLower(url.substr(0, colon));
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters after '%'; a short or non-hex one, as in "%4" or "%zz", is
    // copied literally, while "a%20b" gives "a b".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool IsUnder(const std::filesystem::path& path, const std::filesystem::path& folder) {
  // Compares whole path components, so /x/data/f lies under /x/data but /x/database does not.
  const auto [end, unused] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

}  // namespace

std::string AsciiLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string FilePathOf(const std::string& url) {
  if (SchemeOf(url) != "file") return {};
  // SchemeOf returned "file", so the first five characters are "file:" in some case.
  std::string rest = url.substr(5);
  if (rest.rfind("//", 0) == 0) {
    rest = rest.substr(2);
    const size_t slash = rest.find('/');
    const std::string host = rest.substr(0, slash);
    if (!host.empty() && AsciiLower(host) != "localhost") return {};
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
  }
  // Query and fragment are cut before decoding, so an encoded "%3F" stays in the path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string path = PercentDecode(rest);
  // The check runs after decoding, so "%00" is refused and so is a relative path.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return {};
  return path;
}

bool IsLoadable(const std::string& url) {
  const std::string scheme = SchemeOf(url);
  // Any http or https address is loadable unless it contains a newline.
  if (scheme == "http" || scheme == "https") return url.find('\n') == std::string::npos;
  if (AsciiLower(url) == "about:blank") return true;
  if (scheme != "file") return false;
  const std::string path = FilePathOf(url);
  if (path.empty()) return false;
  std::error_code error;
  // weakly_canonical resolves links and ".." in the parts that exist, so a path can only pass if
  // its real location is under the data folder.
  const auto data = std::filesystem::weakly_canonical(
      std::filesystem::path(base::WideToUTF8(os::ProgramDir())) / ".." / "data", error);
  // If the data folder cannot be resolved, every file: address is refused.
  if (error) return false;
  const auto target = std::filesystem::weakly_canonical(path, error);
  return !error && IsUnder(target, data);
}

std::string OriginOf(const std::string& url) {
  const std::string scheme = SchemeOf(url);
  if (scheme.empty()) return "(none)";
  if (scheme != "http" && scheme != "https") return scheme + ":";
  const size_t start = url.find("://");
  if (start == std::string::npos) return scheme + ":";
  const size_t end = url.find_first_of("/?#", start + 3);
  // The authority is what lies between "://" and the first '/', '?' or '#', or the rest of the
  // address.
  std::string authority = url.substr(start + 3, end == std::string::npos ? end : end - start - 3);
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  return scheme + "://" + AsciiLower(authority);
}

std::string ResolveUrl(const std::string& base, const std::string& target) {
  if (!SchemeOf(target).empty()) return target;
  // A "//host/x" target takes the base's scheme.
  if (target.rfind("//", 0) == 0) return SchemeOf(base) + ":" + target;
  const std::string origin = OriginOf(base);
  if (!target.empty() && target[0] == '/') return origin + target;
  std::string stem = base.substr(0, base.find_first_of("?#"));
  const size_t slash = stem.rfind('/');
  if (slash != std::string::npos && slash + 1 > origin.size())
    stem = stem.substr(0, slash + 1);
  else
    stem = origin + "/";
  return stem + target;
}

}  // namespace kavowebvane::internal
