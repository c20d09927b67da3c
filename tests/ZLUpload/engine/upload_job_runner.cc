// Runs the signed-in user's upload jobs to the end in a process of its own,
// for the crash test: the test kills it and starts it again.
//   zlupload_job_runner --program-dir DIR --uid UID [--add VIDEO]
// The environment (HOME, XDG folders, ZL_CA_FILE, and the account cookie in
// ZL_TEST_AUTHCOOKIE, kept off the command line) is the caller's. --add
// queues a new job for VIDEO first. Exit status: 0 every job completed, 1 a
// job failed, 2 out of time, 3 the sign-in failed, 4 bad arguments.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <thread>

#include "ZLUpload/Model/UploadTaskFile.h"
#include "ZLUpload/Model/UploadTaskManager.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/os/paths.h"
#include "platform/trimora/edit_engine.h"

namespace {

class Quiet : public IUploadEventListener {
 public:
  void onEvent(uint64_t, uint64_t, UploadEventSource, int, IUploadTask*, int) override {}
};

int RunJobs(UploadTaskManager& manager) {
  std::list<IUploadTask*> jobs;
  manager.GetTasks(jobs);
  for (IUploadTask* job : jobs) job->Start();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < deadline) {
    base::MessageLoop::current()->RunUntilIdle();
    bool all = true;
    for (IUploadTask* job : jobs) {
      if (job->GetStatus() == UploadStatusFailed) return 1;
      all &= job->GetStatus() == UploadStatusCompleted;
    }
    if (all) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string programDir, uid, cookie, add;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--program-dir") programDir = value;
    if (name == "--uid") uid = value;
    if (name == "--add") add = value;
  }
  if (const char* given = std::getenv("ZL_TEST_AUTHCOOKIE")) cookie = given;
  if (programDir.empty() || uid.empty() || cookie.empty()) return 4;

  os::SetProgramDirForTesting(base::UTF8ToWide(programDir));
  base::MessageLoopForUI loop;
  zl_common_init();
  GetEditEngineFactory()->Init(trimora::EditEngineFactory::kInitDefault);
  ZLPassportInfo& passport = passport_info_record();
  passport.userId = uid;
  passport.authCookie = cookie;

  int status = 3;
  {
    Quiet quiet;
    UploadTaskManager manager;
    manager.SetListener(&quiet);
    if (manager.Init(GetUploadBaseDir(get_app_data_root_path(), uid))) {
      if (!add.empty()) {
        IUploadTask* job = manager.CreateTask(base::UTF8ToWide(add));
        job->Reset();
        job->Save(false, L"");
        manager.AddTask(job);
      }
      status = RunJobs(manager);
    }
  }
  GetEditEngineFactory()->Release();
  zl_common_uninit();
  return status;
}
