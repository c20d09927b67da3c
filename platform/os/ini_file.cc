/*
 * Reads and edits INI files line by line. The bytes are decoded to wide lines, with the encoding
 * and the final newline remembered, parsed on demand by ParseLine, and encoded back so that
 * untouched lines keep their text. Reads go through a process-wide IniCache keyed by path and
 * checked against a stat stamp, so repeated look-ups in an unchanged file decode it once. Writes
 * copy the cached text, edit the copy with DeleteSection, DeleteKey or SetValue, and replace the
 * file through WriteFileAtomically with its old mode.
 */
#include "platform/os/ini_file.h"

#include <errno.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/fundo/file_util.h"
#include "platform/fundo/strings.h"
#include "platform/os/atomic_file.h"
#include "platform/os/internal/file_util.h"

namespace os {
namespace {

// Taken from the file's start so that Encode writes the same byte-order mark and byte order back;
// kUtf8 covers files with no mark.
enum class Encoding { kUtf8, kUtf8Bom, kUtf16Le, kUtf16Be };

// Larger INI files are not read.
constexpr std::size_t kMaxIniSize = 64u << 20;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr std::wstring_view kBlanks = L" \t";

// The file as lines without their '\n' (a '\r' before it stays in the line).
struct IniText {
  Encoding encoding = Encoding::kUtf8;
  std::vector<std::wstring> lines;
  // False also for an empty file; Encode adds a final '\n' only when this is set.
  bool ends_with_newline = false;
};

// Trims only spaces and tabs; an all-blank view gives an empty one.
std::wstring_view Trim(std::wstring_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::wstring_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Case-insensitive one character at a time through towlower, which follows the current C locale;
// lengths must match first.
bool NamesEqual(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
         });
}

// Pairs bytes into UTF-16 units in the given order, and the i + 1 bound drops an odd trailing
// byte. Example: bytes 0x34, 0x12 give unit 0x1234 little-endian and 0x3412 big-endian.
std::wstring DecodeUtf16(std::string_view bytes, bool little_endian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(
        static_cast<char16_t>(little_endian ? first | second << 8 : first << 8 | second));
  }
  return base::UTF16ToWide(units);
}

// Inverse of DecodeUtf16: each unit becomes two bytes, low byte first for little-endian.
std::string EncodeUtf16(std::wstring_view text, bool little_endian) {
  std::string bytes;
  for (const char16_t unit : base::WideToUTF16(text)) {
    const auto low = static_cast<char>(unit & 0xFF);
    const auto high = static_cast<char>(unit >> 8);
    bytes += little_endian ? low : high;
    bytes += little_endian ? high : low;
  }
  return bytes;
}

// Splits on '\n' only, leaving any '\r' in the line so CRLF files keep their line ends. Example:
// "a\r\nb" gives lines "a\r" and "b" with ends_with_newline false; "a\n" gives one line "a" and
// true.
IniText Decode(std::string_view bytes) {
  IniText text;
  std::wstring wide;
  if (bytes.starts_with(kUtf8Bom)) {
    text.encoding = Encoding::kUtf8Bom;
    wide = base::UTF8ToWide(bytes.substr(kUtf8Bom.size()));
  } else if (bytes.starts_with(kUtf16LeBom)) {
    text.encoding = Encoding::kUtf16Le;
    wide = DecodeUtf16(bytes.substr(kUtf16LeBom.size()), true);
  } else if (bytes.starts_with(kUtf16BeBom)) {
    text.encoding = Encoding::kUtf16Be;
    wide = DecodeUtf16(bytes.substr(kUtf16BeBom.size()), false);
  } else {
    wide = base::UTF8ToWide(bytes);
  }
  std::size_t start = 0;
  while (start < wide.size()) {
    const std::size_t end = wide.find(L'\n', start);
    // A last line without '\n' returns here, leaving ends_with_newline false.
    if (end == std::wstring::npos) {
      text.lines.push_back(wide.substr(start));
      return text;
    }
    text.lines.push_back(wide.substr(start, end - start));
    start = end + 1;
  }
  // Reached only when the text ends in '\n' or is empty; the empty case stays false.
  text.ends_with_newline = !text.lines.empty();
  return text;
}

// Joins the lines with '\n' and puts back the mark of the original encoding.
std::string Encode(const IniText& text) {
  std::wstring wide;
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    if (i > 0) wide += L'\n';
    wide += text.lines[i];
  }
  if (text.ends_with_newline) wide += L'\n';
  switch (text.encoding) {
    case Encoding::kUtf8:
      return base::WideToUTF8(wide);
    case Encoding::kUtf8Bom:
      return std::string(kUtf8Bom) + base::WideToUTF8(wide);
    case Encoding::kUtf16Le:
      return std::string(kUtf16LeBom) + EncodeUtf16(wide, true);
    case Encoding::kUtf16Be:
      return std::string(kUtf16BeBom) + EncodeUtf16(wide, false);
  }
  return {};
}

// What identifies one content of a file: a rewrite in place changes the times,
// a replacement the inode.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  // Every field must match; a different size, inode or nanosecond time means the cached decode no
  // longer holds.
  bool operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

// No stamp for a missing path, a failed stat or anything but a regular file (stat follows links),
// so Load then reports the file as unreadable.
std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// File times advance in clock ticks of a few milliseconds: two writes within
// one tick can leave the same stamp. A stamp older than this cannot repeat.
constexpr std::int64_t kTimeGranularityNs = 50'000'000;

// True when both times are more than 50 ms behind the wall clock. Example: a file modified 10 ms
// ago is not settled, so its read is used but not cached.
bool IsSettled(const FileStamp& stamp) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const auto ns = [](const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
  };
  return ns(now) - ns(stamp.modified) > kTimeGranularityNs &&
         ns(now) - ns(stamp.changed) > kTimeGranularityNs;
}

// The decoded files last read, so that a file is read and decoded once per
// change however many look-ups follow. Holds at most kMaxIniSize bytes of files.
class IniCache {
 public:
  // A cached entry whose stamp equals the current one is returned without reading. The lock is not
  // held while reading, so two threads may read the same file at once; the later Keep replaces the
  // earlier entry.
  std::shared_ptr<const IniText> Load(const std::wstring& path) {
    const std::string file = base::WideToUTF8(path);
    const std::optional<FileStamp> before = StampOf(file);
    if (!before) return nullptr;
    {
      const std::lock_guard lock(mutex_);
      const auto found = entries_.find(file);
      if (found != entries_.end() && found->second.stamp == *before) return found->second.text;
    }
    std::string bytes;
    // Any result other than kOk reads as no file.
    if (base::ReadRegularFile(file, kMaxIniSize, &bytes) != base::FileReadResult::kOk)
      return nullptr;
    auto text = std::make_shared<const IniText>(Decode(bytes));
    // Kept only when nothing changed the file while it was read, and when its
    // times are old enough that a rewrite of the same size now would change them.
    if (StampOf(file) == before && IsSettled(*before)) Keep(file, {*before, text, bytes.size()});
    return text;
  }

 private:
  struct Entry {
    FileStamp stamp;
    std::shared_ptr<const IniText> text;
    std::size_t bytes = 0;
  };

  // Drops the old entry for this path first so its bytes are not counted twice, then evicts
  // entries in path order (the map's order, not by age) until the total fits kMaxIniSize.
  void Keep(const std::string& file, Entry entry) {
    const std::lock_guard lock(mutex_);
    entries_.erase(file);
    std::size_t total = entry.bytes;
    for (const auto& [name, kept] : entries_) total += kept.bytes;
    for (auto it = entries_.begin(); total > kMaxIniSize && it != entries_.end();) {
      total -= it->second.bytes;
      it = entries_.erase(it);
    }
    entries_.emplace(file, std::move(entry));
  }

  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

IniCache& Cache() {
  // A function-local static: built on first use with thread-safe initialization, and it lives for
  // the rest of the process.
  static IniCache cache;
  return cache;
}

// The decoded file as last read, or null when it cannot be read.
std::shared_ptr<const IniText> LoadIni(const std::wstring& path) { return Cache().Load(path); }

// Copies the shared text into `text`, so the caller can edit it without touching the cached one.
bool LoadIni(const std::wstring& path, IniText* text) {
  const std::shared_ptr<const IniText> loaded = LoadIni(path);
  if (!loaded) return false;
  *text = *loaded;
  return true;
}

enum class LineKind { kOther, kSection, kKey };

// The views point into the raw line given to ParseLine, which must outlive the Line.
struct Line {
  LineKind kind = LineKind::kOther;
  std::wstring_view name;
  std::wstring_view value;
};

// Example: "  Key = 'a b' \r" gives a key named "Key" with value "a b"; "[ Main ] x" gives section
// "Main", and the text after the last ']' is ignored. A '[' line without ']', a line without '='
// and an empty name all count as other.
Line ParseLine(std::wstring_view raw) {
  if (raw.ends_with(L'\r')) raw.remove_suffix(1);
  const std::wstring_view line = Trim(raw);
  if (line.empty() || line.front() == L';') return {};
  if (line.front() == L'[') {
    const auto close = line.rfind(L']');
    if (close == std::wstring_view::npos) return {};
    // close is at least 1 here because the line starts with '[', so close - 1 cannot wrap; "[]"
    // gives an empty name.
    return {LineKind::kSection, Trim(line.substr(1, close - 1)), {}};
  }
  const auto equals = line.find(L'=');
  if (equals == std::wstring_view::npos) return {};
  const std::wstring_view name = Trim(line.substr(0, equals));
  if (name.empty()) return {};
  std::wstring_view value = Trim(line.substr(equals + 1));
  // Quotes come off only when the same kind stands at both ends after trimming; blanks inside them
  // stay.
  if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return {LineKind::kKey, name, value};
}

// Lines [header, end) of a section: its "[name]" line up to the next one.
struct SectionRange {
  std::size_t header;
  std::size_t end;
};

// Finds only the first section with the name; end stops at the next header of any name or at the
// end of the file. Each call parses the lines again, so loops that edit and then call it again see
// the current text.
std::optional<SectionRange> FindSection(const IniText& text, std::wstring_view name) {
  const std::size_t count = text.lines.size();
  for (std::size_t i = 0; i < count; ++i) {
    const Line line = ParseLine(text.lines[i]);
    if (line.kind != LineKind::kSection || !NamesEqual(line.name, name)) continue;
    std::size_t end = i + 1;
    while (end < count && ParseLine(text.lines[end]).kind != LineKind::kSection) ++end;
    return SectionRange{i, end};
  }
  return std::nullopt;
}

// Returns the first matching key, which gives the first-wins rule for duplicates; the header line
// itself is skipped.
std::optional<std::size_t> FindKey(const IniText& text, SectionRange range, std::wstring_view key) {
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    const Line line = ParseLine(text.lines[i]);
    if (line.kind == LineKind::kKey && NamesEqual(line.name, key)) return i;
  }
  return std::nullopt;
}

// Trims section and key first, so " Main " finds [Main]; any missing piece gives nullopt and so
// the callers' default. The value is copied while `text` still holds the line it points into.
std::optional<std::wstring> LookUp(const std::wstring& section, const std::wstring& key,
                                   const std::wstring& path) {
  const std::shared_ptr<const IniText> text = LoadIni(path);
  if (!text) return std::nullopt;
  const auto range = FindSection(*text, Trim(section));
  if (!range) return std::nullopt;
  const auto index = FindKey(*text, *range, Trim(key));
  if (!index) return std::nullopt;
  return std::wstring(ParseLine(text->lines[*index]).value);
}

// ---- Editing ----

bool UsesCrLf(const IniText& text) {
  // One line ending in '\r' is enough to give every inserted line a CRLF end.
  return std::any_of(text.lines.begin(), text.lines.end(),
                     [](const std::wstring& line) { return line.ends_with(L'\r'); });
}

// Inserting at the end also sets ends_with_newline, so the new last line is written with a line
// end; the old last line then gets '\n' from the join and, in a CRLF file, the '\r' added below.
void InsertLine(IniText* text, std::size_t index, std::wstring line) {
  const bool crlf = UsesCrLf(*text);
  if (crlf) line += L'\r';
  if (index == text->lines.size()) {
    // The old last line gets the line end it may have lacked.
    if (!text->ends_with_newline && crlf && !text->lines.empty() &&
        !text->lines.back().ends_with(L'\r')) {
      text->lines.back() += L'\r';
    }
    text->ends_with_newline = true;
  }
  text->lines.insert(text->lines.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
}

bool IsBlank(std::wstring_view line) {
  if (line.ends_with(L'\r')) line.remove_suffix(1);
  return Trim(line).empty();
}

// Example: "  x" becomes "\"  x\"", and "\"a\"" becomes "\"\"a\"\"", which ParseLine strips back
// to "\"a\""; "a\"b" is written unchanged.
std::wstring FormatValue(std::wstring_view value) {
  const bool outer_blank =
      !value.empty() && (kBlanks.find(value.front()) != std::wstring_view::npos ||
                         kBlanks.find(value.back()) != std::wstring_view::npos);
  const bool outer_quotes = value.size() >= 2 &&
                            (value.front() == L'"' || value.front() == L'\'') &&
                            value.back() == value.front();
  if (outer_blank || outer_quotes) return L"\"" + std::wstring(value) + L"\"";
  return std::wstring(value);
}

// Loops until no section of that name is left, so every duplicate goes with its keys and comments;
// a file left with no lines loses its final newline and is written as zero bytes.
bool DeleteSection(IniText* text, std::wstring_view section) {
  bool changed = false;
  while (const auto range = FindSection(*text, section)) {
    text->lines.erase(text->lines.begin() + static_cast<std::ptrdiff_t>(range->header),
                      text->lines.begin() + static_cast<std::ptrdiff_t>(range->end));
    changed = true;
  }
  if (text->lines.empty()) text->ends_with_newline = false;
  return changed;
}

// Walks the first matching section backwards so that each erase leaves the indices still to visit
// valid; every duplicate of the key in that section is removed.
bool DeleteKey(IniText* text, std::wstring_view section, std::wstring_view key) {
  const auto range = FindSection(*text, section);
  if (!range) return false;
  bool changed = false;
  for (std::size_t i = range->end; i-- > range->header + 1;) {
    const Line line = ParseLine(text->lines[i]);
    if (line.kind == LineKind::kKey && NamesEqual(line.name, key)) {
      text->lines.erase(text->lines.begin() + static_cast<std::ptrdiff_t>(i));
      changed = true;
    }
  }
  return changed;
}

// With no section, appends a blank separator unless the file already ends blank, then the header
// and the key. With an existing key, rewrites the first one in place, keeping the file's spelling
// of the name and its '\r'. Otherwise the key goes after the section's last non-blank line.
void SetValue(IniText* text, std::wstring_view section, std::wstring_view key,
              std::wstring_view value) {
  const auto range = FindSection(*text, section);
  if (!range) {
    if (!text->lines.empty() && !IsBlank(text->lines.back())) {
      InsertLine(text, text->lines.size(), L"");
    }
    InsertLine(text, text->lines.size(), L"[" + std::wstring(section) + L"]");
    InsertLine(text, text->lines.size(), std::wstring(key) + L"=" + FormatValue(value));
    return;
  }
  if (const auto index = FindKey(*text, *range, key)) {
    std::wstring& line = text->lines[*index];
    const bool cr = line.ends_with(L'\r');
    line = std::wstring(ParseLine(line).name) + L"=" + FormatValue(value) + (cr ? L"\r" : L"");
    return;
  }
  std::size_t index = range->end;
  while (index > range->header + 1 && IsBlank(text->lines[index - 1])) --index;
  InsertLine(text, index, std::wstring(key) + L"=" + FormatValue(value));
}

bool HasLineBreak(std::wstring_view text) {
  return text.find_first_of(L"\r\n") != std::wstring_view::npos;
}

// Empty names and names with line breaks or a ']' are refused.
bool ValidSection(std::wstring_view section) {
  return !section.empty() && !HasLineBreak(section) &&
         section.find(L']') == std::wstring_view::npos;
}

// Refuses what would not read back as this key: a '=' would split the name, a leading ';' makes a
// comment and a leading '[' makes a header.
bool ValidKey(std::wstring_view key) {
  return !key.empty() && !HasLineBreak(key) && key.find(L'=') == std::wstring_view::npos &&
         key.front() != L';' && key.front() != L'[';
}

}  // namespace

std::wstring GetPrivateProfileString(const std::wstring& section, const std::wstring& key,
                                     const std::wstring& default_value, const std::wstring& path) {
  return LookUp(section, key, path).value_or(default_value);
}

// Example: " -42px" gives -42, "+7" gives 7, "abc" gives 0 and "99999999999" gives INT_MAX. The
// cap of INT_MAX + 1 keeps the int64 from overflowing on long digit runs and lets "-2147483648"
// reach INT_MIN exactly.
int GetPrivateProfileInt(const std::wstring& section, const std::wstring& key, int default_value,
                         const std::wstring& path) {
  const auto value = LookUp(section, key, path);
  if (!value) return default_value;
  std::wstring_view text = *value;
  // Blanks can remain here only from inside stripped quotes; when the value is all blanks, npos is
  // clamped to size and the view empties.
  text.remove_prefix(std::min(text.find_first_not_of(kBlanks), text.size()));
  bool negative = false;
  if (!text.empty() && (text.front() == L'-' || text.front() == L'+')) {
    negative = text.front() == L'-';
    text.remove_prefix(1);
  }
  int64_t number = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    number = std::min<int64_t>(number * 10 + (c - L'0'), int64_t{INT_MAX} + 1);
  }
  if (negative) number = -number;
  return static_cast<int>(std::clamp<int64_t>(number, INT_MIN, INT_MAX));
}

// Duplicates compare case-insensitively, and the first spelling in the file is kept.
std::vector<std::wstring> GetPrivateProfileSectionNames(const std::wstring& path) {
  std::vector<std::wstring> names;
  const std::shared_ptr<const IniText> text = LoadIni(path);
  if (!text) return names;
  for (const std::wstring& raw : text->lines) {
    const Line line = ParseLine(raw);
    if (line.kind != LineKind::kSection) continue;
    const bool seen = std::any_of(names.begin(), names.end(), [&](const std::wstring& name) {
      return NamesEqual(name, line.name);
    });
    if (!seen) names.emplace_back(line.name);
  }
  return names;
}

// Reads only the first section with the name; within it the first of equal keys wins, and values
// come unquoted as ParseLine gives them.
std::vector<std::pair<std::wstring, std::wstring>> GetPrivateProfileSection(
    const std::wstring& section, const std::wstring& path) {
  std::vector<std::pair<std::wstring, std::wstring>> entries;
  const std::shared_ptr<const IniText> text = LoadIni(path);
  if (!text) return entries;
  const auto range = FindSection(*text, Trim(section));
  if (!range) return entries;
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    const Line line = ParseLine(text->lines[i]);
    if (line.kind != LineKind::kKey) continue;
    const bool seen = std::any_of(entries.begin(), entries.end(), [&](const auto& entry) {
      return NamesEqual(entry.first, line.name);
    });
    if (!seen) entries.emplace_back(line.name, line.value);
  }
  return entries;
}

// Checks the names and the value before touching the file, refusing any that could not be stored
// on one line.
bool WritePrivateProfileString(const std::wstring& section, const std::optional<std::wstring>& key,
                               const std::optional<std::wstring>& value, const std::wstring& path) {
  const std::wstring_view section_name = Trim(section);
  const std::wstring_view key_name = key ? Trim(*key) : std::wstring_view();
  if (!ValidSection(section_name) || (key && !ValidKey(key_name)) ||
      (key && value && HasLineBreak(*value))) {
    return false;
  }

  const std::string file = base::WideToUTF8(path);
  struct stat info;
  bool exists = ::stat(file.c_str(), &info) == 0;
  // Any stat failure other than a missing file, such as EACCES, fails without writing.
  if (!exists && errno != ENOENT) return false;
  // A folder, FIFO or device in the file's place, or a file too large to read,
  // is kept aside, not waited on.
  if (exists &&
      (!S_ISREG(info.st_mode) || static_cast<std::uintmax_t>(info.st_size) > kMaxIniSize)) {
    if (!SetAsideDamagedFile(path)) return false;
    exists = false;
  }
  IniText text;
  // An existing file that cannot be read fails instead of being replaced by a file holding only
  // this edit.
  if (exists && !LoadIni(path, &text)) return false;

  // A missing key deletes the whole section and a missing value deletes the key; deleting what is
  // not there succeeds without rewriting the file.
  if (!key || !value) {
    const bool changed =
        key ? DeleteKey(&text, section_name, key_name) : DeleteSection(&text, section_name);
    if (!changed) return true;
  } else {
    SetValue(&text, section_name, key_name, *value);
  }
  // A new file is the user's alone, like every state file.
  return WriteFileAtomically(path, Encode(text), exists ? info.st_mode & 07777 : 0600);
}

}  // namespace os
