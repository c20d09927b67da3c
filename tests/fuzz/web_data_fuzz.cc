// The web data cache and the service answers. The input holds four parts
// split at NUL bytes: the category cache "upload_catagory.json", the
// size-limit cache "upload_config.json", the cover list "cover/covers.json"
// and a service answer. The caches are read at start-up as they are; then
// once more with "expire" set ahead, so that what they hold is used (the
// category tree and the size limit, the same readers the answers go
// through). The answer goes through the upload service's reply check.
#include <json/value.h>
#include <json/writer.h>

#include <ctime>
#include <string>

#include "ZLUpload/Model/JsonFile.h"
#include "ZLUpload/Model/UploadProtocol.h"
#include "ZLUpload/Model/WebFolderManager.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/upload_support.h"

namespace {

void UseCaches() {
  WebFolderManager manager(zl::fuzz::WideScratchPath("data"));
  manager.Init();
  manager.GetMaxUploadSize();
  for (int level = 0; level <= 3; ++level) {
    for (const auto& [id, category] : manager.GetCategoriesByLevel(level)) {
      manager.GetChildCategories(id);
      manager.GetCategoryPath(id);
      manager.GetCategoryLevel(id);
      manager.FindCategoryByName(category.name);
    }
  }
  manager.GetCover("http://host/a.jpg", L"f", CoverCallback());
  manager.Uninit();
}

// The document with "expire" a day ahead; unchanged when it is no object.
std::string Fresh(std::string_view text) {
  Json::Value document;
  if (!ParseJsonText(std::string(text), &document) || !document.isObject())
    return std::string(text);
  document["expire"] = static_cast<Json::Int64>(std::time(nullptr) + 86400);
  return CompactJsonText(document);
}

void CheckAnswer(std::string_view text) {
  const std::string answer_text(text);
  Json::Value answer;
  if (CheckReplyText(&answer_text, &answer) != 0) return;
  std::string fileId;
  std::string blockUrl;
  ReadSlotGrant(answer, &fileId, &blockUrl);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zl::fuzz::Setup();
  zl::fuzz::RegisterSharedRecords("u1");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = zl::fuzz::SplitParts(zl::fuzz::AsText(data, size), 4);
  zl::fuzz::WriteScratchFile("data/upload_catagory.json", parts[0]);
  zl::fuzz::WriteScratchFile("data/upload_config.json", parts[1]);
  zl::fuzz::WriteScratchFile("data/cover/covers.json", parts[2]);
  UseCaches();
  zl::fuzz::WriteScratchFile("data/upload_catagory.json", Fresh(parts[0]));
  zl::fuzz::WriteScratchFile("data/upload_config.json", Fresh(parts[1]));
  UseCaches();
  CheckAnswer(parts[3]);
  return 0;
}
