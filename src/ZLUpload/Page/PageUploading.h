// The upload queue of the upload tab ("page_uploading.xml" of "ZLUpload"):
// the one place where files enter the queue (browse, drop, and
// IUploadPanel::AddFile, published as "UploadPanel"). It runs the add-file
// checks, opens the video-information form, adds a row per job, keeps at
// most "upload"/"maxParallelTask" jobs uploading, turns job events into row
// updates, offers batch start, pause, delete and clear, shuts the computer
// down after the last job when asked to, and asks before the program exits
// while jobs upload. UI thread only.
//
// Jobs are found by id after anything that may run the loop (a modal form or
// box, a look at the file, the media probe): a job can end, and be destroyed, meanwhile.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ZLMain/IPageLogic.h"
#include "ZLMain/IPanels.h"
#include "ZLUpload/Model/IUploadTask.h"
#include "ZLUpload/Page/RemainingTimeEstimate.h"
#include "platform/fundo/weak_ptr.h"

namespace DuiLib {
class CCheckBoxUI;
class CListUI;
class CTabLayoutUI;
}  // namespace DuiLib

class CFloatTooltipUI;
class IListItemUploading;
struct UploadVideoInfo;

class PageUploading : public IPageLogic, public IUploadEventListener, public IUploadPanel {
 public:
  PageUploading();
  ~PageUploading() override;

  // IPageLogic.
  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  bool CanClose() override;
  void OnClose() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  bool OnDragEnter() override;
  void OnDragLeave() override;
  bool OnDropFiles(const std::list<std::wstring>& paths) override;

  // IUploadEventListener.
  void onEvent(uint64_t uploaded, uint64_t total, UploadEventSource kind, int code,
               IUploadTask* job, int jobId) override;

  // IUploadPanel.
  bool AddFile(const std::wstring& path) override;

  // The add-file chain; true when a job was queued.
  bool AddFiles(const std::list<std::wstring>& paths);

 private:
  struct JobTiming {
    int64_t uploadedBytes = 0;
    int64_t startTime = 0;  // seconds since 1970 at the latest start
    RemainingTimeEstimate remaining;
    int failures = 0;  // failed network results in a row, since the last progress
  };

  // Checks of the chain.
  // Closed, or the client quits (its nested loops all end): the chain stops.
  bool Quitting() const;
  bool CheckPhoneVerified();
  bool IsDailyLimitReached();
  bool IsOverSizeLimit(uint64_t fileSize);
  // The media probe; the tip to show, or null when the file is a video of 3 s or more.
  // It runs the loop while a thread of its own reads the file; a quit ends
  // the wait without the answer.
  const wchar_t* ProbeRefusal(const std::wstring& path);

  // Rows.
  std::vector<IListItemUploading*> Rows() const;
  IListItemUploading* FindRow(IUploadTask* job) const;
  IListItemUploading* FindRowById(int jobId) const;
  IListItemUploading* AddRow(IUploadTask* job);
  void SubscribeRow(IListItemUploading* row);
  void RemoveRow(IListItemUploading* row);
  void RemoveAllRows();
  // Uploading, or started here with its start step not yet reported: a job's
  // upload thread sets Uploading, so a start shows in its status only later.
  bool IsRunning(IUploadTask* job) const;
  // Waiting and not started yet.
  bool IsStartable(IUploadTask* job) const;
  bool StartJob(IUploadTask* job);
  int CountUploadingJobs() const;

  void StartWaitingJobs();
  void StartNextWaitingJob();
  void PauseActiveJobs();
  void UpdateBatchControls();
  void RestoreJobs();
  // The row of the job shows the size of the file at `path` once a thread
  // of its own has looked (the file may lie on a dead mount).
  void ShowSizeLater(int jobId, const std::wstring& path);
  void OnLogin(int);
  void SignOutSteps();

  // What an uploading job's row says after its state text: the network's
  // words while attempts fail or nothing moves, else the remaining time once
  // known, else the state text alone.
  static void ShowTiming(IListItemUploading* row, const JobTiming& timing, int status);
  void OnJobCompleted(IListItemUploading* row, IUploadTask* job, int jobId);
  void FinishCancelled(IListItemUploading* row, IUploadTask* job, int jobId);
  void AutoShutdownCheck(int status);
  void SendResultPing();
  void SaveInfo(IUploadTask* job, const UploadVideoInfo& info);

  void ShowTip(const wchar_t* text);
  void ShowGuide(DuiLib::CControlUI* anchor, const std::wstring& text);
  int MessageBox(const std::wstring& content, const std::wstring& title, int type,
                 const wchar_t* button1, const wchar_t* button2, bool withIcon);
  void Browse();
  void SelectTab(int index);

  // Control handlers.
  bool OnControlNotify(void* notify);
  bool OnRowNotify(void* notify);
  void OnRowChecked(bool checked);
  void OnRowToggle(IListItemUploading* row);
  void OnRowEdit(IListItemUploading* row);
  void OnRowDelete(IListItemUploading* row);
  void BatchStart();
  void BatchPause();
  void BatchDelete();
  void ClearAll();

  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  DuiLib::CControlUI* root_ = nullptr;
  IMainOperation* op_ = nullptr;
  DuiLib::CControlUI* cover_ = nullptr;
  DuiLib::CTabLayoutUI* tab_ = nullptr;
  DuiLib::CControlUI* panelBatch_ = nullptr;
  DuiLib::CControlUI* btnBatchDelete_ = nullptr;
  DuiLib::CControlUI* btnBatchStart_ = nullptr;
  DuiLib::CControlUI* btnBatchPause_ = nullptr;
  DuiLib::CControlUI* btnClearAll_ = nullptr;
  DuiLib::CListUI* list_ = nullptr;
  DuiLib::CCheckBoxUI* checkSelectAll_ = nullptr;
  DuiLib::CCheckBoxUI* autoShutdown_ = nullptr;
  CFloatTooltipUI* tipFloat_ = nullptr;
  CFloatTooltipUI* tipGuide_ = nullptr;

  std::map<int, JobTiming> timing_;  // by job id
  std::set<int> endedJobs_;
  std::set<int> startPending_;  // by job id: started, no start or status event yet
  int maxParallel_ = 3;
  bool resumeAfterLaunch_ = false;
  bool registeredPanel_ = false;
  // Closed by the page manager: a nested loop that returns afterwards ends
  // its work without touching the page's controls or jobs.
  bool closed_ = false;
  base::WeakPtrFactory<PageUploading> weakFactory_{this};
};
