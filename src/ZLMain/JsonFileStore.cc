/*
 * Holds one JSON dictionary as the whole state of the store. load and parse replace it, and save
 * writes it out. load reads the file under a size cap, cuts the text at the first 0xFF byte and
 * hands the rest to parse. parse either swaps in a dictionary or leaves no root. The getters
 * answer null or the default while no root is held, and setString makes an empty root first, so
 * values can be set after a failed load.
 */
#include "ZLMain/JsonFileStore.h"

#include <utility>

#include "platform/fundo/file_util.h"
#include "platform/fundo/json_reader.h"
#include "platform/fundo/json_writer.h"
#include "platform/fundo/strings.h"
#include "platform/fundo/values.h"
#include "platform/os/atomic_file.h"

namespace {

// The store holds a few short strings.
constexpr std::size_t kMaxFileSize = 1u << 20;

std::string PathOf(const std::string& section, const std::string& key) {
  // For example "" with "code" gives the top-level "code", and "data" with "uid" gives "data.uid",
  // the member uid of the nested object data.
  return section.empty() ? key : section + "." + key;
}

}  // namespace

JsonFileStore::JsonFileStore() : root_(std::make_unique<base::DictionaryValue>()) {}

JsonFileStore::~JsonFileStore() = default;

bool JsonFileStore::load(const std::wstring& path) {
  // Dropped first, so every failing path below leaves no object held.
  root_.reset();
  std::string text;
  const base::FileReadResult read = base::ReadRegularFile(path, kMaxFileSize, &text);
  if (read != base::FileReadResult::kOk) {
    if (base::IsUnusableFile(read)) os::SetAsideDamagedFile(path);
    return false;
  }
  const size_t stop = text.find('\xFF');
  if (stop != std::string::npos) text.resize(stop);
  if (parse(text)) return true;
  os::SetAsideDamagedFile(path);
  return false;
}

bool JsonFileStore::parse(const std::string& text) {
  std::unique_ptr<base::Value> value =
      base::JSONReader::Read(text, base::JSON_ALLOW_TRAILING_COMMAS);
  base::DictionaryValue* dictionary = nullptr;
  if (!value || !value->GetAsDictionary(&dictionary)) {
    root_.reset();
    return false;
  }
  auto root = std::make_unique<base::DictionaryValue>();
  // The parsed entries are moved into a root the store owns, and the old root goes only on
  // success.
  root->Swap(dictionary);
  root_ = std::move(root);
  return true;
}

bool JsonFileStore::save(const std::wstring& path) const {
  const base::DictionaryValue empty;
  std::string text;
  // With no root held, an empty JSON object is written.
  if (!base::JSONWriter::WriteWithOptions(root_ ? *root_ : empty,
                                          base::JSONWriter::OPTIONS_PRETTY_PRINT, &text))
    return false;
  // Mode 0600 gives only the owner access, since the file can hold the sealed sign-in cookie.
  return os::WriteFileAtomically(path, text, 0600);
}

void JsonFileStore::clear() { root_ = std::make_unique<base::DictionaryValue>(); }

const base::Value* JsonFileStore::getValue(const std::string& section,
                                           const std::string& key) const {
  const base::Value* value = nullptr;
  if (!root_ || !root_->Get(PathOf(section, key), &value)) return nullptr;
  return value;
}

std::string JsonFileStore::getString(const std::string& section, const std::string& key,
                                     const std::string& defaultValue) const {
  std::string value;
  if (!root_ || !root_->GetString(PathOf(section, key), &value)) return defaultValue;
  return value;
}

void JsonFileStore::setString(const std::string& section, const std::string& key,
                              const std::string& value) {
  if (!root_) clear();
  root_->SetString(PathOf(section, key), value);
}
