// The platform services' answers that the upload plug-in reads, served over
// loopback HTTP. The input holds six parts split at NUL bytes: the category
// tree, the size-limit document, the user information, the upload privilege
// (the web data cache takes these four on the HTTP library's thread), the
// verification state and the access token (the task manager asks for these
// at sign-in with blocking requests).
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "ZLUpload/Model/UploadTaskManager.h"
#include "ZLUpload/Model/WebFolderManager.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"
#include "tests/fuzz/answer_server.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/upload_support.h"

namespace {

zl::fuzz::AnswerServer* Server() {
  static zl::fuzz::AnswerServer server;
  return &server;
}

// Every service address of the settings names the loopback server.
void RegisterSettings() {
  const std::string address = Server()->Address();
  const std::string fixed = zl::fuzz::WriteScratchFile(
      "fixedConfig.json", R"({"service":{"UploadService":")" + address + R"(","OpenPlatform":")" +
                              address + R"(","AccountService":")" + address +
                              R"(","PrivilegeService":")" + address +
                              R"(","StaticDownloadHost":")" + address + R"("}})");
  static const std::unique_ptr<ZLPersistConfig> config(
      create_persist_config(base::UTF8ToWide(fixed), zl::fuzz::WideScratchPath("varConfig.json")));
  getShareDataManager()->Register("ZLPersistConfig", config.get());
}

void AskWebData() {
  std::filesystem::remove(zl::fuzz::ScratchDir() + "/data/upload_catagory.json");
  std::filesystem::remove(zl::fuzz::ScratchDir() + "/data/upload_config.json");
  WebFolderManager manager(zl::fuzz::WideScratchPath("data"));
  manager.Init();
  manager.QueryPrivilege();
  // The handlers run right after each answer; one that has not started when
  // the client stops is dropped.
  Server()->WaitForServed(4, 5000);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  manager.Uninit();
  manager.GetMaxUploadSize();
  for (const auto& [id, category] : manager.GetCategoriesByLevel(3)) manager.GetCategoryPath(id);
}

void SignIn() {
  std::filesystem::remove_all(zl::fuzz::ScratchDir() + "/data/u1");
  zl::fuzz::RegisterSharedRecords("u1");
  ZLPassportInfo& passport = passport_info_record();
  passport.accessToken.clear();
  passport.allowUpload = false;
  UploadTaskManager manager;
  manager.Init(zl::fuzz::WideScratchPath("data/u1"));
  manager.Uninit();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zl::fuzz::Setup();
  zl::fuzz::RegisterSharedRecords("u1");
  RegisterSettings();
  nvane::GetNetvaneFactory()->Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = zl::fuzz::SplitParts(zl::fuzz::AsText(data, size), 6);
  Server()->SetAnswers({{"/api/ugc/tags", std::string(parts[0])},
                        {"/upload_config.json", std::string(parts[1])},
                        {"/apis/user/info.action", std::string(parts[2])},
                        {"/getPrivilege.action", std::string(parts[3])},
                        {"/verify_status.action", std::string(parts[4])},
                        {"/api/person/authorize", std::string(parts[5])}});
  AskWebData();
  SignIn();
  return 0;
}
