// The upload session "session.json" of the signed-in user's folder, read by
// the task manager at sign-in (partner sign-in, its access token and expiry)
// and written back.
#include <filesystem>
#include <string>

#include "ZLUpload/Model/UploadTaskManager.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/upload_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zl::fuzz::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zl::fuzz::RegisterSharedRecords("u1");
  zl::fuzz::WriteScratchFile("data/u1/session.json", zl::fuzz::AsText(data, size));
  {
    UploadTaskManager manager;
    manager.Init(zl::fuzz::WideScratchPath("data/u1"));
    manager.Uninit();
  }
  std::filesystem::remove_all(zl::fuzz::ScratchDir() + "/data/u1");
  return 0;
}
