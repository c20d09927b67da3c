// The settings dialog ("wnd_main_setting.xml" of "ZLMain", modal): start and
// close behaviour with the autostart entry, the parallel-upload limit and
// resuming at start, the licence page in the embedded browser, and the about
// page. Results: 1 "btn_ok", 2 "btn_cancel" (and the close button), 10
// "btn_check_update" (the main page then opens the update dialog).
//
// "btn_ok" saves what "btn_apply" saves while it is enabled. A changed limit
// is sent to "page_uploading.xml" as "MaxParallelUpload". When the settings
// file cannot be written the dialog stays open with a message, and neither the
// autostart entry nor the settings in force change. An autostart entry that
// cannot be written or removed is told too; the dialog stays open with the
// check box showing the entry as it is, the other choices kept.
#pragma once

#include <string>

#include "ZLMain/IPageLogic.h"
#include "ZLUtils/CommonUI/BrowserDelegate.h"

namespace DuiLib {
class CCheckBoxUI;
class CComboUI;
class COptionUI;
class CTabLayoutUI;
}  // namespace DuiLib
class BrowserControlUI;
class IMainOperation;

// The modal result that asks for the update dialog.
inline constexpr int kSettingCheckUpdate = 10;

class PageSysSetting : public IPageLogic, public BrowserDelegate {
 public:
  PageSysSetting() = default;
  ~PageSysSetting() override;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  // BrowserDelegate.
  void OnBrowserShow() override;
  void OnBrowserPlaced() override;
  // "http…" addresses open in the desktop's browser, never in the page.
  bool OnBeforeNavigate(std::string url) override;
  void OnReturnJson(std::string json) override;

  // Writes (on) or deletes (off) the host program's autostart entry: 0 when
  // done, else the errno value of the failure.
  static int set_autorun(bool on);
  // The host program: its file name in the program folder.
  static std::wstring HostProgramPath();
  // The file address of the shipped licence page.
  static std::string LicenseUrl();

 private:
  void OnClick(const std::wstring& name);
  void ShowSection(int index, bool buttons, bool browser, int markerY);
  // Stores and saves every choice, then sets the autostart entry and tells
  // the uploading page a changed limit. Settings that cannot be kept are
  // told in a message box and put back as they were; false then, and the
  // page may be gone.
  bool Save();
  // Makes the autostart entry follow `on`; false, told, when it cannot.
  bool SetAutostart(bool on);
  // The autostart entry could not follow the kept choice: the check box and
  // the setting show the entry as it is, and the cause is told.
  void AutostartNotKept(int error);
  void Reset();
  void FitBrowser();
  void Finish(int result);

  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  IMainOperation* op_ = nullptr;
  DuiLib::CTabLayoutUI* tab_ = nullptr;
  DuiLib::CControlUI* buttons_ = nullptr;
  DuiLib::CControlUI* apply_ = nullptr;
  DuiLib::CControlUI* marker_ = nullptr;
  DuiLib::CCheckBoxUI* autoLaunch_ = nullptr;
  DuiLib::COptionUI* minimize_ = nullptr;
  DuiLib::COptionUI* exit_ = nullptr;
  DuiLib::CComboUI* maxUploads_ = nullptr;
  DuiLib::CCheckBoxUI* autoUpload_ = nullptr;
  DuiLib::CControlUI* uid_ = nullptr;
  BrowserControlUI* browser_ = nullptr;
  DuiLib::CControlUI* version_ = nullptr;
  std::string userId_;
  bool finished_ = false;
};
