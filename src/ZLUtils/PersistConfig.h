// Settings by section and key: read-only fixed settings shipped beside the
// program ("fixedConfig.json") and the user's settings ("varConfig.json").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ZLPersistConfig {
 public:
  // Saves the user settings, then frees; see LostSettingsFunction.
  virtual ~ZLPersistConfig() = default;
  virtual int64_t GetFixedInt64(const char* section, const char* key) = 0;
  virtual std::string GetFixedString(const char* section, const char* key) = 0;
  // Writes the user settings; false when the file could not be replaced
  // (os::LastWriteError says why), and the old file is kept whole.
  virtual bool Save() = 0;
  virtual bool GetBool(const char* section, const char* key, bool defaultValue) = 0;
  virtual void SetBool(const char* section, const char* key, bool value) = 0;
  virtual int64_t GetInt64(const char* section, const char* key, int64_t defaultValue) = 0;
  virtual void SetInt64(const char* section, const char* key, int64_t value) = 0;
  virtual std::string GetString(const char* section, const char* key, const char* defaultValue) = 0;
  virtual void SetString(const char* section, const char* key, const char* value) = 0;
};

// The limit of uploads at once: "upload"/"maxParallelTask" within 1..5, 3
// when unset (0 would stall the queue). The value in force, wherever it is shown.
inline constexpr int kMinParallelUploads = 1;
inline constexpr int kMaxParallelUploads = 5;
inline constexpr int kDefaultParallelUploads = 3;
int max_parallel_uploads(ZLPersistConfig* config);

// Told by the settings object's deletion when its last save failed: the
// settings changed since the start and not kept, in words (as "上次登录的账号"),
// and the errno value of the failed write. Not called when nothing named was
// lost.
using LostSettingsFunction = std::function<void(const std::vector<std::wstring>& what, int error)>;

// The settings object over the shipped fixed file and the user's file in the
// application-data root; the caller deletes it.
ZLPersistConfig* create_persist_config(LostSettingsFunction onLost = nullptr);
// The same over explicit files.
ZLPersistConfig* create_persist_config(const std::wstring& fixedPath, const std::wstring& userPath,
                                       LostSettingsFunction onLost = nullptr);
