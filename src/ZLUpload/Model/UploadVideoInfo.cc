/*
 * Converts one video's form fields between UploadVideoInfo and a JSON object. Reading fills only
 * the fields whose keys hold the expected type. Writing stores every form field except the source
 * path. The viewing password goes through the platform's data protection in both directions.
 */
#include "ZLUpload/Model/UploadVideoInfo.h"

#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/os/protect.h"

namespace {

constexpr int kCategoryWithSubCategory = 4;

void ReadString(const Json::Value& meta, const char* key, std::wstring& field) {
  const Json::Value& value = meta[key];
  // A missing key, or one of another type, leaves the field's earlier value, so defaults such as
  // behaviour and policy of -1 survive.
  if (value.isString()) field = base::UTF8ToWide(value.asString());
}

void ReadInt(const Json::Value& meta, const char* key, int& field) {
  const Json::Value& value = meta[key];
  if (value.isInt()) field = value.asInt();
}

}  // namespace

void ReadMetaIntoInfo(const Json::Value& meta, UploadVideoInfo& info) {
  if (!meta.isObject()) return;
  ReadString(meta, "src", info.src);
  ReadString(meta, "title", info.title);
  ReadString(meta, "desc", info.desc);
  ReadString(meta, "tag", info.tags);
  ReadInt(meta, "acgnTag", info.acgnTag);
  ReadInt(meta, "type", info.type);
  ReadInt(meta, "behaviour", info.behaviour);
  ReadInt(meta, "policy", info.policy);
  ReadString(meta, "cover", info.cover);
  const Json::Value& pwd = meta["pwd"];
  if (pwd.isString()) {
    std::string clear;
    if (os::UnprotectData(pwd.asString(), &clear)) {
      info.pwd = base::UTF8ToWide(clear);
    } else {
      // A password that cannot be unprotected is cleared rather than kept as stored text.
      LOG(ERROR) << "cannot open the stored viewing password";
      info.pwd.clear();
    }
  }
}

void WriteInfoIntoMeta(const UploadVideoInfo& info, const CategoryPathFunction& categoryPath,
                       Json::Value& meta) {
  // Example: type 4 with acgnTag 12 and a function set writes that category's path text, such as
  // "Games Puzzle". Any other type, or no function, writes the typed tags.
  const std::wstring& tagText = info.type == kCategoryWithSubCategory && categoryPath
                                    ? categoryPath(info.acgnTag)
                                    : info.tags;
  meta["title"] = base::WideToUTF8(info.title);
  meta["desc"] = base::WideToUTF8(info.desc);
  meta["tag"] = base::WideToUTF8(tagText);
  meta["acgnTag"] = info.acgnTag;
  meta["type"] = info.type;
  meta["behaviour"] = info.behaviour;
  meta["policy"] = info.policy;
  std::string storedPwd;
  // An empty password and a failed protection both write "pwd" as an empty string, so the key is
  // always present.
  if (info.pwd.empty() || !os::ProtectData(base::WideToUTF8(info.pwd), &storedPwd)) {
    if (!info.pwd.empty()) LOG(ERROR) << "cannot protect the viewing password; it is not kept";
    storedPwd.clear();
  }
  meta["pwd"] = storedPwd;
  meta["cover"] = base::WideToUTF8(info.cover);
}
