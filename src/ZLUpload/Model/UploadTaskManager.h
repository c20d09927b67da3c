// The signed-in user's upload jobs. At sign-in (Init) the manager prepares the
// user's upload folders, restores the upload session ("session.json": the
// open interface's access token, protected), obtains a fresh token when none
// is valid, and turns every task file of the upload folder into a paused job.
// It creates jobs for new video files, keeps the list, and carries every job
// event over to the UI thread. UI thread only, except onEvent.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "ZLUpload/Model/IUploadTask.h"
#include "ZLUpload/Model/UploadProtocol.h"
#include "platform/fundo/weak_ptr.h"

namespace base {
class MessageLoopForUI;
}  // namespace base

namespace nvane {
class Client;
}  // namespace nvane

struct ZLFixedInfo;
struct ZLPassportInfo;

class IUploadTaskManager {
 public:
  virtual ~IUploadTaskManager() = default;
  // False when no access token could be had (no job is loaded then) or when
  // the folder's last part is not a valid user id.
  virtual bool Init(const std::wstring& baseDir) = 0;
  virtual void GetTasks(std::list<IUploadTask*>& out) = 0;
  // A new job for the file, not yet listed (the caller owns it until
  // AddTask); null when a listed job has that file (letter case ignored).
  virtual IUploadTask* CreateTask(const std::wstring& src) = 0;
  virtual bool AddTask(IUploadTask* task) = 0;
  // A listed job loses its task file and leaves the list; the caller deletes it.
  virtual bool RemoveTask(IUploadTask* task) = 0;
  virtual bool HasTask(IUploadTask* task) = 0;
  virtual void Uninit() = 0;
  // Events go to `listener` on the loop current now (the UI loop).
  virtual void SetListener(IUploadEventListener* listener) = 0;
  // The names of the task files that the last Init could not turn into
  // jobs (damaged ones were set aside), in the order found; each name is
  // given once.
  virtual std::vector<std::wstring> TakeUnrestored() = 0;
};

class UploadTaskManager final : public IUploadTaskManager, public IUploadEventListener {
 public:
  static constexpr int kFirstJobId = 100;

  UploadTaskManager();
  ~UploadTaskManager() override;

  bool Init(const std::wstring& baseDir) override;
  void GetTasks(std::list<IUploadTask*>& out) override;
  IUploadTask* CreateTask(const std::wstring& src) override;
  bool AddTask(IUploadTask* task) override;
  bool RemoveTask(IUploadTask* task) override;
  bool HasTask(IUploadTask* task) override;
  void Uninit() override;
  void SetListener(IUploadEventListener* listener) override;
  std::vector<std::wstring> TakeUnrestored() override;

  // Called by the jobs on their threads: re-posted to the UI loop.
  void onEvent(uint64_t uploaded, uint64_t total, UploadEventSource kind, int code,
               IUploadTask* job, int jobId) override;

  const std::wstring& upload_folder() const { return uploadFolder_; }
  int64_t token_expiry() const { return tokenExpiry_; }

 private:
  void LoadSession(const std::wstring& path);
  void SaveSession();
  // The person authorisation of the open interface (blocking).
  bool RequestAccessToken();
  // The account's verification state (blocking).
  bool RequestVerifyState();
  std::unique_ptr<IUploadTask> NewJob();
  void DeleteJobs();
  void Deliver(uint64_t uploaded, uint64_t total, UploadEventSource kind, int code, int jobId);

  std::list<IUploadTask*> jobs_;          // owned
  std::vector<std::wstring> unrestored_;  // task file names
  std::wstring uploadFolder_;
  std::wstring sessionPath_;
  Json::Value session_;
  int nextJobId_ = kFirstJobId;
  int64_t tokenExpiry_ = 0;
  IUploadEventListener* uiListener_ = nullptr;
  base::MessageLoopForUI* uiLoop_ = nullptr;
  std::unique_ptr<nvane::Client> uploadClient_;
  ZLFixedInfo* fixed_ = nullptr;
  ZLPassportInfo* passport_ = nullptr;
  UploadSettings settings_;
  base::WeakPtr<UploadTaskManager> weakThis_;  // for the re-posted events
  base::WeakPtrFactory<UploadTaskManager> weakFactory_{this};
};
