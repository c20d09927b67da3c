/*
 * Drives the update dialog from description to installer start. OnInit requests the description;
 * OnDescription checks it, compares versions, validates the download address, keeps the MD5 and
 * log lines, and posts kMsgUpdateFound. HandleMessage turns each posted message into a UI step:
 * ShowNewVersion, progress text, Fail, or CheckAndRun. A click on the update button saves the
 * download to installerPath_, and OnDownloaded posts kMsgUpdateDownloaded. CheckAndRun verifies
 * the MD5 before StartInstaller launches pkexec under a glib child watch. Network handlers are
 * bound unretained, so OnClose empties them and stops the client, and it invalidates the weak
 * pointers held by the child watch.
 */
#include "ZLMain/Page/PageCheckUpdate.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <thread>

#include "ZLMain/Page/PageHelpers.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/bind.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/string_util.h"
#include "platform/fundo/strings.h"
#include "platform/fundo/values.h"
#include "platform/netvane/netvane.h"
#include "platform/os/net_address.h"
#include "platform/skindo/controls/label.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/layouts/tab_layout.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_wnd.h"

namespace {

// Appended to the "StaticDownloadHost" setting to form the description's address.
constexpr char kDescriptionPath[] = "/product/KVUploader/UpdateInfo.json";
constexpr wchar_t kInstallerName[] = L"/KAVOUploader.exe";
// The updater's own download, removed before this one starts.
constexpr wchar_t kUpdaterDownloadName[] = L"/KAVOUploader_u_00.exe";
constexpr wchar_t kUpdaterProgram[] = L"KavoUpdate.exe";
// The description may be at most 1 MiB and the installer at most 1 GiB. Past those limits the
// transfer is cancelled or refused.
constexpr int64_t kDescriptionCap = 1 << 20;
constexpr int64_t kInstallerCap = int64_t{1} << 30;
// Up to this total the progress shows 0 until the end.
constexpr int64_t kSmallDownload = 1048576;
// The client size of the two tabs: the status tab is 380 pixels high and the new-version tab 504.
// FitWindow picks between them.
constexpr int kWidth = 524;
constexpr int kStatusHeight = 380;
constexpr int kNewVersionHeight = 504;
constexpr int kLogLineHeight = 22;
// The log box is sized for at most six lines of 22 pixels. With nine log lines it is still 132
// pixels plus its insets.
constexpr std::size_t kLogLinesShown = 6;
// The close result after the installer exits with code 0.
constexpr UINT kStartedResult = 1;
// pkexec: the prompt was dismissed (126) or the user not authorised (127).
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorised = 127;

// The host of an address's authority (user part and port left out).
std::string HostOf(const std::string& rest) {
  std::string authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos)
    authority = authority.substr(at + 1);
  if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
  return base::ToLowerASCII(authority.substr(0, authority.find(':')));
}

// Uses the native multibyte conversion, not UTF-8.
std::wstring WideOf(const std::string& text) { return base::SysNativeMBToWide(text); }

}  // namespace

bool compare_versions(std::wstring current, std::wstring latest) {
  if (current.empty() || latest.empty()) return false;
  current += L".";
  latest += L".";
  const auto take = [](std::wstring& text) {
    const std::size_t dot = text.find(L'.');
    const std::wstring number = dot == std::wstring::npos ? std::wstring() : text.substr(0, dot);
    text = dot == std::wstring::npos ? std::wstring() : text.substr(dot + 1);
    // Leading digits only; a part of more than nine digits is clamped.
    long long value = 0;
    for (const wchar_t c : number) {
      if (c < L'0' || c > L'9') break;
      // The clamp keeps value * 10 + 9 far inside the range of long long.
      value = std::min(value * 10 + (c - L'0'), 999999999LL);
    }
    return value;
  };
  // Only the first four parts count, so "1.2.3.4.5" and "1.2.3.4.9" compare equal and the answer
  // is false.
  for (int part = 0; part < 4; ++part) {
    const long long mine = take(current);
    const long long theirs = take(latest);
    if (mine != theirs) return mine < theirs;
  }
  return false;
}

// installerPath_ is declared after dataRoot_, so dataRoot_ is already set when InstallerPath reads
// it.
PageCheckUpdate::PageCheckUpdate(std::string pkexec, std::wstring dataRoot)
    : pkexec_(std::move(pkexec)),
      dataRoot_(std::move(dataRoot)),
      installerPath_(InstallerPath(dataRoot_)) {}

// Detaches the handlers even if the host never called OnClose. A second call finds no download and
// no client.
PageCheckUpdate::~PageCheckUpdate() { OnClose(); }

bool PageCheckUpdate::IsAllowedAddress(const std::string& url) {
  // Refuses whitespace, backslashes and control characters anywhere in the address.
  if (url.find_first_of(" \t\r\n\\") != std::string::npos) return false;
  for (const char c : url)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  const bool https = base::StartsWith(url, "https://", base::CompareCase::INSENSITIVE_ASCII);
  const bool http = base::StartsWith(url, "http://", base::CompareCase::INSENSITIVE_ASCII);
  if (!https && !http) return false;
  // Strips the 8 or 7 characters of the scheme, which was matched case-insensitively, before the
  // host is taken.
  const std::string host = HostOf(url.substr(https ? 8 : 7));
  // An empty host and the empty brackets "[]" are both refused.
  if (host.empty() || host == "[]") return false;
  // Plain http passes only when os::IsLoopbackHost accepts the host.
  return https || os::IsLoopbackHost(host);
}

std::wstring PageCheckUpdate::InstallerPath(const std::wstring& dataRoot) {
  return dataRoot.empty() ? std::wstring() : dataRoot + kInstallerName;
}

bool PageCheckUpdate::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                             DuiLib::CWindowWnd* wnd, DuiLib::CControlUI*) {
  pm_ = pm;
  wnd_ = wnd;
  tab_ = FindControlAs<DuiLib::CTabLayoutUI>(pm, L"tab");
  status_ = pm->FindControl(std::wstring(L"status"));
  progress_ = pm->FindControl(std::wstring(L"download_progress"));
  newVersion_ = pm->FindControl(std::wstring(L"new_version"));
  updateLogs_ = FindControlAs<DuiLib::CContainerUI>(pm, L"update_logs");
  updateButton_ = pm->FindControl(std::wstring(L"btn_update"));

  client_.reset(nvane::GetNetvaneFactory()->CreateClient(""));
  const std::string url = FixedSettingOf("service", "StaticDownloadHost") + kDescriptionPath;
  if (IsAllowedAddress(url)) {
    std::unique_ptr<nvane::Task> task(client_->CreateTask(url, {}));
    // No redirect is followed, so the checked address is the one fetched.
    task->SetFlags(nvane::kFlagNoRedirect);
    // The client stops before this page goes (OnClose), so no handler
    // outlives it.
    task->SetProgressCallback(
        base::Bind(&PageCheckUpdate::OnDescriptionProgress, base::Unretained(this)), 1);
    task->SetCallbackOnLoop(base::Bind(&PageCheckUpdate::OnDescription, base::Unretained(this)),
                            base::MessageLoop::current());
    // Once sent, the task is released here and taken back as owned in OnDescription.
    if (client_->Send(task.get())) {
      (void)task.release();
    } else if (status_) {
      status_->SetText(L"获取升级信息失败，请稍后重试！");
    }
  } else {
    LOG(ERROR) << "the update description's address is refused (https, or http on loopback)";
    if (status_) status_->SetText(L"获取升级信息失败，请稍后重试！");
  }
  // Tab 0 is the status tab, and FitWindow sizes the window for it.
  if (tab_) tab_->SelectItem(0, false);
  FitWindow();
  return true;
}

void PageCheckUpdate::OnClose() {
  bool cancelled = false;
  // The handlers are emptied before Cancel, so the cancellation reports to no handler of this
  // page.
  if (download_) {
    download_->SetProgressCallback(nvane::ProgressHandler(), 1);
    download_->SetCallbackOnLoop(nvane::CompletionHandler(), nullptr);
    download_->Cancel();
    download_ = nullptr;
    cancelled = true;
  }
  // After this, the child watch's weakly bound OnInstallerEnded does nothing.
  weakFactory_.InvalidateWeakPtrs();
  if (client_) client_->Stop();
  client_.reset();
  // A download cut short leaves no partial installer behind.
  if (cancelled) DiscardInstaller();
}

void PageCheckUpdate::OnDescriptionProgress(nvane::Task* task, int64_t done, int64_t) {
  // Stops a description that grows past 1 MiB while it is still arriving.
  if (done > kDescriptionCap) task->Cancel();
}

void PageCheckUpdate::OnDescription(nvane::Task* task) {
  const std::unique_ptr<nvane::Task> owned(task);
  // The same reader is tested both as JSON and as a string. A reader that is not a string gives
  // `capped` false, so no JSON is used.
  auto* answer = dynamic_cast<nvane::ResponseAsJson*>(task->GetReader());
  auto* text = dynamic_cast<nvane::ResponseAsString*>(task->GetReader());
  // A fast answer may end before its progress is seen: the size is checked again.
  const bool capped = text && text->GetString().size() <= static_cast<std::size_t>(kDescriptionCap);
  base::DictionaryValue* json = answer && capped ? answer->GetJson() : nullptr;
  if (task->GetError() != nvane::kOk || task->GetStatusCode() != 200 || !json) {
    LOG(WARNING) << "no update description: " << nvane::ErrorText(task->GetError()) << ", status "
                 << task->GetStatusCode();
    if (status_) status_->SetText(L"获取升级信息失败，请稍后重试！");
    return;
  }
  std::string latest;
  // A missing "LatestVersion" leaves `latest` empty, compare_versions then answers false, and the
  // page reports that the version is current.
  json->GetStringWithoutPathExpansion("LatestVersion", &latest);
  const std::wstring latestW = WideOf(latest);
  if (!compare_versions(fixed_info_record().versionW, latestW)) {
    if (status_) status_->SetText(L"已经是最新版本！");
    return;
  }
  std::string address;
  // The MD5 is kept even when missing; InstallerMatches then refuses the file.
  json->GetStringWithoutPathExpansion("MD5", &expectedMd5_);
  json->GetStringWithoutPathExpansion("DownloadSite", &address);
  // A missing "DownloadSite" is empty and is refused like any other address that fails the check.
  if (!IsAllowedAddress(address)) {
    LOG(ERROR) << "the installer's address is refused (https, or http on loopback)";
    if (status_) status_->SetText(L"获取升级信息失败，请稍后重试！");
    return;
  }
  downloadUrl_ = address;
  if (newVersion_) newVersion_->SetText(L"[" + latestW + L"]");
  const base::ListValue* lines = nullptr;
  if (json->GetListWithoutPathExpansion("UpdateLog", &lines)) {
    // An element without a "log" text is skipped.
    for (std::size_t i = 0; i < lines->GetSize(); ++i) {
      const base::DictionaryValue* entry = nullptr;
      std::string line;
      if (lines->GetDictionary(i, &entry) && entry->GetStringWithoutPathExpansion("log", &line))
        logs_.push_back(line);
    }
  }
  // A placeholder line is shown when no entry has a log text.
  if (logs_.empty()) logs_.push_back("暂无更新日志");
  // The log lines are shown by ShowNewVersion once HandleMessage receives this message.
  Post(kMsgUpdateFound);
}

void PageCheckUpdate::ShowNewVersion() {
  if (progress_) progress_->SetText(L"发现新版本！");
  if (updateLogs_) {
    const RECT inset = updateLogs_->GetInset();
    // The height covers at most kLogLinesShown lines; every log line is still added as a label.
    const int shown = static_cast<int>(std::min(logs_.size(), kLogLinesShown));
    updateLogs_->SetFixedHeight(kLogLineHeight * shown + inset.top + inset.bottom);
    for (const std::string& line : logs_) {
      auto label = std::make_unique<DuiLib::CLabelUI>();
      const std::wstring text = base::UTF8ToWide(line);
      label->SetFixedHeight(kLogLineHeight);
      label->SetText(text);
      label->SetTextColor(0xFF666666);
      label->SetAttribute(L"align", L"left");
      label->SetAttribute(L"endellipsis", L"true");
      label->SetToolTip(text);
      // Ownership passes to the container only when Add succeeds. Otherwise the unique_ptr deletes
      // the label.
      if (updateLogs_->Add(label.get())) (void)label.release();
    }
  }
  // Switches to the new-version tab. Notify resizes the window through FitWindow when the tab's
  // select notification arrives.
  if (tab_) tab_->SelectItem(1);
}

void PageCheckUpdate::Notify(DuiLib::TNotifyUI& msg) {
  if (!msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  if (msg.sType == DuiLib::DUI_MSGTYPE_CLICK) {
    if (name == L"btn_update") {
      OnUpdateClicked();
    } else if (name == L"closebtn" && wnd_) {
      wnd_->Close(IDCANCEL);
    }
  } else if (msg.sType == DuiLib::DUI_MSGTYPE_TABSELECT && msg.pSender == tab_) {
    FitWindow();
  }
}

void PageCheckUpdate::FitWindow() {
  if (!wnd_) return;
  // Without a tab control, the status height is used.
  const bool status = !tab_ || tab_->GetCurSel() == 0;
  wnd_->ResizeClient(kWidth, status ? kStatusHeight : kNewVersionHeight);
  wnd_->CenterWindow();
}

void PageCheckUpdate::BringToFront() {
  if (!wnd_ || !wnd_->GetHWND()) return;
  wnd_->ShowWindow(true, true);
  ::BringWindowToTop(wnd_->GetHWND());
  ::SetForegroundWindow(wnd_->GetHWND());
}

void PageCheckUpdate::OnUpdateClicked() {
  if (!updateButton_) return;
  // The button's tag marks a download already started: it is 0 before the first click and 1 after.
  // Later clicks only hide the window.
  if (updateButton_->GetTag() != 0) {
    // The download goes on while the dialog is hidden.
    if (wnd_) wnd_->ShowWindow(false, true);
    return;
  }
  updateButton_->SetTag(1);
  updateButton_->SetText(L"最小化");
  if (progress_) progress_->SetText(L"正在升级...0%");
  StartDownload();
}

void PageCheckUpdate::StartDownload() {
  // A running updater is killed, with a 100 ms pause, before its own download is deleted.
  if (kill_exe(kUpdaterProgram)) {
    LOG(INFO) << "auto updater terminated";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  LOG(INFO) << "deleting downloaded auto update installer";
  if (!dataRoot_.empty()) ::unlink(base::WideToUTF8(dataRoot_ + kUpdaterDownloadName).c_str());

  const std::string path = base::WideToUTF8(installerPath_);
  // O_NOFOLLOW refuses a symbolic link at the path, and O_TRUNC empties an earlier file. The mode
  // 0600 applies only to a newly created file.
  const int fd = path.empty() ? -1
                              : ::open(path.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  // client_ is null after OnClose, so no download starts then.
  if (fd < 0 || !client_) {
    if (fd >= 0) ::close(fd);
    LOG(ERROR) << "DownloadInstaller, failed to open file for writting";
    FailUpdate();
    return;
  }
  ::fchmod(fd, 0600);  // a file left by an earlier run may have other rights
  ::close(fd);

  std::unique_ptr<nvane::Task> task(client_->CreateTask(downloadUrl_, {}));
  task->SetFlags(nvane::kFlagNoRedirect);
  task->SetSaveFile(path);
  task->SetProgressCallback(
      base::Bind(&PageCheckUpdate::OnDownloadProgress, base::Unretained(this)), 1);
  task->SetCallbackOnLoop(base::Bind(&PageCheckUpdate::OnDownloaded, base::Unretained(this)),
                          base::MessageLoop::current());
  if (!client_->Send(task.get())) {
    LOG(ERROR) << "the installer download could not be sent";
    FailUpdate();
    return;
  }
  // Kept so that OnClose can cancel a download that is still running.
  download_ = task.release();
}

void PageCheckUpdate::OnDownloadProgress(nvane::Task* task, int64_t done, int64_t total) {
  // Both the bytes done and the announced total are checked against the 1 GiB cap.
  if (done > kInstallerCap || total > kInstallerCap) {
    LOG(ERROR) << "the installer is larger than " << kInstallerCap << " bytes";
    task->Cancel();
    return;
  }
  // Traces a total of 5000000 with 1250000 bytes done: that is 25 percent. Bytes done beyond the
  // total are capped at 100.
  const int percent = total > kSmallDownload && done >= 0
                          ? static_cast<int>(std::min<int64_t>(done * 100 / total, 100))
                          : 0;
  Post(kMsgUpdateProgress, static_cast<WPARAM>(percent));
}

void PageCheckUpdate::OnDownloaded(nvane::Task* task) {
  const std::unique_ptr<nvane::Task> owned(task);
  // Cleared first, so a later OnClose does not cancel a task that has already finished.
  download_ = nullptr;
  // A transfer cut short is no installer, whatever its status said.
  const uint64_t size = get_file_size(installerPath_.c_str());
  if (task->GetError() == nvane::kOk && task->GetStatusCode() == 200 &&
      size <= static_cast<uint64_t>(kInstallerCap)) {
    // 100 percent is posted before kMsgUpdateDownloaded, so the progress text is complete before
    // the check starts.
    Post(kMsgUpdateProgress, 100);
    Post(kMsgUpdateDownloaded);
    return;
  }
  LOG(ERROR) << "the installer download failed: " << nvane::ErrorText(task->GetError())
             << ", status " << task->GetStatusCode();
  FailUpdate();
}

bool PageCheckUpdate::InstallerMatches() const {
  const uint64_t size = get_file_size(installerPath_.c_str());
  // The MD5 covers the whole file, from byte 0 to its current size.
  const std::string md5 = md5_from_file(installerPath_, 0, size);
  // A missing MD5 never matches.
  return !md5.empty() && !expectedMd5_.empty() &&
         base::EqualsCaseInsensitiveASCII(md5, expectedMd5_);
}

void PageCheckUpdate::CheckAndRun() {
  // Checked here, right before the start: nothing runs between the check and
  // the start, and only the user can write the folder.
  if (!InstallerMatches()) {
    // The file is discarded and kMsgUpdateFailed is posted before the mismatch is logged.
    FailUpdate();
    LOG(ERROR) << "MD5 not match";
    return;
  }
  StartInstaller();
}

namespace {

// The child watch outlives the page when the dialog closes first: it still
// reaps the child, and its callback, bound weakly, then does nothing.
using InstallerWatch = base::Callback<void(int)>;

// The glib child-watch callback closes the pid, then runs the weakly bound OnInstallerEnded with
// the wait status.
void OnChildEnded(GPid pid, gint waitStatus, gpointer data) {
  g_spawn_close_pid(pid);
  static_cast<InstallerWatch*>(data)->Run(waitStatus);
}

// glib calls this when the watch source is removed, and it frees the callback.
void DeleteWatch(gpointer data) { delete static_cast<InstallerWatch*>(data); }

}  // namespace

void PageCheckUpdate::StartInstaller() {
  const std::string path = base::WideToUTF8(installerPath_);
  // Runnable only once its content was found right.
  if (::chmod(path.c_str(), 0700) != 0) {
    LOG(ERROR) << "update start failed: the installer cannot be made runnable";
    FailUpdate();
    return;
  }
  // The argument vector is pkexec, the installer path and "--update", ending in null. The program
  // is run directly, with no shell between them.
  std::vector<gchar*> argv = {const_cast<gchar*>(pkexec_.c_str()), const_cast<gchar*>(path.c_str()),
                              const_cast<gchar*>("--update"), nullptr};
  GPid pid = 0;
  GError* error = nullptr;
  // G_SPAWN_DO_NOT_REAP_CHILD leaves the child for the glib child watch to collect. The null
  // working folder and environment are the parent's.
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                     &pid, &error)) {
    LOG(ERROR) << "update start failed: " << (error ? error->message : "unknown error");
    if (error) g_error_free(error);
    FailUpdate();
    return;
  }
  LOG(INFO) << "installer started through " << pkexec_ << ", pid " << pid;
  // The glib source owns `watch` from here on and frees it through DeleteWatch.
  auto* watch =
      new InstallerWatch(base::Bind(&PageCheckUpdate::OnInstallerEnded, weakFactory_.GetWeakPtr()));
  g_child_watch_add_full(G_PRIORITY_DEFAULT, pid, &OnChildEnded, watch, &DeleteWatch);
}

void PageCheckUpdate::OnInstallerEnded(int waitStatus) {
  // A child ended by a signal yields -1 and is reported as a failed start.
  const int code = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  if (code == 0) {
    LOG(INFO) << "the installer ran";
    if (wnd_) wnd_->Close(kStartedResult);
    return;
  }
  // pkexec's codes for a dismissed prompt or a refused authorisation are logged as a cancel by the
  // user. Both still fail the update.
  if (code == kPkexecDismissed || code == kPkexecNotAuthorised) {
    LOG(ERROR) << "update cancel by user";
  } else {
    LOG(ERROR) << "update start failed, code is " << code;
  }
  FailUpdate();
}

// Shows the window again, since the second click of the update button may have hidden it, then
// shows the failure text on the status tab.
void PageCheckUpdate::Fail() {
  if (wnd_) wnd_->ShowWindow(true, true);
  if (status_) status_->SetText(L"升级失败，请稍后重试！");
  if (tab_) tab_->SelectItem(0);
}

void PageCheckUpdate::FailUpdate() {
  DiscardInstaller();
  Post(kMsgUpdateFailed);
}

void PageCheckUpdate::DiscardInstaller() {
  if (!installerPath_.empty()) ::unlink(base::WideToUTF8(installerPath_).c_str());
}

// Does nothing without a window.
void PageCheckUpdate::Post(UINT msg, WPARAM wParam) {
  if (wnd_) wnd_->PostMessage(msg, wParam, 0);
}

bool PageCheckUpdate::HandleMessage(UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case kMsgUpdateFound:
      ShowNewVersion();
      break;
    case kMsgUpdateFailed:
      Fail();
      break;
    case kMsgUpdateDownloaded:
      CheckAndRun();
      break;
    case kMsgUpdateProgress: {
      // Progress never goes back.
      lastPercent_ = std::max(lastPercent_, static_cast<int>(std::min<WPARAM>(wParam, 100)));
      wchar_t text[64];
      // swprintf is bounded by the buffer's size.
      std::swprintf(text, std::size(text), L"正在升级...%d%%", lastPercent_);
      if (progress_) progress_->SetText(text);
      break;
    }
    default:
      break;
  }
  return false;
}
