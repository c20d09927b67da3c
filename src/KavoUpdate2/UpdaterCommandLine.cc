/*
 * Turns the updater's argument text into an UpdaterCommandLine. The text is cut at ",,". A single
 * field is the product, with any forced-update prefix stripped. Two or more fields give the first
 * field, the product and the pass-through text. The product must then pass a length and character
 * check, or nothing is returned. main calls TakeDataDirArgument before JoinArguments, because the
 * count it lowers is what keeps the data-folder switch out of the joined text.
 */
#include "KavoUpdate2/UpdaterCommandLine.h"

#include "KavoUpdate2/Elevation.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"

namespace kavo {

namespace {

constexpr std::size_t kMaxProductLength = 64;

bool IsProductCharacter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
         c == L'_' || c == L'.' || c == L'-';
}

}  // namespace

std::vector<std::wstring> SplitUpdaterFields(std::wstring_view text) {
  std::vector<std::wstring> fields;
  std::size_t start = 0;
  // The loop ends only through the npos break. Example "vo,,,,KV": a ",," at 2 gives "vo", one at
  // 4 gives an empty piece that is dropped, and the last piece "KV" ends the loop.
  while (start <= text.size()) {
    const std::size_t end = text.find(L",,", start);
    const std::wstring_view piece =
        text.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start);
    if (!piece.empty()) fields.emplace_back(piece);
    if (end == std::wstring_view::npos) break;
    start = end + 2;
  }
  return fields;
}

bool IsValidProductName(std::wstring_view name) {
  if (name.empty() || name.size() > kMaxProductLength) return false;
  // Both are made only of allowed characters, so the loop below would accept them.
  if (name == L"." || name == L"..") return false;
  for (wchar_t c : name) {
    if (!IsProductCharacter(c)) return false;
  }
  return true;
}

std::wstring JoinArguments(int argc, const char* const* argv) {
  std::wstring text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += L' ';
    text += base::UTF8ToWide(argv[i]);
  }
  return text;
}

// Only the last argument is examined. argv is left as it is, and only the count drops. Example:
// argc 3 with argv[2] "--data-dir=D" gives "D" and argc 2.
std::wstring TakeDataDirArgument(int* argc, const char* const* argv) {
  if (*argc < 2) return {};
  const std::string_view last = argv[*argc - 1];
  if (!last.starts_with(kDataDirSwitch)) return {};
  --*argc;
  return base::UTF8ToWide(last.substr(kDataDirSwitch.size()));
}

std::optional<UpdaterCommandLine> ParseUpdaterCommandLine(std::wstring_view text) {
  const std::vector<std::wstring> fields = SplitUpdaterFields(text);
  if (fields.empty()) return std::nullopt;

  UpdaterCommandLine result;
  // The prefix must match exactly, blank included. "FORCEUPDATE KVUploader" gives the product
  // "KVUploader".
  if (fields.size() == 1) {
    result.product = fields[0];
    // A forced update names the product after the word; the normal flow follows.
    if (result.product.starts_with(kForceUpdatePrefix))
      result.product.erase(0, kForceUpdatePrefix.size());
  } else {
    // Example "vo,,KVUploader": first_field "vo", product "KVUploader", pass_through empty.
    result.first_field = fields[0];
    result.product = fields[1];
    // Each passed field keeps a trailing blank. "a,,P,,x,,y" gives "x y ".
    for (std::size_t i = 2; i < fields.size(); ++i) {
      result.pass_through += fields[i];
      result.pass_through += L' ';
    }
  }
  // This runs for both shapes, after the prefix is stripped.
  if (!IsValidProductName(result.product)) {
    LOG(ERROR) << "product name refused: it must be 1 to 64 of A-Z, a-z, 0-9, '_', '.', '-'";
    return std::nullopt;
  }
  return result;
}

}  // namespace kavo
