/*
 * Carries the list of things a quit failed to save over to the next start, as a JSON array of
 * {"what", "error"} entries. Reserve makes a 4096-byte blank file in the data root. Note merges
 * what the reserved file and the runtime-folder file already hold with the new entry and rewrites
 * the reserved file in place; when that fails it writes the runtime file instead. Take reads both
 * files, blanks or removes them, and turns the entries into one message line per errno.
 */
#include "ZLUtils/LostAtQuit.h"

#include <fcntl.h>
#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>

#include "ZLUtils/SaveFailure.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/os/atomic_file.h"
#include "platform/os/json_util.h"
#include "platform/os/paths.h"

namespace lost_at_quit {
namespace {

// The note file's size: its text padded with blanks, which JSON skips.
constexpr std::size_t kNoteSize = 4096;

// [{"what": [text, ...], "error": errno}, ...]
using Entries = std::vector<std::pair<std::vector<std::wstring>, int>>;

std::wstring ReservedPath(const std::wstring& root) { return root + L"/unsavedAtQuit.json"; }

std::wstring RuntimePath() {
  const std::wstring runtime = os::UserRuntimeDir();
  return runtime.empty() ? std::wstring() : runtime + L"/KVUploader.unsavedAtQuit.json";
}

// Appends only valid entries: an entry without a positive "error", or without any non-empty string
// name, is dropped. The read cap of 16384 bytes leaves the runtime file, which is written at its
// text's length, room beyond 4096.
void ReadInto(const std::wstring& path, Entries* entries) {
  Json::Value root;
  // A blank note (nothing noted) does not parse, and is no damage.
  if (path.empty() || os::ReadJsonFile(path, 4 * kNoteSize, &root) != os::JsonFileResult::kOk ||
      !root.isArray())
    return;
  for (const Json::Value& entry : root) {
    const std::optional<int> error = os::JsonInt(os::JsonMember(entry, "error"));
    const Json::Value& what = os::JsonMember(entry, "what");
    if (!error || *error <= 0 || !what.isArray()) continue;
    std::vector<std::wstring> names;
    for (const Json::Value& name : what)
      if (name.isString() && !name.asString().empty())
        names.push_back(base::UTF8ToWide(name.asString()));
    if (!names.empty()) entries->emplace_back(std::move(names), *error);
  }
}

std::string TextOf(const Entries& entries) {
  Json::Value root(Json::arrayValue);
  for (const auto& [what, error] : entries) {
    Json::Value entry(Json::objectValue);
    Json::Value& names = entry["what"] = Json::Value(Json::arrayValue);
    for (const std::wstring& name : what) names.append(base::WideToUTF8(name));
    entry["error"] = error;
    root.append(entry);
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, root);
}

// Rewrites the reserved file's content in place, so that no block is taken
// from the disk; false when the file is not there at its size.
bool WriteInPlace(const std::wstring& path, const std::string& text) {
  // Text over 4096 bytes fails here, so Note falls back to the runtime folder.
  if (text.size() > kNoteSize) return false;
  const int fd = ::open(base::WideToUTF8(path).c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat info {};
  std::string padded = text;
  // Padding with blanks keeps the file at exactly 4096 bytes, so the rewrite needs no new disk
  // block; O_NOFOLLOW and the size check refuse a symlink or a file of any other size.
  padded.resize(kNoteSize, ' ');
  const bool written =
      ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::size_t>(info.st_size) == kNoteSize &&
      ::pwrite(fd, padded.data(), padded.size(), 0) == static_cast<ssize_t>(padded.size()) &&
      ::fdatasync(fd) == 0;
  ::close(fd);
  return written;
}

}  // namespace

void Reserve(const std::wstring& root) {
  const std::wstring path = ReservedPath(root);
  struct stat info {};
  // A regular file already at 4096 bytes is kept, so a note written at the last quit survives this
  // start; lstat makes a symlink fail this check.
  if (::lstat(base::WideToUTF8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::size_t>(info.st_size) == kNoteSize)
    return;
  // Otherwise the path is replaced by 4096 blanks with mode 0600.
  if (!os::WriteFileAtomically(path, std::string(kNoteSize, ' '), 0600))
    LOG(WARNING) << "no room kept for a note of what a quit could not save";
}

void Note(const std::wstring& root, const std::vector<std::wstring>& what, int error) {
  if (what.empty()) return;
  Entries entries;
  ReadInto(ReservedPath(root), &entries);
  ReadInto(RuntimePath(), &entries);
  // An error of 0 is stored as EIO, because ReadInto drops entries whose error is not positive.
  entries.emplace_back(what, error != 0 ? error : EIO);
  const std::string text = TextOf(entries);
  // When the reserved file takes the text, the runtime file keeps its old entries; Take reads both
  // files and drops repeated names.
  if (WriteInPlace(ReservedPath(root), text)) return;
  const std::wstring runtime = RuntimePath();
  if (!runtime.empty() && os::WriteFileAtomically(runtime, text, 0600)) return;
  LOG(ERROR) << "what the quit could not save cannot be noted for the next start either";
}

std::wstring Take(const std::wstring& root) {
  Entries entries;
  ReadInto(ReservedPath(root), &entries);
  const std::wstring runtime = RuntimePath();
  ReadInto(runtime, &entries);
  if (entries.empty()) return {};
  // Once written empty, the reserved file is all blanks, which ReadInto reads as nothing, so the
  // note is told only once.
  WriteInPlace(ReservedPath(root), std::string());
  if (!runtime.empty()) ::unlink(base::WideToUTF8(runtime).c_str());

  // Each cause once, its things in the order noted, each once.
  std::vector<int> causes;
  std::map<int, std::vector<std::wstring>> lost;
  // Entries (A,B; 5), (C; 7) and (B,D; 5) give causes 5 then 7, with 5 listing A、B、D and 7 listing
  // C.
  for (const auto& [what, error] : entries) {
    if (!lost.count(error)) causes.push_back(error);
    std::vector<std::wstring>& names = lost[error];
    for (const std::wstring& name : what)
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  std::wstring text;
  for (const int error : causes) {
    std::wstring things;
    for (const std::wstring& name : lost[error]) things += (things.empty() ? L"" : L"、") + name;
    if (!text.empty()) text += L"\n";
    text += SaveFailureMessage(L"上次退出时，" + things, error);
  }
  return text;
}

}  // namespace lost_at_quit
