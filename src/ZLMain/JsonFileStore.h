// A small JSON key store: one object addressed by section and key, loaded
// from and saved to a file or parsed from text.
#pragma once

#include <memory>
#include <string>

namespace base {
class DictionaryValue;
class Value;
}  // namespace base

class JsonFileStore {
 public:
  JsonFileStore();
  ~JsonFileStore();
  JsonFileStore(const JsonFileStore&) = delete;
  JsonFileStore& operator=(const JsonFileStore&) = delete;

  // Replaces the held object with the file's; false (and no object held) when
  // the file is missing or is not a JSON object. Reading stops at a byte 0xFF.
  // Only a regular file of up to 1 MiB is read; anything else at the path, or
  // a file that is not a JSON object, is set aside as path + ".bad".
  bool load(const std::wstring& path);
  // Writes the object pretty-printed, replacing the file; false when it cannot.
  bool save(const std::wstring& path) const;
  // As load, from text.
  bool parse(const std::string& text);
  void clear();

  // The path is the key alone when the section is empty, else "section.key";
  // dots address nested objects.
  const base::Value* getValue(const std::string& section, const std::string& key) const;
  std::string getString(const std::string& section, const std::string& key,
                        const std::string& defaultValue = std::string()) const;
  void setString(const std::string& section, const std::string& key, const std::string& value);

 private:
  std::unique_ptr<base::DictionaryValue> root_;
};
