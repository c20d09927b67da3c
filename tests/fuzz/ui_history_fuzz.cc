// The form history "upload_ui_history.json": the typed tags and the form
// templates, loaded, used as the pages use them, saved and loaded again.
#include <string>

#include "ZLUpload/Model/UploadUIHistory.h"
#include "platform/fundo/strings.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Each stored template is applied to an empty target and touched, then one more template is added,
// so Save writes both loaded and new entries.
void Use(UploadUIHistory& history) {
  history.GetTags();
  history.AddTags(L"tag1 tag2 長い長い長い長い長い長いタグ");
  for (UploadTemplate* tmpl : history.GetTemplates()) {
    UploadVideoInfo target;
    history.ApplyTemplate(target, tmpl->info);
    history.TouchTemplate(tmpl);
  }
  UploadTemplate added;
  added.caption = L"caption";
  added.info.type = 4;
  added.info.acgnTag = 7;
  history.AddTemplate(added);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zl::fuzz::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path =
      zl::fuzz::WriteScratchFile("upload_ui_history.json", zl::fuzz::AsText(data, size));
  {
    // This object is destroyed at the end of the block, before the second load, so the second
    // object reads the file only after Save.
    UploadUIHistory history(base::UTF8ToWide(path));
    // Category ids turn into their decimal text, so id 7 gives the path "7".
    history.SetCategoryPathFunction([](int id) { return std::to_wstring(id); });
    history.Load();
    Use(history);
    history.Save();
  }
  UploadUIHistory again(base::UTF8ToWide(path));
  again.Load();
  again.GetTemplates();
  // Removed so that the next input starts with an empty scratch folder.
  zl::fuzz::ClearScratchFiles();
  return 0;
}
