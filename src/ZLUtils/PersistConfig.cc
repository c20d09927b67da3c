#include "ZLUtils/PersistConfig.h"

#include <json/json.h>

#include <algorithm>
#include <cstring>

#include "ZLUtils/ComDef.h"
#include "ZLUtils/PathUtils.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/os/atomic_file.h"
#include "platform/os/json_util.h"

namespace {

// Both files hold a few settings.
constexpr std::size_t kMaxSettingsSize = 4u << 20;

// What a user knows each setting by, for a word on settings that were lost.
// A null key names its whole section; null words name nothing (a setting that
// only mirrors what is kept elsewhere).
struct SettingWords {
  const char* section;
  const char* key;
  const wchar_t* words;
};
constexpr SettingWords kSettingWords[] = {
    {"sys", "autoRun", nullptr},  // the autostart entry itself is kept apart
    {"sys", "prevAccount", L"上次登录的账号"},
    {"sys", "minOnClose", L"关闭主窗口时的选择"},
    {"upload", "maxParallelTask", L"同时上传的任务数"},
    {"upload", "resumeUploadAfterLaunch", L"启动后继续上传的选择"},
    {"uploadUIHistory", nullptr, L"上传表单的默认选择"},
    {"MsgBox", nullptr, L"不再提示的选择"},
    {"mv", nullptr, L"图片MV的输出设置"},
};

const wchar_t* WordsFor(const std::string& section, const std::string& key) {
  for (const SettingWords& entry : kSettingWords)
    if (section == entry.section && (!entry.key || key == entry.key)) return entry.words;
  return L"其他设置";
}

// The words for every setting of `now` that `before` does not hold as it is,
// each once.
std::vector<std::wstring> ChangedSettings(const Json::Value& before, const Json::Value& now) {
  std::vector<std::wstring> changed;
  const auto add = [&](const wchar_t* words) {
    if (words && std::find(changed.begin(), changed.end(), words) == changed.end())
      changed.push_back(words);
  };
  for (const std::string& section : now.getMemberNames()) {
    const Json::Value& group = now[section];
    const Json::Value& old = os::JsonMember(before, section);
    if (!group.isObject()) {
      if (old != group) add(WordsFor(section, ""));
      continue;
    }
    for (const std::string& key : group.getMemberNames())
      if (os::JsonMember(old, key) != group[key]) add(WordsFor(section, key));
  }
  return changed;
}

Json::Value ReadFixedFile(const std::wstring& path) {
  Json::Value root;
  os::ReadJsonFile(path, kMaxSettingsSize, &root);
  return root;
}

class ZLPersistConfigImpl : public ZLPersistConfig {
 public:
  ZLPersistConfigImpl(const std::wstring& fixedPath, std::wstring userPath,
                      LostSettingsFunction onLost)
      : fixed_(ReadFixedFile(fixedPath)),
        // A damaged user file is kept aside before a save replaces it.
        user_(os::LoadJsonObjectFile(userPath, kMaxSettingsSize)),
        userPath_(std::move(userPath)),
        onLost_(std::move(onLost)) {
    if (!fixed_.isObject()) fixed_ = Json::Value(Json::objectValue);
    if (!user_.isObject()) user_ = Json::Value(Json::objectValue);
    DropNulls();
    EnsureBool("sys", "autoRun", false);
    EnsureBool("sys", "minOnClose", true);
    EnsureBool("sys", "shutdownOnAllComplete", false);
    // Defaults filled in now are no change of the user's.
    kept_ = user_;
  }

  ~ZLPersistConfigImpl() override {
    if (Save() || !onLost_) return;
    const int error = os::LastWriteError();
    const std::vector<std::wstring> lost = ChangedSettings(kept_, user_);
    if (!lost.empty()) onLost_(lost, error);
  }

  // jsoncpp's own conversions; a value it refuses to convert gives 0 or "".
  int64_t GetFixedInt64(const char* section, const char* key) override {
    try {
      return FixedValue(section, key).asInt64();
    } catch (const Json::Exception&) {
      return 0;
    }
  }

  std::string GetFixedString(const char* section, const char* key) override {
    try {
      return FixedValue(section, key).asString();
    } catch (const Json::Exception&) {
      return {};
    }
  }

  bool Save() override {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "\t";
    const std::string text = Json::writeString(builder, user_) + "\n";
    if (os::WriteFileAtomically(userPath_, text, 0600)) {
      kept_ = user_;
      return true;
    }
    LOG(ERROR) << "fail to save settings file " << userPath_;
    return false;
  }

  bool GetBool(const char* section, const char* key, bool defaultValue) override {
    const Json::Value* value = UserValue(section, key);
    return value && value->isBool() ? value->asBool() : defaultValue;
  }

  void SetBool(const char* section, const char* key, bool value) override {
    UserSection(section)[key] = value;
  }

  int64_t GetInt64(const char* section, const char* key, int64_t defaultValue) override {
    const Json::Value* value = UserValue(section, key);
    return value ? os::JsonInt64(*value).value_or(defaultValue) : defaultValue;
  }

  void SetInt64(const char* section, const char* key, int64_t value) override {
    UserSection(section)[key] = Json::Int64(value);
  }

  std::string GetString(const char* section, const char* key, const char* defaultValue) override {
    const Json::Value* value = UserValue(section, key);
    if (value && value->isString()) return value->asString();
    return defaultValue ? defaultValue : "";
  }

  void SetString(const char* section, const char* key, const char* value) override {
    UserSection(section)[key] = value ? value : "";
  }

 private:
  const Json::Value& FixedValue(const char* section, const char* key) const {
    static const Json::Value kNull;
    const Json::Value& group = fixed_[section];
    if (!group.isObject()) return kNull;
    return group[key];
  }

  // The member the key names; null when it or its section is missing. A read
  // adds nothing, so the file never holds a key without a value.
  const Json::Value* UserValue(const char* section, const char* key) const {
    const Json::Value* group = user_.find(section, section + std::strlen(section));
    if (!group || !group->isObject()) return nullptr;
    return group->find(key, key + std::strlen(key));
  }

  // Null members (written by earlier versions) are dropped: a missing key
  // reads as the caller's default all the same.
  void DropNulls() {
    for (const std::string& section : user_.getMemberNames()) {
      Json::Value& group = user_[section];
      if (group.isNull()) {
        user_.removeMember(section);
        continue;
      }
      if (!group.isObject()) continue;
      for (const std::string& key : group.getMemberNames())
        if (group[key].isNull()) group.removeMember(key);
    }
  }

  // The section as an object; a section of another type is replaced.
  Json::Value& UserSection(const char* section) {
    Json::Value& group = user_[section];
    if (!group.isObject()) group = Json::Value(Json::objectValue);
    return group;
  }

  void EnsureBool(const char* section, const char* key, bool value) {
    Json::Value& group = UserSection(section);
    if (!group[key].isBool()) group[key] = value;
  }

  Json::Value fixed_;
  Json::Value user_;
  std::wstring userPath_;
  LostSettingsFunction onLost_;
  // The settings as the file holds them (and the start's defaults).
  Json::Value kept_;
};

}  // namespace

int max_parallel_uploads(ZLPersistConfig* config) {
  const int64_t value = config
                            ? config->GetInt64("upload", "maxParallelTask", kDefaultParallelUploads)
                            : kDefaultParallelUploads;
  return static_cast<int>(std::clamp<int64_t>(value, kMinParallelUploads, kMaxParallelUploads));
}

ZLPersistConfig* create_persist_config(const std::wstring& fixedPath, const std::wstring& userPath,
                                       LostSettingsFunction onLost) {
  return new ZLPersistConfigImpl(fixedPath, userPath, std::move(onLost));
}

ZLPersistConfig* create_persist_config(LostSettingsFunction onLost) {
  PathString fixedPath(get_module_dir(nullptr));
  fixedPath.Append(L"../data/fixedConfig.json");
  return create_persist_config(fixedPath.value(), get_app_data_root_path() + L"/varConfig.json",
                               std::move(onLost));
}
