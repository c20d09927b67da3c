/*
 * Reads and writes the maker's list files as JSON arrays through the os helpers. A read always
 * gives the caller an array and never an error. A write either replaces the file as a whole or
 * reports false.
 */
#include "ZLMV/JsonListFile.h"

#include <json/writer.h>

#include <sstream>

#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/os/atomic_file.h"
#include "platform/os/json_util.h"

namespace {

// Far above any list a user makes.
constexpr size_t kMaxListFileSize = 8 << 20;

}  // namespace

Json::Value ReadJsonListFile(const std::wstring& path) {
  Json::Value root;
  const os::JsonFileResult result = os::ReadJsonFile(path, kMaxListFileSize, &root);
  // A file that parses but holds no array counts as damaged, like unparsable text. Missing or
  // unreadable files are left where they are.
  if (result == os::JsonFileResult::kOk && root.isArray()) return root;
  if (result == os::JsonFileResult::kDamaged || result == os::JsonFileResult::kOk)
    os::SetAsideDamagedFile(path);
  return Json::Value(Json::arrayValue);
}

bool WriteJsonListFile(const std::wstring& path, const Json::Value& list) {
  std::ostringstream text;
  Json::StyledStreamWriter("\t").write(text, list);
  if (os::WriteFileAtomically(path, text.str())) return true;
  LOG(ERROR) << "cannot write " << base::WideToUTF8(path);
  return false;
}
