/*
 * Stores and loads the list of setup paths waiting to be installed, in the fixed binary layout
 * described in the header. write encodes each path as a zero-padded 520-byte UTF-16LE record after
 * the size, magic and ready flag, and replaces the file atomically. read and ready both load the
 * file through ReadWholeFile, classify it with FormOf and decode it with Parse. read then deletes
 * the file whatever it held, while ready leaves it in place.
 */
#include "KavoUpdate2/PendingInstallList.h"

#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/fundo/file_util.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/os/atomic_file.h"

namespace kavo {

namespace {

constexpr char16_t kMagic[] = u"KAVO2.0";
constexpr std::size_t kMagicBytes = 16;
// A list names a handful of setups; anything far larger is not ours.
constexpr std::size_t kMaxFileBytes =
    PendingInstallList::kHeaderBytes + PendingInstallList::kRecordBytes * 64;

void AppendUint32(std::string* out, uint32_t value) {
  // Least significant byte first, so 1061 becomes 25 04 00 00.
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Pads with NUL units up to total_units. Units past total_units would be dropped, which the
// 259-unit check in write rules out.
void AppendUnits(std::string* out, std::u16string_view units, std::size_t total_units) {
  for (std::size_t i = 0; i < total_units; ++i) {
    const char16_t unit = i < units.size() ? units[i] : u'\0';
    out->push_back(static_cast<char>(unit & 0xFF));
    out->push_back(static_cast<char>((unit >> 8) & 0xFF));
  }
}

uint32_t ReadUint32(std::string_view bytes) {
  uint32_t value = 0;
  // Assumes at least 4 bytes, which FormOf checks before calling.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

// The text of `bytes` (UTF-16LE units) up to the first NUL.
std::u16string UnitsUpToNul(std::string_view bytes) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (unit == u'\0') break;
    text.push_back(unit);
  }
  return text;
}

struct ParsedList {
  bool ready = false;
  std::vector<std::wstring> paths;
};

enum class Form { Damaged, Old, Current };

// The form of `data`: the size field must equal the length, and the records
// must fill the rest exactly.
Form FormOf(std::string_view data) {
  if (data.size() < PendingInstallList::kOldHeaderBytes || data.size() > kMaxFileBytes)
    return Form::Damaged;
  // The size field must equal the actual length, which catches truncated or extended files.
  if (ReadUint32(data) != data.size()) return Form::Damaged;
  // Reads 7 units from offset 4 and compares them with "KAVO2.0"; a file that fails this check is
  // tried as the old form. For example, a 1061-byte file (21 + 520 * 2) with the magic is Current,
  // and a 1044-byte file (4 + 520 * 2) is Old.
  if (data.size() >= PendingInstallList::kHeaderBytes &&
      UnitsUpToNul(data.substr(4, kMagicBytes - 2)) == kMagic) {
    return (data.size() - PendingInstallList::kHeaderBytes) % PendingInstallList::kRecordBytes == 0
               ? Form::Current
               : Form::Damaged;
  }
  return (data.size() - PendingInstallList::kOldHeaderBytes) % PendingInstallList::kRecordBytes == 0
             ? Form::Old
             : Form::Damaged;
}

std::optional<ParsedList> Parse(std::string_view data, const std::wstring& path) {
  const Form form = FormOf(data);
  if (form == Form::Damaged) {
    LOG(INFO) << path << " damaged";
    return std::nullopt;
  }
  ParsedList list;
  std::size_t offset = PendingInstallList::kOldHeaderBytes;
  if (form == Form::Current) {
    // Offset 20 is the flag byte; any value but 1 means not ready.
    list.ready = static_cast<unsigned char>(data[20]) == 1;
    offset = PendingInstallList::kHeaderBytes;
  }
  for (; offset < data.size(); offset += PendingInstallList::kRecordBytes) {
    const std::u16string units =
        UnitsUpToNul(data.substr(offset, PendingInstallList::kRecordBytes));
    // A record is NUL-ended: 260 units of text are no path a writer stores.
    if (units.size() > PendingInstallList::kMaxPathUnits) {
      LOG(INFO) << path << " damaged";
      return std::nullopt;
    }
    list.paths.push_back(base::UTF16ToWide(units));
  }
  return list;
}

// The whole file; nothing when it cannot be read (logged). Anything but a
// regular file within the cap reads as a damaged (empty) list, so that it is
// never waited on and goes like any damaged list.
std::optional<std::string> ReadWholeFile(const std::wstring& path) {
  std::string data;
  const base::FileReadResult read = base::ReadRegularFile(path, kMaxFileBytes, &data);
  if (read == base::FileReadResult::kOk) return data;
  // The empty string fails FormOf's 4-byte minimum, so Parse reports it damaged and read deletes
  // it.
  if (base::IsUnusableFile(read)) return std::string();
  LOG(INFO) << "open file " << path << " failed";
  return std::nullopt;
}

}  // namespace

PendingInstallList::PendingInstallList(std::wstring path) : path_(std::move(path)) {}

bool PendingInstallList::Exists() const { return base::PathExists(path_); }

bool PendingInstallList::write(const std::vector<std::wstring>& paths) const {
  std::vector<std::u16string> records;
  for (const std::wstring& path : paths) {
    std::u16string units = base::WideToUTF16(path);
    // A long path is skipped rather than truncated, so the stored list may be shorter than
    // `paths`.
    if (units.size() > kMaxPathUnits) {
      LOG(ERROR) << "setup path too long, not stored: " << path;
      continue;
    }
    records.push_back(std::move(units));
  }
  std::string data;
  // The size field counts only the stored records: two paths give 21 + 520 * 2 = 1061.
  AppendUint32(&data, static_cast<uint32_t>(kHeaderBytes + kRecordBytes * records.size()));
  AppendUnits(&data, kMagic, kMagicBytes / 2);
  // The flag byte lands at offset 20; write always marks the list ready.
  data.push_back('\1');
  for (const std::u16string& record : records) AppendUnits(&data, record, kRecordUnits);
  return os::WriteFileAtomically(path_, data, 0600);
}

bool PendingInstallList::read(bool* ready, std::vector<std::wstring>* paths) const {
  *ready = false;
  if (!Exists()) return false;
  const std::optional<std::string> data = ReadWholeFile(path_);
  if (!data) return false;
  std::optional<ParsedList> list = Parse(*data, path_);
  // The file is deleted after parsing and before the damage check, so the next run does not read a
  // damaged list again. A failed delete is only logged.
  if (::unlink(base::WideToUTF8(path_).c_str()) != 0)
    LOG(INFO) << "Delete file " << path_ << " failed";
  if (!list) return false;
  *ready = list->ready;
  // Paths are appended, not replaced, so earlier entries in `paths` stay.
  for (std::wstring& path : list->paths) paths->push_back(std::move(path));
  return true;
}

bool PendingInstallList::ready() const {
  if (!Exists()) return false;
  const std::optional<std::string> data = ReadWholeFile(path_);
  if (!data) return false;
  const std::optional<ParsedList> list = Parse(*data, path_);
  return list && list->ready;
}

}  // namespace kavo
