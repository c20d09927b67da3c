/*
 * Runs the uploading list: a file is added through a chain of checks and an info dialog, becomes
 * an upload job with one list row, and jobs are started so that no more than maxParallel_ run at
 * once. The page is the task manager's listener, and onEvent moves each row through its states,
 * removing row and job when the job completes or is cancelled. startPending_ holds the ids of jobs
 * whose Start succeeded but which have not reported back, so they count as running; timing_ keeps
 * per-job progress timing, and endedJobs_ keeps the ids of jobs that completed or were cancelled
 * by status. A "Login" event tears the rows down and rebuilds them from the signed-in user's saved
 * jobs. After any message box or modal dialog, rows are looked up again by job id.
 */
#include "ZLUpload/Page/PageUploading.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include <json/value.h>

#include "ZLMain/IMainLogin.h"
#include "ZLMain/IMainOperation.h"
#include "ZLMain/MainEventCenter.h"
#include "ZLMain/ReadWhileLooping.h"
#include "ZLUpload/Model/UploadFileReads.h"
#include "ZLUpload/Model/UploadTaskFile.h"
#include "ZLUpload/Model/UploadTaskManager.h"
#include "ZLUpload/Model/UploadVideoInfo.h"
#include "ZLUpload/Model/WebFolderManager.h"
#include "ZLUpload/Page/ListItemUploading.h"
#include "ZLUpload/Page/MainSite.h"
#include "ZLUpload/Page/PageVideoInfoEdit.h"
#include "ZLUpload/Page/PassportCopy.h"
#include "ZLUpload/Page/TaskFileSaveReporter.h"
#include "ZLUpload/UploadServices.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/CommonUI/FloatTooltipUI.h"
#include "ZLUtils/FileTypes.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/Pingback.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/location.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/fundo/time.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/controls/list.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/layouts/tab_layout.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_wnd.h"
#include "platform/trimora/edit_engine.h"
#include "platform/trimora/ffmpeg_service.h"

namespace {

// Indices of the tab layout: the guide shown while the list is empty, and the list itself.
constexpr int kTabGuide = 0;
constexpr int kUploadingListTab = 1;
// Files whose probed duration is below this are refused as too short; it is the three seconds
// named in the duration tooltip.
constexpr uint64_t kShortestMs = 3000;

constexpr wchar_t kUploadingRowSkin[] = L"list_item_uploading.xml";
constexpr wchar_t kUploadingPage[] = L"page_uploading.xml";
// Shown wherever an action needs the web folder's categories and they are not there yet.
constexpr wchar_t kTipNoCategories[] = L"分类信息获取中，请稍候...";
// A row's words while attempts fail, and while nothing has moved for a while.
constexpr wchar_t kUnstable[] = L"网络不稳定";
constexpr wchar_t kNoProgress[] = L"网络不稳定，上传暂无进展，仍在重试";

// Wall-clock seconds, used for the day number of the daily limit and for a job's cost in seconds.
int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }
// Milliseconds of a monotonic clock: the times of a row's progress.
int64_t NowMs() { return base::TimeTicks::Now().ToInternalValue() / 1000; }

// Shared-object and service lookups; the callers check each result for null before use.
ZLPassportInfo* PassportInfo() { return GetSharedObject<ZLPassportInfo>("ZLPassportInfo"); }
ZLPersistConfig* PersistConfig() { return GetSharedObject<ZLPersistConfig>("ZLPersistConfig"); }
IUploadTaskManager* Manager() { return upload_services().taskManager; }
IWebFolderManager* WebFolder() { return upload_services().webFolder; }

// Deletes the job as the unique_ptr goes out of scope; callers first take the row and the
// manager's entry away, because nothing may touch the pointer afterwards.
void DestroyJob(IUploadTask* job) { std::unique_ptr<IUploadTask> owned(job); }

// Re-read by Notify on "MaxParallelUpload", so the limit can change while jobs run.
int ReadMaxParallel() { return max_parallel_uploads(PersistConfig()); }

// A file name without folder and extension; the whole name after the last
// separator when its last '.' lies before it.
std::wstring TitleOfPath(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  // The dot is searched in the name only, so a dot in a folder name is ignored: "C:\v.d\a.b.mp4"
  // gives "a.b".
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

// Drops every trailing separator: "D:/v/a.mp4//" becomes "D:/v/a.mp4"; a path made only of
// separators becomes empty.
std::wstring TrimSeparators(std::wstring path) {
  while (!path.empty() && (path.back() == L'/' || path.back() == L'\\')) path.pop_back();
  return path;
}

// Takes a row control's tag as the row it belongs to; it is applied to the senders of the controls
// that SubscribeRow subscribed.
IListItemUploading* UploadingRowOf(DuiLib::CControlUI* control) {
  return control ? reinterpret_cast<IListItemUploading*>(control->GetTag()) : nullptr;
}

// The file's media information (FFmpeg's libraries load on the first read);
// null for no media, or when the client quit first.
std::unique_ptr<trimora::MediaInfo> ProbeMedia(const std::wstring& path, IMainOperation* op) {
  // The FFmpeg service is built and asked inside the lambda, which owns a copy of the path, while
  // ReadWhileLooping keeps the loop turning.
  std::optional<std::unique_ptr<trimora::MediaInfo>> info =
      ReadWhileLooping<std::unique_ptr<trimora::MediaInfo>>(
          "media check", [path] { return trimora::FFmpegService().GetMediaInfo(path); }, op);
  return info ? std::move(*info) : nullptr;
}

// What the add-file checks need to know of the file.
struct FileLook {
  bool readable = false;
  bool folder = false;
  uint64_t size = 0;  // of a regular file; else 0
};

// Looks at `path`; the answer is empty when the client quit first.
std::optional<FileLook> LookAtFile(const std::wstring& path, IMainOperation* op) {
  // The lambda captures both the UTF-8 form, for access and the folder test, and the wide form,
  // for get_file_size; an unreadable file returns at once with folder false and size 0.
  return ReadWhileLooping<FileLook>(
      "file check",
      [utf8 = base::WideToUTF8(path), path] {
        FileLook look;
        look.readable = ::access(utf8.c_str(), R_OK) == 0;
        if (!look.readable) return look;
        std::error_code error;
        // The error_code form makes a failed test read as "not a folder" instead of throwing.
        look.folder = std::filesystem::is_directory(utf8, error);
        look.size = get_file_size(path.c_str());
        return look;
      },
      op);
}

// Formats one integer into a text of at most 512 wide characters, the terminator included; the
// format must take it as %lld.
std::wstring FormatInt(const wchar_t* format, long long value) {
  wchar_t buffer[512];
  std::swprintf(buffer, sizeof buffer / sizeof buffer[0], format, value);
  return buffer;
}

}  // namespace

PageUploading::PageUploading() = default;

// Unregisters only while the shared entry still points at this page, so an entry registered by
// some other panel stays. OnClose does the same and clears registeredPanel_ so it happens once.
PageUploading::~PageUploading() {
  if (registeredPanel_ && GetSharedObject<IUploadPanel>("UploadPanel") == this)
    getShareDataManager()->Unregister("UploadPanel");
}

// Caches the window objects, finds and subscribes the page's controls, becomes the task manager's
// listener, registers itself as "UploadPanel", follows "Login" and reads the parallel limit and
// the resume setting. It returns true in every case.
bool PageUploading::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                           DuiLib::CWindowWnd* wnd, DuiLib::CControlUI* root) {
  pm_ = pm;
  wnd_ = wnd;
  root_ = root;
  op_ = GetSharedObject<IMainOperation>("MainOperation");
  // Without a paint manager or root every control pointer stays null, each use checks it, and no
  // listener, registration or subscription is set up.
  if (!pm || !root) return true;
  auto find = [&](const wchar_t* name) { return pm->FindSubControlByName(root, name); };
  // "conver" is the drag-over cover that OnDragEnter sizes to the tab.
  cover_ = find(L"conver");
  tab_ = dynamic_cast<DuiLib::CTabLayoutUI*>(find(L"tab"));
  panelBatch_ = find(L"panel_batch");
  btnBatchDelete_ = find(L"btn_batch_delete");
  btnBatchStart_ = find(L"btn_batch_start");
  btnBatchPause_ = find(L"btn_batch_pause");
  btnClearAll_ = find(L"btn_clear_all");
  list_ = dynamic_cast<DuiLib::CListUI*>(find(L"upload_list"));
  checkSelectAll_ = dynamic_cast<DuiLib::CCheckBoxUI*>(find(L"check_select_all"));
  autoShutdown_ = dynamic_cast<DuiLib::CCheckBoxUI*>(find(L"auto_shutdown"));
  tipFloat_ = dynamic_cast<CFloatTooltipUI*>(find(L"tip_float"));
  tipGuide_ = dynamic_cast<CFloatTooltipUI*>(find(L"tip_guide"));

  // One delegate serves all the page's controls; OnControlNotify tells them apart by sender name
  // and message type.
  const auto handler = DuiLib::MakeDelegate(this, &PageUploading::OnControlNotify);
  for (const wchar_t* name :
       {L"guide_add_file", L"uploading_add_file", L"service", L"btn_feedback", L"btn_batch_start",
        L"btn_batch_pause", L"btn_batch_delete", L"btn_clear_all"})
    if (DuiLib::CControlUI* control = find(name))
      control->Subscribe(DuiLib::DUI_MSGTYPE_CLICK, handler);
  // These four controls only show and hide the guide tooltip, so they take hover and leave instead
  // of clicks.
  for (const wchar_t* name : {L"btn_cnt", L"btn_size", L"btn_extensions", L"btn_duration"}) {
    if (DuiLib::CControlUI* control = find(name)) {
      control->Subscribe(DuiLib::DUI_MSGTYPE_HOVER, handler);
      control->Subscribe(DuiLib::DUI_MSGTYPE_LEAVE, handler);
    }
  }
  for (DuiLib::CControlUI* control : {static_cast<DuiLib::CControlUI*>(autoShutdown_),
                                      static_cast<DuiLib::CControlUI*>(checkSelectAll_)})
    if (control) control->Subscribe(DuiLib::DUI_MSGTYPE_SELECTCHANGED, handler);

  if (IUploadTaskManager* manager = Manager()) manager->SetListener(this);
  getShareDataManager()->Register("UploadPanel", static_cast<IUploadPanel*>(this));
  // The registration is read back, so the destructor and OnClose only unregister an entry this
  // page really holds.
  registeredPanel_ = GetSharedObject<IUploadPanel>("UploadPanel") == this;
  if (auto* events = GetSharedObject<IMainEventCenter>("MainEventCenter")) {
    // The weak pointer makes a "Login" that arrives after the page is gone do nothing.
    events->Subscribe("Login", base::Callback<void(int)>([weak = weakFactory_.GetWeakPtr()](int v) {
                        if (PageUploading* self = weak.get()) self->OnLogin(v);
                      }));
  }
  maxParallel_ = ReadMaxParallel();
  if (ZLPersistConfig* config = PersistConfig())
    resumeAfterLaunch_ = config->GetBool("upload", "resumeUploadAfterLaunch", false);
  UpdateBatchControls();
  return true;
}

// ---------------------------------------------------------------------------
// The add-file chain.

bool PageUploading::AddFile(const std::wstring& path) {
  auto* login = GetSharedObject<IMainLogin>("MainLogin");
  if (!login || Quitting()) return false;
  if (!login->GetPassport()->isLogin) {
    login->ShowLoginDialog(nullptr);
    if (!login->GetPassport()->isLogin) return false;
  }
  return AddFiles({path});
}

// closed_ is set by OnClose; either it or the application quitting stops the add-file chain at
// each check.
bool PageUploading::Quitting() const { return closed_ || is_application_quiting(); }

// The checks run in a fixed order, each one stopping the chain with a tip or box: categories,
// phone verification, daily limit, one file only, readable, not a folder, video extension, size,
// media probe, duplicate job. The info dialog then decides, and only then are row and job made and
// the job queued. Returns true only when the job was queued.
bool PageUploading::AddFiles(const std::list<std::wstring>& paths) {
  // Once the client quits, no file is read and no page is built.
  if (Quitting()) return false;
  IWebFolderManager* web = WebFolder();
  IUploadTaskManager* manager = Manager();
  if (!web || !manager || !op_) return false;
  if (!web->HasCategories()) {
    ShowTip(kTipNoCategories);
    return false;
  }
  if (!CheckPhoneVerified()) return false;
  if (IsDailyLimitReached()) return false;
  // With several paths a notice is shown, then the chain goes on with the first path only.
  if (paths.size() > 1) {
    MessageBox(L"一次只能添加一个文件", L"提示", kMsgBoxOk, L"知道啦", nullptr, false);
    if (Quitting()) return false;
  }
  // An empty list gives an empty path, which is not looked at: the default FileLook is unreadable,
  // so the "file does not exist" tip ends the chain.
  const std::wstring path = paths.empty() ? std::wstring() : paths.front();
  const std::string utf8 = base::WideToUTF8(path);
  // The file is looked at off this thread (it may lie on a dead mount); the
  // checks then go in their order on what was seen.
  const std::optional<FileLook> look =
      path.empty() ? std::optional<FileLook>(FileLook()) : LookAtFile(path, op_);
  if (!look || Quitting()) return false;
  if (!look->readable) {
    ShowTip(L"文件不存在");
    return false;
  }
  if (look->folder) {
    ShowTip(L"不支持添加文件夹");
    return false;
  }
  if (!IsVideoFile(path.c_str())) {
    ShowTip(L"不支持此格式文件的上传");
    return false;
  }
  // The tip names the limit in whole GiB by shifting 30 bits: a limit of 4294967296 bytes shows as
  // 4.
  if (IsOverSizeLimit(look->size)) {
    const std::wstring tip =
        FormatInt(L"很抱歉，目前不支持上传大于%lldG的文件。\n您可以尝试转码后再上传。",
                  static_cast<long long>(web->GetMaxUploadSize() >> 30));
    ShowTip(tip.c_str());
    return false;
  }
  const wchar_t* refusal = ProbeRefusal(path);
  // The client may have quit while the file was read: the answer, if any, is
  // dropped; a closed page goes once this returns.
  if (Quitting()) return false;
  if (refusal) {
    ShowTip(refusal);
    return false;
  }
  // A null job is taken as the path already being in the list, the only refusal told apart here.
  IUploadTask* job = manager->CreateTask(path);
  if (!job) {
    ShowTip(L"文件已在上传列表");
    return false;
  }

  UploadVideoInfo info;
  info.src = path;
  // The dialog writes the user's entries into info; only a result of 1 goes on.
  const int result = op_->ShowModal(L"ZLUpload", L"wnd_upload_info_edit.xml",
                                    new PageVideoInfoEdit(&info, true, std::wstring()));
  if (result != 1 || Quitting()) {
    // The job was never given to the manager, so destroying it is enough here.
    DestroyJob(job);
    return false;
  }
  IListItemUploading* row = AddRow(job);
  if (!row) {
    LOG(ERROR) << "add uploadList ui failed for " << utf8;
    DestroyJob(job);
    return false;
  }
  send_pingback_upload_buttons("kvup_upload_click_uploadbtn");
  // The row is subscribed, reset and filled before SaveInfo and AddTask, so the job's meta is
  // saved before the manager has the job and StartWaitingJobs may start it at once.
  SubscribeRow(row);
  job->Reset();
  row->SetState(job->GetStatus(), 0);
  row->SetSizeText(get_file_size_str(look->size));
  row->SetTitle(info.title);
  SelectTab(kUploadingListTab);
  SaveInfo(job, info);
  manager->AddTask(job);
  StartWaitingJobs();
  UpdateBatchControls();
  return true;
}

// Copies the job's JSON, writes the dialog's fields into its "meta" (category ids become category
// paths, empty when there is no web folder), merges the document back and saves it.
void PageUploading::SaveInfo(IUploadTask* job, const UploadVideoInfo& info) {
  Json::Value document = job->GetJson();
  IWebFolderManager* web = WebFolder();
  WriteInfoIntoMeta(
      info, [web](int id) { return web ? web->GetCategoryPath(id) : std::wstring(); },
      document["meta"]);
  job->MergeJson(document);
  job->Save(false, std::wstring());
}

// True only when the passport allows uploading. Otherwise it always returns false: after a Yes it
// opens the phone-binding page, pauses the active jobs and logs out, as the box asks the user to
// sign in again once verified.
bool PageUploading::CheckPhoneVerified() {
  ZLPassportInfo* passport = PassportInfo();
  if (passport && passport->allowUpload) return true;
  const int answer = MessageBox(
      L"应国家相关法规要求，上传内容请先<c "
      L"#FE2323>验证手机号</c>\n点击验证将打开浏览器进行验证，验证完成后请重新登录账户",
      L"提示", kMsgBoxYesNo, L"验证", L"不，点错了", false);
  if (answer != kYes) return false;
  open_url_with_authcookie(MainSitePage("/iframe/bindphone?show_back=1"));
  PauseActiveJobs();
  if (auto* login = GetSharedObject<IMainLogin>("MainLogin")) login->Logout();
  return false;
}

// A limit of 0 means no limit, and a count below the limit passes. uploadDay is the day number
// from which the count starts again. With Now() at 172800 the day is 2; if uploadDay is 2 or less,
// the count becomes 0, uploadDay 3 and the file passes. Otherwise the box is shown and true
// returned.
bool PageUploading::IsDailyLimitReached() {
  ZLPassportInfo* passport = PassportInfo();
  if (!passport) return false;
  const int32_t limit = passport->dailyUploadLimit;
  if (limit == 0 || passport->totalUpload < limit) return false;
  const int64_t day = Now() / 86400;
  if (day >= passport->uploadDay) {
    // A new day: the count starts again and holds until the next day.
    passport->totalUpload = 0;
    passport->uploadDay = static_cast<int32_t>(day + 1);
    return false;
  }
  MessageBox(L"您今日上传视频数已达上限", L"", kMsgBoxOk, nullptr, nullptr, false);
  return true;
}

// A negative limit, or no web folder, means no limit; a file exactly at the limit passes.
bool PageUploading::IsOverSizeLimit(uint64_t fileSize) {
  IWebFolderManager* web = WebFolder();
  const int64_t limit = web ? web->GetMaxUploadSize() : -1;
  if (limit < 0) return false;
  return fileSize > static_cast<uint64_t>(limit);
}

// Returns null when the file is accepted, otherwise the tip to show. Without the FFmpeg service
// there is no media info, so every file is refused as not a video. A duration of 2500 is refused
// as too short; a stream without width or with a frame rate below 1 is refused as not a video.
const wchar_t* PageUploading::ProbeRefusal(const std::wstring& path) {
  const bool engine = GetEditEngineFactory()->GetService<trimora::FFmpegService>() != nullptr;
  const std::unique_ptr<trimora::MediaInfo> info = engine ? ProbeMedia(path, op_) : nullptr;
  if (!info) return L"文件不是视频";
  if (static_cast<uint64_t>(info->duration) < kShortestMs) return L"文件时长过短";
  if (info->width == 0 || info->frameRate < 1.0) return L"文件不是视频";
  return nullptr;
}

// ---------------------------------------------------------------------------
// Rows.

std::vector<IListItemUploading*> PageUploading::Rows() const {
  std::vector<IListItemUploading*> rows;
  if (!list_) return rows;
  for (int i = 0; i < list_->GetCount(); ++i) {
    DuiLib::CControlUI* element = list_->GetItemAt(i);
    auto* page = element ? reinterpret_cast<IPageLogic*>(element->GetTag()) : nullptr;
    if (auto* row = dynamic_cast<IListItemUploading*>(page)) rows.push_back(row);
  }
  return rows;
}

IListItemUploading* PageUploading::FindRow(IUploadTask* job) const {
  if (!job) return nullptr;
  for (IListItemUploading* row : Rows())
    if (row->GetTask() == job) return row;
  return nullptr;
}

// Lookup by id, used after a dialog or a posted callback, when the earlier row pointer may no
// longer be in the list.
IListItemUploading* PageUploading::FindRowById(int jobId) const {
  for (IListItemUploading* row : Rows())
    if (row->GetTask() && row->GetTask()->GetId() == jobId) return row;
  return nullptr;
}

// If the page manager refuses the row, the unique_ptr deletes it and null is returned; the job
// stays with the caller.
IListItemUploading* PageUploading::AddRow(IUploadTask* job) {
  auto row = std::make_unique<ListItemUploading>(job);
  if (!op_ ||
      !op_->AddListItemPage(L"ZLUpload", kUploadingRowSkin, row.get(), kUploadingPage, list_))
    return nullptr;
  return row.release();  // the page manager owns it now
}

// The four row controls share one delegate; OnRowNotify finds the row again from the sender's tag.
void PageUploading::SubscribeRow(IListItemUploading* row) {
  const auto handler = DuiLib::MakeDelegate(this, &PageUploading::OnRowNotify);
  row->Subscribe(L"check_element", DuiLib::DUI_MSGTYPE_SELECTCHANGED, handler);
  row->Subscribe(L"btn_edit", DuiLib::DUI_MSGTYPE_CLICK, handler);
  row->Subscribe(L"check_toggle", DuiLib::DUI_MSGTYPE_SELECTCHANGED, handler);
  row->Subscribe(L"btn_del", DuiLib::DUI_MSGTYPE_CLICK, handler);
}

void PageUploading::RemoveRow(IListItemUploading* row) {
  if (op_) op_->RemoveListItemPage(row);
}

// Pauses each listed job, then takes every row away at once; the jobs themselves are not destroyed
// here.
void PageUploading::RemoveAllRows() {
  for (IListItemUploading* row : Rows())
    if (IUploadTask* job = row->GetTask()) job->Pause();
  if (op_) op_->RemoveListItemPages(this, list_);
  UpdateBatchControls();
}

// A waiting job whose start is pending counts as running, so a start that has not reported back
// still takes one of the maxParallel_ slots.
bool PageUploading::IsRunning(IUploadTask* job) const {
  const int status = job->GetStatus();
  return status == UploadStatusUploading ||
         (status == UploadStatusWaiting && startPending_.count(job->GetId()) != 0);
}

// The complement of IsRunning for waiting jobs: a waiting job is either startable or pending,
// never both.
bool PageUploading::IsStartable(IUploadTask* job) const {
  return job->GetStatus() == UploadStatusWaiting && startPending_.count(job->GetId()) == 0;
}

// The id is recorded only when Start succeeds; onEvent clears it on the job's Started,
// StatusChanged or Cancelled event.
bool PageUploading::StartJob(IUploadTask* job) {
  if (!job->Start()) return false;
  startPending_.insert(job->GetId());
  return true;
}

int PageUploading::CountUploadingJobs() const {
  int running = 0;
  for (IListItemUploading* row : Rows())
    if (row->GetTask() && IsRunning(row->GetTask())) ++running;
  return running;
}

// ---------------------------------------------------------------------------
// The queue.

void PageUploading::StartWaitingJobs() {
  const std::vector<IListItemUploading*> rows = Rows();
  if (rows.empty()) return;
  const int running = CountUploadingJobs();
  if (running < maxParallel_) {
    int free = maxParallel_ - running;
    for (IListItemUploading* row : rows) {
      if (free <= 0) break;
      IUploadTask* job = row->GetTask();
      if (job && IsStartable(job) && StartJob(job)) --free;
    }
  } else if (running > maxParallel_) {
    int excess = running - maxParallel_;
    for (auto it = rows.rbegin(); it != rows.rend() && excess > 0; ++it) {
      IUploadTask* job = (*it)->GetTask();
      if (!job || !IsRunning(job)) continue;
      // The pending mark goes first, so the job no longer counts as running.
      startPending_.erase(job->GetId());
      job->Pause();
      job->Reset();
      --excess;
    }
  }
}

// Starts at most one job, the first startable row from the top, and only while a slot is free;
// onEvent calls it after a job stops.
void PageUploading::StartNextWaitingJob() {
  const std::vector<IListItemUploading*> rows = Rows();
  if (rows.empty() || maxParallel_ - CountUploadingJobs() < 1) return;
  for (IListItemUploading* row : rows) {
    IUploadTask* job = row->GetTask();
    if (job && IsStartable(job)) {
      StartJob(job);
      return;
    }
  }
}

// Bottom-up, every job that is neither completed nor paused is paused.
void PageUploading::PauseActiveJobs() {
  const std::vector<IListItemUploading*> rows = Rows();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    IUploadTask* job = (*it)->GetTask();
    if (!job) continue;
    const int status = job->GetStatus();
    if (status != UploadStatusCompleted && status != UploadStatusPaused) job->Pause();
  }
}

// The batch panel shows only while some row is checked; start is enabled when a checked job is
// paused or failed, pause when one is waiting or uploading. While nothing is checked the buttons
// keep their last state behind the hidden panel. The tab switches to the list or the guide by
// whether rows exist, and select-all is unchecked once any row is not checked.
void PageUploading::UpdateBatchControls() {
  const std::vector<IListItemUploading*> rows = Rows();
  bool anyChecked = false;
  bool allChecked = !rows.empty();
  bool canPause = false;
  bool canStart = false;
  for (IListItemUploading* row : rows) {
    if (!row->IsChecked()) {
      allChecked = false;
      continue;
    }
    anyChecked = true;
    // A row without a job gets -1, which enables neither button.
    const int status = row->GetTask() ? row->GetTask()->GetStatus() : -1;
    canPause |= status == UploadStatusWaiting || status == UploadStatusUploading;
    canStart |= status == UploadStatusPaused || status == UploadStatusFailed;
  }
  if (panelBatch_) panelBatch_->SetVisible(anyChecked);
  if (anyChecked) {
    if (btnBatchDelete_) btnBatchDelete_->SetEnabled(true);
    if (btnBatchStart_) btnBatchStart_->SetEnabled(canStart);
    if (btnBatchPause_) btnBatchPause_->SetEnabled(canPause);
  }
  if (!rows.empty()) {
    SelectTab(kUploadingListTab);
    if (btnClearAll_) btnClearAll_->SetEnabled(true);
    if (checkSelectAll_) checkSelectAll_->SetEnabled(true);
  } else {
    SelectTab(kTabGuide);
    if (btnClearAll_) btnClearAll_->SetEnabled(false);
    if (checkSelectAll_) {
      checkSelectAll_->SetCheck(false, false);
      checkSelectAll_->SetEnabled(false);
    }
  }
  if (checkSelectAll_ && checkSelectAll_->GetCheck() && !allChecked)
    checkSelectAll_->SetCheck(false, false);
}

// Makes a row for every job the manager holds: the title comes from "meta.src" and the size is
// read later. A job whose row cannot be added is taken from the manager and destroyed. Afterwards
// each listed job is reset when resumeUploadAfterLaunch is set, or otherwise only gets
// NotifyChanged.
void PageUploading::RestoreJobs() {
  IUploadTaskManager* manager = Manager();
  if (!manager) return;
  std::list<IUploadTask*> jobs;
  manager->GetTasks(jobs);
  for (IUploadTask* job : jobs) {
    const Json::Value document = job->GetJson();
    const Json::Value& src = document["meta"]["src"];
    // Trailing separators are trimmed so that TitleOfPath sees the file name: "D:/v/a.mp4/" gives
    // "a".
    const std::wstring path =
        TrimSeparators(base::UTF8ToWide(src.isString() ? src.asString() : ""));
    IListItemUploading* row = AddRow(job);
    if (!row) {
      manager->RemoveTask(job);
      DestroyJob(job);
      continue;
    }
    row->SetState(job->GetStatus(), 0);
    ShowSizeLater(job->GetId(), path);
    row->SetTitle(TitleOfPath(path));
    SubscribeRow(row);
  }
  for (IListItemUploading* row : Rows()) {
    IUploadTask* job = row->GetTask();
    if (!job) continue;
    if (resumeAfterLaunch_)
      job->Reset();
    else
      job->NotifyChanged();
  }
  UpdateBatchControls();
}

// Reads the size off this thread and answers on this loop's task runner. The answer finds the row
// by id, since the page may have closed or the row may have gone meanwhile; a negative size shows
// as 0.
void PageUploading::ShowSizeLater(int jobId, const std::wstring& path) {
  base::MessageLoop* loop = base::MessageLoop::current();
  if (!loop) return;
  ReadVideoFileSize(
      base::WideToUTF8(path), loop->task_runner(),
      base::Callback<void(int64_t)>([weak = weakFactory_.GetWeakPtr(), jobId](int64_t size) {
        PageUploading* self = weak.get();
        if (!self || self->closed_) return;
        if (IListItemUploading* row = self->FindRowById(jobId))
          row->SetSizeText(get_file_size_str(size < 0 ? 0 : static_cast<uint64_t>(size)));
      }));
}

// The order matters: jobs are paused before their rows go, and the page's state is cleared before
// the manager is uninitialized. endedJobs_ is kept.
void PageUploading::SignOutSteps() {
  PauseActiveJobs();
  RemoveAllRows();
  timing_.clear();
  startPending_.clear();
  if (IUploadTaskManager* manager = Manager()) manager->Uninit();
  SelectTab(kTabGuide);
}

void PageUploading::OnLogin(int) {
  auto* login = GetSharedObject<IMainLogin>("MainLogin");
  const bool signedIn = login && login->GetPassport() && login->GetPassport()->isLogin;
  // A repeated "Login" while signed in would re-read the jobs under the
  // rows' feet: the rows go first. Signing out resets the passport, so the
  // user is copied afterwards.
  if (!signedIn || !Rows().empty()) SignOutSteps();
  CopySignedInUser();
  if (!signedIn) return;
  ZLPassportInfo* passport = PassportInfo();
  IUploadTaskManager* manager = Manager();
  if (!passport || !manager) return;
  // The manager is opened on the signed-in user's own folder under the app data root; its answer
  // is only logged.
  const bool ready = manager->Init(GetUploadBaseDir(get_app_data_root_path(), passport->userId));
  if (IWebFolderManager* web = WebFolder()) web->QueryPrivilege();
  SelectTab(kUploadingListTab);
  RestoreJobs();
  if (TaskFileSaveReporter* notices = upload_services().recordNotices)
    notices->OnRecordsNotRestored(manager->TakeUnrestored());
  // Said once the add-file chain has what it needs of the sign-in.
  LOG(INFO) << "upload list " << (ready ? "ready" : "not ready") << " for the signed-in user, "
            << Rows().size() << " jobs, upload "
            << (passport->allowUpload ? "allowed" : "not allowed");
}

// ---------------------------------------------------------------------------
// Job events.

void PageUploading::onEvent(uint64_t uploaded, uint64_t total, UploadEventSource kind, int code,
                            IUploadTask* job, int jobId) {
  IListItemUploading* row = FindRow(job);
  if (!row) return;
  const double percent =
      total ? static_cast<double>(uploaded) * 100.0 / static_cast<double>(total) : 0.0;
  // The entry is made on first use and erased when the job's status changes or it is cancelled.
  JobTiming& timing = timing_[jobId];
  const int status = job->GetStatus();
  // The start step has spoken (or the job has gone): its status says the rest.
  if (kind == UploadEventStarted || kind == UploadEventStatusChanged ||
      kind == UploadEventCancelled)
    startPending_.erase(jobId);
  switch (kind) {
    case UploadEventStarted:
      timing.uploadedBytes = 0;
      timing.startTime = Now();
      timing.remaining.Reset();
      timing.failures = 0;
      row->SetState(status, code);
      row->SetProgress(uploaded, percent);
      row->SetEditEnabled(false);
      UpdateBatchControls();
      break;
    case UploadEventStatusChanged:
      // The completed and cancelled branches destroy row and job, so the steps after this switch
      // use only jobId and status.
      switch (status) {
        case UploadStatusCompleted:
          OnJobCompleted(row, job, jobId);
          break;
        case UploadStatusFailed:
          row->SetState(UploadStatusFailed, 0);
          row->SetProgress(uploaded, percent);
          row->SetErrorText(job->GetErrorMessage(), true);
          row->SetEditEnabled(false);
          row->SetRetryCountdown(0);
          break;
        case UploadStatusPaused:
          row->SetState(UploadStatusPaused, 0);
          row->SetProgress(uploaded, percent);
          row->SetSpeed(0);
          row->SetEditEnabled(true);
          row->SetRetryCountdown(0);
          break;
        case UploadStatusCancelled:
          endedJobs_.insert(jobId);
          job->DeleteTaskFile();
          RemoveRow(row);
          if (IUploadTaskManager* manager = Manager()) manager->RemoveTask(job);
          DestroyJob(job);
          break;
        default:
          break;
      }
      UpdateBatchControls();
      timing_.erase(jobId);
      StartNextWaitingJob();
      // StartNextWaitingJob runs first, so a job it started keeps the machine from shutting down.
      AutoShutdownCheck(status);
      break;
    case UploadEventPhase:
      timing.uploadedBytes = static_cast<int64_t>(uploaded);
      row->SetState(status, code);
      if (status == UploadStatusUploading) row->SetProgress(uploaded, percent);
      // Only block progress feeds the remaining-time estimate; when OnProgress reports progress,
      // the failure count is cleared.
      if (status == UploadStatusUploading && code == UploadPhaseBlocks &&
          timing.remaining.OnProgress(NowMs(), static_cast<int64_t>(uploaded),
                                      static_cast<int64_t>(total)))
        timing.failures = 0;
      ShowTiming(row, timing, status);
      break;
    case UploadEventReset:
      row->SetState(status, 0);
      row->SetSpeed(0);
      row->SetProgress(uploaded, percent);
      StartNextWaitingJob();
      UpdateBatchControls();
      break;
    case UploadEventCancelled:
      job->DeleteTaskFile();
      RemoveRow(row);
      if (IUploadTaskManager* manager = Manager()) manager->RemoveTask(job);
      DestroyJob(job);
      timing_.erase(jobId);
      StartNextWaitingJob();
      UpdateBatchControls();
      break;
    // Code 0 counts one more failed attempt and shows the unstable-network text; any other code
    // clears the count.
    case UploadEventNetwork:
      if (code == 0) row->SetErrorText(kUnstable, false);
      row->SetRetryCountdown(0);
      timing.failures = code == 0 ? timing.failures + 1 : 0;
      break;
    case UploadEventSpeed:
      row->SetState(status, code);
      row->SetSpeed(static_cast<int64_t>(uploaded));
      ShowTiming(row, timing, status);
      break;
    default:
      break;
  }
}

// Only uploading rows change here; an earlier case wins: failures, then a stall, then a known
// remaining time, then the row's own state text.
void PageUploading::ShowTiming(IListItemUploading* row, const JobTiming& timing, int status) {
  if (status != UploadStatusUploading) return;
  const int64_t now = NowMs();
  if (timing.failures > 0) {
    row->SetErrorText(kUnstable, false);
  } else if (timing.remaining.Stalled(now)) {
    row->SetErrorText(kNoProgress, false);
  } else if (const std::optional<int64_t> seconds = timing.remaining.RemainingSeconds(now)) {
    row->SetRemainingTime(*seconds);
  } else {
    row->ShowStateText();
  }
}

// The result is merged into the job's JSON and saved with "../uploaded" as target before the task
// file is deleted. The id goes into endedJobs_ so an edit dialog still open refuses. Then row and
// job go, and the uploaded page is told "UploadComplete". The cost is 0 when no Started event set
// a start time.
void PageUploading::OnJobCompleted(IListItemUploading* row, IUploadTask* job, int jobId) {
  SendResultPing();
  Json::Value done(Json::objectValue);
  done["completed"] = true;
  const auto found = timing_.find(jobId);
  const int64_t started = found == timing_.end() ? Now() : found->second.startTime;
  done["costSeconds"] = static_cast<Json::Int64>(Now() - started);
  job->MergeJson(done);
  job->Save(false, L"../uploaded");
  endedJobs_.insert(jobId);
  const int removal = job->DeleteTaskFile();
  if (TaskFileSaveReporter* notices = upload_services().recordNotices)
    notices->OnRecordRemoved(removal);
  RemoveRow(row);
  if (IUploadTaskManager* manager = Manager()) manager->RemoveTask(job);
  DestroyJob(job);
  if (op_) op_->NotifyPage(L"page_uploaded.xml", L"UploadComplete", 0);
}

void PageUploading::SendResultPing() {
  send_pingback({{"t", "11"}, {"r", "0"}, {"type", "2"}, {"result", "ok"}});
}

// Acts only on a completion with the auto-shutdown box checked. If any row is waiting or uploading
// it waits for a later completion; then only a Yes from the ten-unit timeout dialog tries the
// shutdown.
void PageUploading::AutoShutdownCheck(int status) {
  if (status != UploadStatusCompleted || !autoShutdown_ || !autoShutdown_->GetCheck() || !op_)
    return;
  // Only once nothing is left to upload, a job this completion started included.
  for (IListItemUploading* row : Rows()) {
    IUploadTask* job = row->GetTask();
    const int s = job ? job->GetStatus() : -1;
    if (s == UploadStatusWaiting || s == UploadStatusUploading) return;
  }
  if (op_->ShowTimeoutDialog(10) != kYes) return;
  if (!try_shutdown_system())
    MessageBox(L"自动关机失败，请手动关机", L"提示", kMsgBoxOk, nullptr, nullptr, true);
}

// ---------------------------------------------------------------------------
// The page's own controls.

bool PageUploading::OnControlNotify(void* param) {
  auto* msg = static_cast<DuiLib::TNotifyUI*>(param);
  if (!msg || !msg->pSender) return true;
  const std::wstring name = msg->pSender->GetName();
  const std::wstring& type = msg->sType;
  if (type == DuiLib::DUI_MSGTYPE_CLICK) {
    if (name == L"guide_add_file" || name == L"uploading_add_file") {
      Browse();
    } else if (name == L"service") {
      open_url_with_authcookie(MainSitePage("/user/register/protocol.html"));
    } else if (name == L"btn_feedback") {
      if (op_) op_->NotifyPage(L"main.xml", L"Feedback", 0);
    } else if (name == L"btn_batch_start") {
      BatchStart();
    } else if (name == L"btn_batch_pause") {
      BatchPause();
    } else if (name == L"btn_batch_delete") {
      BatchDelete();
    } else if (name == L"btn_clear_all") {
      ClearAll();
    }
  } else if (type == DuiLib::DUI_MSGTYPE_HOVER) {
    ZLPassportInfo* passport = PassportInfo();
    wchar_t text[512] = {};
    // Each hover fills the text for its control; btn_cnt needs a passport, and any other sender
    // leaves the text empty, so no tip is shown.
    if (name == L"btn_cnt" && passport) {
      std::swprintf(text, 512,
                    L"您今天最多可上传视频数：<c #F15A24>%d</c><n>已经上传：<c #F15A24>%d</c><n>"
                    L"通过上传视频或Kavo号认证获取积分，提高上传等级",
                    static_cast<int>(passport->dailyUploadLimit),
                    static_cast<int>(passport->totalUpload));
    } else if (name == L"btn_size") {
      const int64_t size = WebFolder() ? WebFolder()->GetMaxUploadSize() : -1;
      std::swprintf(text, 512, L"上传的视频最大不能超过<c #F15A24>%lldG</c>",
                    static_cast<long long>(size >> 30));
    } else if (name == L"btn_extensions") {
      std::swprintf(text, 512, L"%ls",
                    L".WMV/.Wm/.asf/.rm/.RMVB/.ra/.ram/.mpg/.mpeg/.mpe/.vob/.dat/.mov/.3gp/.mp4v/"
                    L".m4v/.mkv/.avi/.flv/.f4v/...<n>等所有主流视频格式均可上传");
    } else if (name == L"btn_duration") {
      std::swprintf(text, 512, L"%ls", L"上传视频的最短时长在<c #F15A24>3</c>秒以上");
    }
    if (text[0]) ShowGuide(msg->pSender, text);
  } else if (type == DuiLib::DUI_MSGTYPE_LEAVE) {
    if (tipGuide_) tipGuide_->SetVisible(false);
  } else if (type == DuiLib::DUI_MSGTYPE_SELECTCHANGED && msg->lParam != 0) {
    if (msg->pSender == autoShutdown_) {
      if (autoShutdown_->GetCheck())
        MessageBox(
            L"已开启任务完成后自动关机功能。\n在上传列表的所有任务完成后，将会为您自动关机。",
            L"提示", kMsgBoxOk, nullptr, nullptr, true);
    } else if (msg->pSender == checkSelectAll_) {
      // Every row takes the select-all state, then the batch controls follow it.
      const bool checked = checkSelectAll_->GetCheck();
      for (IListItemUploading* row : Rows()) row->SetChecked(checked);
      UpdateBatchControls();
    }
  }
  return true;
}

// The category and phone checks run before the file dialog too; AddFiles repeats all of them on
// the chosen path.
void PageUploading::Browse() {
  IWebFolderManager* web = WebFolder();
  if (!web || !web->HasCategories()) {
    ShowTip(kTipNoCategories);
    return;
  }
  if (!CheckPhoneVerified() || !op_) return;
  send_pingback_upload_buttons("kvup_upload_click_browsebtn");
  std::list<std::wstring> paths;
  if (op_->OpenFileDialog(paths, GetVideoFileExtensionsFilter(), false) && !paths.empty())
    AddFiles(paths);
}

// Checked paused or failed jobs are reset, then StartWaitingJobs starts startable ones up to the
// limit.
void PageUploading::BatchStart() {
  for (IListItemUploading* row : Rows()) {
    IUploadTask* job = row->GetTask();
    if (!row->IsChecked() || !job) continue;
    const int status = job->GetStatus();
    if (status == UploadStatusPaused || status == UploadStatusFailed) job->Reset();
  }
  StartWaitingJobs();
}

// The row shows paused at once, without waiting for the job's event.
void PageUploading::BatchPause() {
  for (IListItemUploading* row : Rows()) {
    IUploadTask* job = row->GetTask();
    if (!row->IsChecked() || !job) continue;
    const int status = job->GetStatus();
    if (status == UploadStatusWaiting || status == UploadStatusUploading) {
      job->Pause();
      row->SetState(UploadStatusPaused, 0);
    }
  }
}

// Cancel only asks; rows leave through the cancel handling in onEvent.
void PageUploading::BatchDelete() {
  if (MessageBox(L"还有未完成的任务，是否仍然删除", L"提示", kMsgBoxYesNo, nullptr, nullptr,
                 true) != kYes)
    return;
  // The rows as they are after the box: jobs may have ended meanwhile.
  for (IListItemUploading* row : Rows()) {
    IUploadTask* job = row->GetTask();
    if (row->IsChecked() && job && job->GetStatus() != UploadStatusCompleted) job->Cancel();
  }
}

// The jobs are collected before the rows go, since the rows are how they are reached. They are
// then cancelled, taken from the manager and destroyed here; events they raise find no row, so
// onEvent drops them.
void PageUploading::ClearAll() {
  if (Rows().empty()) return;
  if (MessageBox(L"还有未完成的任务，是否仍然清空", L"提示", kMsgBoxYesNo, nullptr, nullptr,
                 true) != kYes)
    return;
  std::vector<IUploadTask*> jobs;
  for (IListItemUploading* row : Rows())
    if (row->GetTask()) jobs.push_back(row->GetTask());
  if (op_) op_->RemoveListItemPages(this, list_);
  IUploadTaskManager* manager = Manager();
  for (IUploadTask* job : jobs) {
    job->Cancel();
    if (manager) manager->RemoveTask(job);
    DestroyJob(job);
  }
  timing_.clear();
  startPending_.clear();
  UpdateBatchControls();
}

// ---------------------------------------------------------------------------
// Row controls.

bool PageUploading::OnRowNotify(void* param) {
  auto* msg = static_cast<DuiLib::TNotifyUI*>(param);
  if (!msg || !msg->pSender) return true;
  IListItemUploading* row = UploadingRowOf(msg->pSender);
  if (!row) return true;
  const std::wstring name = msg->pSender->GetName();
  if (msg->sType == DuiLib::DUI_MSGTYPE_SELECTCHANGED) {
    if (msg->lParam == 0) return true;
    if (name == L"check_element") {
      OnRowChecked(row->IsChecked());
    } else if (name == L"check_toggle") {
      OnRowToggle(row);
    }
  } else if (msg->sType == DuiLib::DUI_MSGTYPE_CLICK) {
    if (name == L"btn_edit") {
      OnRowEdit(row);
    } else if (name == L"btn_del") {
      OnRowDelete(row);
    }
  }
  return true;
}

// Select-all becomes checked only when this row is checked and every row is: with three rows and
// one unchecked it stays off.
void PageUploading::OnRowChecked(bool checked) {
  if (checkSelectAll_) {
    bool all = checked;
    for (IListItemUploading* other : Rows()) all = all && other->IsChecked();
    checkSelectAll_->SetCheck(all, false);
  }
  UpdateBatchControls();
}

// A waiting job is paused and shown paused at once; pausing an uploading job frees a slot for the
// queue; a paused or failed job is reset and queued.
void PageUploading::OnRowToggle(IListItemUploading* row) {
  IUploadTask* job = row->GetTask();
  if (!job) return;
  switch (job->GetStatus()) {
    case UploadStatusWaiting:
      job->Pause();
      row->SetState(UploadStatusPaused, 0);
      break;
    case UploadStatusUploading:
      job->Pause();
      StartWaitingJobs();
      break;
    case UploadStatusPaused:
    case UploadStatusFailed:
      job->Reset();
      StartWaitingJobs();
      break;
    default:
      break;
  }
  UpdateBatchControls();
}

// The uploading check runs before and after the dialog, since the job may start while it is open.
// endedJobs_ catches a job that completed or was cancelled meanwhile, before the row is looked up
// again.
void PageUploading::OnRowEdit(IListItemUploading* row) {
  IUploadTask* job = row->GetTask();
  if (!job || !op_) return;
  if (job->GetStatus() == UploadStatusUploading) {
    ShowTip(L"任务已开始上传，不能编辑");
    return;
  }
  IWebFolderManager* web = WebFolder();
  if (!web || !web->HasCategories()) {
    ShowTip(kTipNoCategories);
    return;
  }
  const int jobId = job->GetId();
  UploadVideoInfo info;
  // The dialog is filled from the job's saved meta, the reverse of SaveInfo.
  ReadMetaIntoInfo(job->GetJson()["meta"], info);
  const int result = op_->ShowModal(L"ZLUpload", L"wnd_upload_info_edit.xml",
                                    new PageVideoInfoEdit(&info, false, std::wstring()));
  if (result != 1) return;
  if (endedJobs_.count(jobId)) {
    ShowTip(L"任务已上传完成，不能编辑");
    return;
  }
  // The job may be gone (a sign-out meanwhile): find it again by id.
  row = FindRowById(jobId);
  job = row ? row->GetTask() : nullptr;
  if (!job) return;
  if (job->GetStatus() == UploadStatusUploading) {
    ShowTip(L"任务已开始上传，不能编辑");
    return;
  }
  SaveInfo(job, info);
  row->SetTitle(info.title);
  StartWaitingJobs();
  UpdateBatchControls();
}

// As in OnRowEdit, the job is found again by id after the box; the row leaves once the cancel is
// reported to onEvent.
void PageUploading::OnRowDelete(IListItemUploading* row) {
  IUploadTask* job = row->GetTask();
  if (!job) return;
  const int jobId = job->GetId();
  if (MessageBox(L"确定要删除此任务？", L"提示", kMsgBoxYesNo, nullptr, nullptr, false) != kYes)
    return;
  if (endedJobs_.count(jobId)) return;
  row = FindRowById(jobId);
  job = row ? row->GetTask() : nullptr;
  if (!job) return;
  job->Cancel();
  StartWaitingJobs();
  UpdateBatchControls();
}

// ---------------------------------------------------------------------------
// IPageLogic.

bool PageUploading::CanClose() {
  if (CountUploadingJobs() == 0) return true;
  return MessageBox(L"仍有任务正在上传, 是否确定退出？", L"", kMsgBoxYesNo, nullptr, nullptr,
                    true) == kYes;
}

// closed_ makes Quitting true, so an add-file chain still waiting on a dialog or read stops.
// Detaching the listener last stops further onEvent calls.
void PageUploading::OnClose() {
  closed_ = true;
  PauseActiveJobs();
  if (registeredPanel_ && GetSharedObject<IUploadPanel>("UploadPanel") == this)
    getShareDataManager()->Unregister("UploadPanel");
  registeredPanel_ = false;
  if (IUploadTaskManager* manager = Manager()) manager->SetListener(nullptr);
}

// Only "MaxParallelUpload" is handled; a lower limit pauses the excess jobs.
void PageUploading::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.sType != L"MaxParallelUpload") return;
  maxParallel_ = ReadMaxParallel();
  StartWaitingJobs();
}

// The cover is sized to the tab each time, so it matches the current layout.
bool PageUploading::OnDragEnter() {
  if (cover_ && tab_) {
    cover_->SetFixedWidth(tab_->GetWidth());
    cover_->SetFixedHeight(tab_->GetHeight());
    cover_->SetVisible(true);
  }
  return true;
}

void PageUploading::OnDragLeave() {
  if (cover_) cover_->SetVisible(false);
}

// Returns true whatever AddFiles decides; refusals are shown by the chain itself.
bool PageUploading::OnDropFiles(const std::list<std::wstring>& paths) {
  OnDragLeave();
  send_pingback_upload_buttons("kvup_upload_dragdrop_addfile");
  AddFiles(paths);
  return true;
}

// ---------------------------------------------------------------------------
// Helpers.

void PageUploading::ShowTip(const wchar_t* text) {
  if (tipFloat_) tipFloat_->ShowTip(text);
}

// The height is read after ShowTip has set the text; the tip sits above the anchor, 8 pixels to
// its left.
void PageUploading::ShowGuide(DuiLib::CControlUI* anchor, const std::wstring& text) {
  if (!tipGuide_) return;
  tipGuide_->ShowTip(text.c_str());
  const RECT& at = anchor->GetPos();
  tipGuide_->SetFixedXY(SIZE{at.left - 8, at.top - tipGuide_->GetFixedHeight()});
}

// Without op_ no box is shown and -1 is returned; the owner window is null when there is no wnd_.
int PageUploading::MessageBox(const std::wstring& content, const std::wstring& title, int type,
                              const wchar_t* button1, const wchar_t* button2, bool withIcon) {
  if (!op_) return -1;
  return op_->ShowMessageBox(wnd_ ? wnd_->GetHWND() : nullptr, content, title,
                             MsgBoxButtons{type, button1, button2}, withIcon, nullptr, nullptr);
}

// Selects only when the index differs, so repeated calls from UpdateBatchControls change nothing.
void PageUploading::SelectTab(int index) {
  if (tab_ && tab_->GetCurSel() != index) tab_->SelectItem(index);
}
