/*
 * Drives the modal settings dialog. OnInit loads each control from ZLPersistConfig and from the
 * autostart entry itself. Notify switches sections and enables Apply on edits, and OnClick saves
 * through Save or closes through Finish. Save writes every choice to the settings file first and
 * touches the autostart entry only after that. So a file that cannot be written leaves both as
 * they were, while an entry that cannot follow the choice is reported by AutostartNotKept with the
 * saved settings kept. The embedded browser shows only with the licence section and is refitted
 * over the tab's area on each placement.
 */
#include "ZLMain/Page/PageSysSetting.h"

#include <glib.h>

#include <algorithm>
#include <memory>

#include "ZLMain/Autostart.h"
#include "ZLMain/IMainOperation.h"
#include "ZLMain/Page/PageHelpers.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/CommonUI/BrowserControlUI.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/SaveFailure.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/string_util.h"
#include "platform/fundo/strings.h"
#include "platform/os/atomic_file.h"
#include "platform/os/paths.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/controls/combo.h"
#include "platform/skindo/controls/list_label_element.h"
#include "platform/skindo/controls/option.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/layouts/tab_layout.h"
#include "platform/skindo/window/window_wnd.h"

namespace {

constexpr int kGeneral = 0;
constexpr int kUpload = 1;
constexpr int kLicense = 2;
constexpr int kAbout = 3;
constexpr int kBrowserInset = 2;
constexpr UINT kOkResult = 1;
constexpr UINT kCancelResult = 2;

ZLPersistConfig* Config() { return GetSharedObject<ZLPersistConfig>("ZLPersistConfig"); }

}  // namespace

PageSysSetting::~PageSysSetting() = default;

// Joins the file name after the last '/' to ProgramDir, so "/a/b/app" gives ProgramDir + "/app".
// With no '/', find_last_of gives npos, npos + 1 wraps to 0, and the whole path is kept.
std::wstring PageSysSetting::HostProgramPath() {
  const std::wstring program = os::ProgramPath();
  return os::ProgramDir() + L"/" + program.substr(program.find_last_of(L'/') + 1);
}

std::string PageSysSetting::LicenseUrl() {
  const std::string path = base::WideToUTF8(os::ProgramDir()) + "/../data/license/license.html";
  // g_filename_to_uri returns null for a path it cannot convert, which yields an empty address.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  const std::string url = uri ? uri : "";
  g_free(uri);
  return url;
}

int PageSysSetting::set_autorun(bool on) { return autostart::Set(HostProgramPath(), on); }

bool PageSysSetting::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                            DuiLib::CWindowWnd* wnd, DuiLib::CControlUI*) {
  pm_ = pm;
  wnd_ = wnd;
  op_ = GetSharedObject<IMainOperation>("MainOperation");
  tab_ = FindControlAs<DuiLib::CTabLayoutUI>(pm, L"tab_setting");
  buttons_ = pm->FindControl(std::wstring(L"panel_buttons"));
  apply_ = pm->FindControl(std::wstring(L"btn_apply"));
  marker_ = pm->FindControl(std::wstring(L"line_op_selected"));
  autoLaunch_ = FindControlAs<DuiLib::CCheckBoxUI>(pm, L"cb_auto_launch");
  minimize_ = FindControlAs<DuiLib::COptionUI>(pm, L"op_minimize");
  exit_ = FindControlAs<DuiLib::COptionUI>(pm, L"op_exit");
  maxUploads_ = FindControlAs<DuiLib::CComboUI>(pm, L"cb_upload_maxnum");
  autoUpload_ = FindControlAs<DuiLib::CCheckBoxUI>(pm, L"cb_auto_upload");
  uid_ = pm->FindControl(std::wstring(L"btn_uid"));
  browser_ = FindControlAs<BrowserControlUI>(pm, L"browser");
  version_ = pm->FindControl(std::wstring(L"lb_version"));
  ZLPersistConfig* config = Config();

  // The check box follows the entry itself, and the setting follows it.
  const bool autoRun = autostart::Exists(HostProgramPath());
  if (config) config->SetBool("sys", "autoRun", autoRun);
  if (autoLaunch_) autoLaunch_->SetCheck(autoRun, false);

  // Without a config, or without the key, closing minimises.
  const bool minOnClose = !config || config->GetBool("sys", "minOnClose", true);
  if (minimize_ && minOnClose) minimize_->Selected(true, false);
  if (exit_ && !minOnClose) exit_->Selected(true, false);

  if (maxUploads_) {
    // Item tags carry the limit itself, so Save reads the value from the tag, not from the
    // position.
    for (int choice = kMinParallelUploads; choice <= kMaxParallelUploads; ++choice) {
      auto item = std::make_unique<DuiLib::CListLabelElementUI>();
      item->SetText(std::to_wstring(choice));
      item->SetTag(static_cast<UINT_PTR>(choice));
      // The item is released only once Add has taken it; a refused item is deleted when the
      // unique_ptr goes out of scope.
      if (maxUploads_->Add(item.get())) (void)item.release();
    }
    // The limit the uploads run with, whatever the file holds.
    maxUploads_->SelectItem(max_parallel_uploads(config) - kMinParallelUploads, false, false);
  }
  if (autoUpload_)
    autoUpload_->SetCheck(config && config->GetBool("upload", "resumeUploadAfterLaunch", false),
                          false);

  userId_ = passport_info_record().userId;
  if (uid_) {
    // Disabled when no user is signed in; OnClick also checks userId_ before copying.
    if (userId_.empty()) {
      uid_->SetText(L"尚未登录");
      uid_->SetEnabled(false);
    } else {
      uid_->SetText(base::UTF8ToWide(userId_));
      uid_->SetToolTip(L"点击复制UID到剪贴板");
    }
  }
  if (version_) {
    const ZLFixedInfo& fixed = fixed_info_record();
    version_->SetText(fixed.windowName + L" v" + fixed.versionW);
  }
  // Apply starts disabled and is enabled by the first edited control in Notify; OK saves only
  // while Apply is enabled.
  if (apply_) apply_->SetEnabled(false);
  if (browser_) {
    browser_->setDelegate(this);
    browser_->navigateUrl(base::UTF8ToWide(LicenseUrl()).c_str(), "");
  }
  if (wnd_) wnd_->CenterWindow();
  return true;
}

void PageSysSetting::Notify(DuiLib::TNotifyUI& msg) {
  if (!msg.pSender || !tab_) return;
  const std::wstring name = msg.pSender->GetName();
  if (msg.sType == DuiLib::DUI_MSGTYPE_CLICK) {
    OnClick(name);
  } else if (msg.sType == DuiLib::DUI_MSGTYPE_SELECTCHANGED) {
    // The last argument is the marker's y. Each section's button lies 40 pixels below the previous
    // one, from 62 for General to 182 for About.
    if (name == L"op_general_setting") {
      ShowSection(kGeneral, true, false, 62);
    } else if (name == L"op_upload_setting") {
      ShowSection(kUpload, true, false, 102);
    } else if (name == L"op_license") {
      ShowSection(kLicense, false, true, 142);
    } else if (name == L"op_about") {
      ShowSection(kAbout, false, false, 182);
    } else if (name == L"cb_auto_launch" || name == L"cb_auto_upload" || name == L"op_minimize" ||
               name == L"op_exit") {
      if (apply_) apply_->SetEnabled(true);
    }
  } else if (msg.sType == DuiLib::DUI_MSGTYPE_ITEMSELECT && name == L"cb_upload_maxnum") {
    // Apply is enabled only when the two item indexes the notification carries differ, so
    // reselecting the current limit leaves it off.
    if (apply_ && msg.wParam != static_cast<WPARAM>(msg.lParam)) apply_->SetEnabled(true);
  }
}

void PageSysSetting::OnClick(const std::wstring& name) {
  if (name == L"btn_ok") {
    // Every change since the last apply is kept, whichever section shows;
    // settings that could not be kept leave the dialog open to retry.
    if (apply_ && apply_->IsEnabled() && !Save()) return;
    Finish(kOkResult);
  } else if (name == L"btn_apply") {
    // Apply is turned off only after a successful save, so a failed save leaves it on for a retry.
    if (Save() && apply_) apply_->SetEnabled(false);
  } else if (name == L"btn_cancel" || name == L"closebtn") {
    Finish(kCancelResult);
  } else if (name == L"btn_check_update") {
    Finish(kSettingCheckUpdate);
  } else if (name == L"btn_reset") {
    Reset();
  } else if (name == L"btn_uid" && !userId_.empty()) {
    copy_to_clipboard(userId_.c_str());
  }
}

void PageSysSetting::ShowSection(int index, bool buttons, bool browser, int markerY) {
  // tab_ is not checked here: Notify, the only caller, has already returned when it is missing.
  tab_->SelectItem(index);
  if (buttons_) buttons_->SetVisible(buttons);
  if (browser_) {
    // The control stays hidden outside the licence section, so it never lies
    // over the others' controls.
    if (browser) {
      // The tab grows into the hidden buttons' place first.
      if (pm_) pm_->UpdateLayout();
      FitBrowser();
    }
    browser_->SetVisible(browser);
    browser_->showBrowser(browser);
  }
  if (marker_) marker_->SetFixedXY(SIZE{1, markerY});
}

void PageSysSetting::Reset() {
  // Resets only the section on show; the licence and about sections have nothing to reset.
  if (tab_->GetCurSel() == kGeneral) {
    if (autoLaunch_) autoLaunch_->SetCheck(false);
    if (minimize_) minimize_->Selected(true);
  } else if (tab_->GetCurSel() == kUpload) {
    // Selects the item for kDefaultParallelUploads by the same limit-minus-minimum position used
    // in OnInit.
    if (maxUploads_) maxUploads_->SelectItem(kDefaultParallelUploads - kMinParallelUploads);
    if (autoUpload_) autoUpload_->SetCheck(false);
  }
}

bool PageSysSetting::Save() {
  ZLPersistConfig* config = Config();
  const bool autoRun = autoLaunch_ && autoLaunch_->GetCheck();
  // Without a config there is nothing to write, so only the autostart entry follows the check box.
  if (!config) return SetAutostart(autoRun);
  // What the settings held: in force again when the choices cannot be kept.
  const bool oldAutoRun = config->GetBool("sys", "autoRun", false);
  const bool oldMinOnClose = config->GetBool("sys", "minOnClose", true);
  const bool oldResume = config->GetBool("upload", "resumeUploadAfterLaunch", false);
  const int64_t oldLimit = config->GetInt64("upload", "maxParallelTask", 0);
  // Two defaults give one answer only when a number is stored.
  const bool hadLimit = config->GetInt64("upload", "maxParallelTask", -1) == oldLimit;

  config->SetBool("sys", "autoRun", autoRun);
  config->SetBool("sys", "minOnClose", minimize_ && minimize_->IsSelected());
  config->SetBool("upload", "resumeUploadAfterLaunch", autoUpload_ && autoUpload_->GetCheck());
  const int selected = maxUploads_ ? maxUploads_->GetCurSel() : -1;
  // Guarded by selected >= 0, which is -1 when maxUploads_ is missing, so a null combo is never
  // read.
  DuiLib::CControlUI* item = selected >= 0 ? maxUploads_->GetItemAt(selected) : nullptr;
  // With no item selected the stored limit stays.
  const int64_t limit = item ? static_cast<int64_t>(item->GetTag()) : oldLimit;
  if (item) config->SetInt64("upload", "maxParallelTask", limit);

  if (!config->Save()) {
    // Read right after the failed Save, before the rollback writes or the message box.
    const int error = os::LastWriteError();
    // Only the in-memory values are put back. The autostart entry is untouched because this branch
    // returns before SetAutostart.
    config->SetBool("sys", "autoRun", oldAutoRun);
    config->SetBool("sys", "minOnClose", oldMinOnClose);
    config->SetBool("upload", "resumeUploadAfterLaunch", oldResume);
    // An unset limit runs as the default.
    config->SetInt64("upload", "maxParallelTask", hadLimit ? oldLimit : kDefaultParallelUploads);
    // The box runs the loop: nothing of the page is touched after it.
    if (op_)
      op_->ShowMessageBox(wnd_ ? wnd_->GetHWND() : nullptr, SaveFailureMessage(L"设置", error), L"",
                          MsgBoxButtons{kMsgBoxOk}, false, nullptr, nullptr);
    return false;
  }
  // Sent only after the file is written, and only for a new value. An unset limit reads as 0 in
  // oldLimit, so any nonzero selected limit then counts as changed.
  if (item && limit != oldLimit && op_)
    op_->NotifyPage(L"page_uploading.xml", L"MaxParallelUpload", static_cast<LPARAM>(limit));
  // The entry comes last, so its failure never undoes the settings already written.
  return SetAutostart(autoRun);
}

bool PageSysSetting::SetAutostart(bool on) {
  const int error = set_autorun(on);
  // An entry that stands as chosen (one left in a folder that no longer takes
  // writes) is kept all the same.
  if (error == 0 || autostart::Exists(HostProgramPath()) == on) return true;
  AutostartNotKept(error);
  return false;
}

void PageSysSetting::AutostartNotKept(int error) {
  // The entry as it now stands decides both the stored setting and the check box.
  const bool kept = autostart::Exists(HostProgramPath());
  if (ZLPersistConfig* config = Config();
      config && kept != config->GetBool("sys", "autoRun", false)) {
    config->SetBool("sys", "autoRun", kept);
    // The setting only mirrors the entry, which the next opening reads again.
    config->Save();
  }
  if (autoLaunch_) autoLaunch_->SetCheck(kept, false);
  // What shows is what is kept.
  if (apply_) apply_->SetEnabled(false);
  // The box runs the loop: nothing of the page is touched after it.
  if (op_)
    op_->ShowMessageBox(wnd_ ? wnd_->GetHWND() : nullptr,
                        SaveFailureMessage(L"开机自动启动设置", error), L"",
                        MsgBoxButtons{kMsgBoxOk}, false, nullptr, nullptr);
}

void PageSysSetting::OnBrowserShow() {
  // The browser shows only with the licence section.
  if (browser_) browser_->showBrowser(tab_ && tab_->GetCurSel() == kLicense);
}

// The browser reports a new placement, and the overlay is refitted to the tab.
void PageSysSetting::OnBrowserPlaced() { FitBrowser(); }

void PageSysSetting::FitBrowser() {
  if (!browser_ || !tab_) return;
  const RECT at = tab_->GetPos();
  // An empty or inverted rectangle means the tab has no layout yet; the browser then keeps its old
  // placement.
  if (at.right <= at.left || at.bottom <= at.top) return;
  // Inset by 2 pixels on every side: a tab at (10,20)-(410,320) gives a 396 by 296 browser at
  // (12,22).
  browser_->SetFixedWHXY(at.right - at.left - 2 * kBrowserInset,
                         at.bottom - at.top - 2 * kBrowserInset, at.left + kBrowserInset,
                         at.top + kBrowserInset);
}

bool PageSysSetting::OnBeforeNavigate(std::string url) {
  if (!base::StartsWith(url, "http", base::CompareCase::INSENSITIVE_ASCII)) return false;
  open_url(url);
  return true;
}

// JSON from the page is ignored.
void PageSysSetting::OnReturnJson(std::string) {}

void PageSysSetting::Finish(int result) {
  // Guards against a second close. With no window nothing closes, and finished_ stays false.
  if (finished_ || !wnd_) return;
  finished_ = true;
  wnd_->Close(static_cast<UINT>(result));
}
