// An upload job's task file: loaded as the task manager loads it at sign-in
// (the document, the video's size, the saved upload and its unconfirmed
// ranges rebuilt into the block queue), then saved with its blocks and
// loaded again. The video "v.mp4" beside it is 5 MiB + 123 bytes.
#include <filesystem>
#include <string>

#include "ZLUpload/Model/UploadTaskAsync.h"
#include "platform/fundo/strings.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/upload_support.h"

namespace {

constexpr char kTaskFile[] = "data/u1/upload/t.json";

void Exercise(IUploadTask& job) {
  job.GetJson();
  job.GetSrc();
  job.GetStatus();
  job.MergeJson(job.GetJson());
  job.Save(true, L"");
  job.Save(true, L"../uploaded");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zl::fuzz::Setup();
  zl::fuzz::RegisterSharedRecords("u1");
  zl::fuzz::WriteScratchFile("v.mp4", "");
  std::filesystem::resize_file(zl::fuzz::ScratchDir() + "/v.mp4", 5 * 1048576 + 123);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring path =
      base::UTF8ToWide(zl::fuzz::WriteScratchFile(kTaskFile, zl::fuzz::AsText(data, size)));
  zl::fuzz::IgnoredEvents events;
  // Task files name their video relative to the scratch folder.
  const std::filesystem::path caller = std::filesystem::current_path();
  std::filesystem::current_path(zl::fuzz::ScratchDir());
  {
    UploadTaskAsync job(&events, 1, nullptr);
    if (job.Load(path)) Exercise(job);
  }
  {
    UploadTaskAsync again(&events, 2, nullptr);
    if (again.Load(path)) again.GetJson();
  }
  std::filesystem::remove_all(zl::fuzz::ScratchDir() + "/data/u1");
  std::filesystem::current_path(caller);
  return 0;
}
