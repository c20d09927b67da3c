// The update dialog ("wnd_main_check_update.xml" of "ZLMain", modeless): reads
// the update description from the static download site, shows the news of a
// newer version, downloads its installer into the application-data folder,
// checks its MD5 and runs it elevated (pkexec) with "--update".
//
// Addresses are taken only when they are https, or http on a loopback host;
// no redirect is followed. The installer's MD5 is checked right before it is
// made runnable and started (a missing MD5 never matches). The started pkexec is watched
// from the UI loop; closing the dialog ends the requests and no handler of
// this page runs afterwards. Every failed or cut-short download or start
// deletes the installer file.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "ZLMain/IPageLogic.h"
#include "ZLUtils/ComDef.h"
#include "platform/fundo/weak_ptr.h"
#include "platform/skindo/window/win_defs.h"

namespace DuiLib {
class CContainerUI;
class CControlUI;
class CTabLayoutUI;
}  // namespace DuiLib
namespace nvane {
class Client;
class Task;
}  // namespace nvane

// True when `current` is older than `latest`: up to four dotted parts, each
// read as its leading digits (none: 0), missing parts 0; empty text: false.
bool compare_versions(std::wstring current, std::wstring latest);

// Messages the page posts to its own window.
inline constexpr UINT kMsgUpdateFound = WM_USER + 20;
inline constexpr UINT kMsgUpdateFailed = WM_USER + 21;
inline constexpr UINT kMsgUpdateDownloaded = WM_USER + 22;
inline constexpr UINT kMsgUpdateProgress = WM_USER + 23;

inline constexpr char kPkexecProgram[] = "/usr/bin/pkexec";

class PageCheckUpdate : public IPageLogic {
 public:
  // `pkexec`: absolute path of the elevation program; `dataRoot`: the folder
  // the installer is saved in.
  explicit PageCheckUpdate(std::string pkexec = kPkexecProgram,
                           std::wstring dataRoot = get_app_data_root_path());
  ~PageCheckUpdate() override;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  void OnClose() override;
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  // Shows a hidden dialog again and brings it to the front.
  void BringToFront();

  // https, or http whose host is loopback (127.0.0.0/8, localhost, [::1]).
  static bool IsAllowedAddress(const std::string& url);
  // The installer's file in `dataRoot`.
  static std::wstring InstallerPath(const std::wstring& dataRoot);

 private:
  void OnDescription(nvane::Task* task);
  void OnDescriptionProgress(nvane::Task* task, int64_t done, int64_t total);
  void ShowNewVersion();
  void OnUpdateClicked();
  void StartDownload();
  void OnDownloadProgress(nvane::Task* task, int64_t done, int64_t total);
  void OnDownloaded(nvane::Task* task);
  void CheckAndRun();
  bool InstallerMatches() const;
  void StartInstaller();
  void OnInstallerEnded(int waitStatus);
  void Fail();
  // Every failure of the download or the start removes the installer file,
  // then posts kMsgUpdateFailed.
  void FailUpdate();
  void DiscardInstaller();
  void FitWindow();
  void Post(UINT msg, WPARAM wParam = 0);

  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  DuiLib::CTabLayoutUI* tab_ = nullptr;
  DuiLib::CControlUI* status_ = nullptr;
  DuiLib::CControlUI* progress_ = nullptr;
  DuiLib::CControlUI* newVersion_ = nullptr;
  DuiLib::CContainerUI* updateLogs_ = nullptr;
  DuiLib::CControlUI* updateButton_ = nullptr;
  std::unique_ptr<nvane::Client> client_;
  nvane::Task* download_ = nullptr;
  std::string expectedMd5_;
  std::string downloadUrl_;
  std::vector<std::string> logs_;
  const std::string pkexec_;
  const std::wstring dataRoot_;
  const std::wstring installerPath_;
  int lastPercent_ = 0;
  base::WeakPtrFactory<PageCheckUpdate> weakFactory_{this};
};
