/*
 * Turns the uploading page's reports for one queued job into the row's texts, colours, progress
 * bar and start/pause toggle. The single "msg" label is written by the state text, the remaining
 * time, error and retry calls, so whichever ran last shows, and ShowStateText lets the page bring
 * the state text back. SetState remembers status and phase so that identical repeats are skipped
 * and GetStatus can answer. OnInit must run first to cache the controls and tag both boxes and
 * both buttons with the row.
 */
#include "ZLUpload/Page/ListItemUploading.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>

#include "ZLUtils/ComDef.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/controls/label.h"
#include "platform/skindo/controls/progress.h"
#include "platform/skindo/core/paint_manager.h"

namespace {

constexpr uint32_t kUploadingOrange = 0xFFFF9500;
constexpr uint32_t kUploadingGreen = 0xFF23D41E;
constexpr uint32_t kGrey = 0xFF999999;
constexpr uint32_t kUploadingRed = 0xFFF34E4E;

constexpr wchar_t kForeActive[] = L"file='CommonCtrl/progress_fore.png' corner='3,3,3,3'";
constexpr wchar_t kForePaused[] = L"file='CommonCtrl/progress_fore2.png' corner='3,3,3,3'";

// Phase 1, 7 or any unlisted phase gives an empty text, which still replaces the message while
// status is 1.
const wchar_t* PhaseText(int phase) {
  switch (phase) {
    case 0:
      return L"等待";
    case 2:
      return L"校验中";
    case 3:
      return L"申请上传";
    case 4:
      return L"上传中";
    case 5:
      return L"上传完毕";
    case 6:
      return L"完整性检查";
    case 8:
      return L"上传信息";
    case 9:
      return L"等待重试";
    default:
      return L"";
  }
}

// The "msg" text and colour of a status and phase; false for a status the
// row leaves alone.
bool StateMessage(int status, int phase, const wchar_t** text, uint32_t* colour) {
  switch (status) {
    case 0:
      *text = L"等待";
      *colour = kUploadingOrange;
      return true;
    case 1:
      *text = PhaseText(phase);
      *colour = kUploadingGreen;
      return true;
    case 2:
      *text = L"已暂停";
      *colour = kGrey;
      return true;
    case 3:
      *text = L"完成";
      *colour = kUploadingRed;
      return true;
    case 4:
      *text = L"上传失败";
      *colour = kUploadingRed;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ListItemUploading::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                               DuiLib::CWindowWnd* wnd, DuiLib::CControlUI* root) {
  pm_ = pm;
  wnd_ = wnd;
  root_ = root;
  title_ = dynamic_cast<DuiLib::CLabelUI*>(FindControl(L"title"));
  totalSize_ = dynamic_cast<DuiLib::CLabelUI*>(FindControl(L"total_size"));
  msg_ = dynamic_cast<DuiLib::CLabelUI*>(FindControl(L"msg"));
  progress_ = dynamic_cast<DuiLib::CProgressUI*>(FindControl(L"progress"));
  checkElement_ = dynamic_cast<DuiLib::CCheckBoxUI*>(FindControl(L"check_element"));
  checkToggle_ = dynamic_cast<DuiLib::CCheckBoxUI*>(FindControl(L"check_toggle"));
  btnEdit_ = FindControl(L"btn_edit");
  btnDel_ = FindControl(L"btn_del");
  const auto self = reinterpret_cast<UINT_PTR>(static_cast<IListItemUploading*>(this));
  for (DuiLib::CControlUI* control :
       {static_cast<DuiLib::CControlUI*>(checkElement_),
        static_cast<DuiLib::CControlUI*>(checkToggle_), btnEdit_, btnDel_})
    if (control) control->SetTag(self);
  return true;
}

DuiLib::CControlUI* ListItemUploading::FindControl(const std::wstring& name) {
  return pm_ && root_ ? pm_->FindSubControlByName(root_, name.c_str()) : nullptr;
}

void ListItemUploading::Subscribe(const wchar_t* controlName, const wchar_t* event,
                                  const Orvo::CDelegateBase& delegate) {
  if (DuiLib::CControlUI* control = FindControl(controlName)) control->Subscribe(event, delegate);
}

void ListItemUploading::SetChecked(bool checked) {
  if (checkElement_) checkElement_->SetCheck(checked, false);
}

void ListItemUploading::SetEditEnabled(bool enabled) {
  if (btnEdit_) btnEdit_->SetEnabled(enabled);
}

void ListItemUploading::SetMessage(const std::wstring& text, uint32_t colour) {
  if (!msg_) return;
  msg_->SetText(text);
  msg_->SetTextColor(colour);
}

void ListItemUploading::SetState(int status, int phase) {
  // Only an unchanged pair is skipped, so (1,2) followed by (1,4) rewrites the message; since
  // status_ starts at -1, the first call with a real status always passes.
  if (status == status_ && phase == phase_) return;
  status_ = status;
  phase_ = phase;
  // The text is shown before the controls change; a status outside 0 to 4 is stored but alters
  // neither the message nor the controls.
  ShowStateText();
  switch (status) {
    case 0:
      if (checkToggle_) checkToggle_->SetCheck(true, false);
      break;
    case 1:
      // The bar's fore image tells running from paused; other statuses keep whichever image was
      // set last.
      if (progress_) progress_->SetForeImage(kForeActive);
      if (checkToggle_) checkToggle_->SetCheck(true, false);
      break;
    case 2:
      if (progress_) progress_->SetForeImage(kForePaused);
      if (checkToggle_) checkToggle_->SetCheck(false, false);
      break;
    case 3:
      // Completion also disables the toggle, and no case in this switch enables it again; every
      // toggle change here, as in SetChecked, is made without the box's event.
      if (checkToggle_) {
        checkToggle_->SetCheck(false, false);
        checkToggle_->SetEnabled(false);
      }
      break;
    case 4:
      if (checkToggle_) checkToggle_->SetCheck(false, false);
      break;
    default:
      break;
  }
}

void ListItemUploading::ShowStateText() {
  const wchar_t* text = nullptr;
  uint32_t colour = 0;
  // Does nothing before the first SetState or for a status outside 0 to 4, leaving whatever msg_
  // already holds.
  if (StateMessage(status_, phase_, &text, &colour)) SetMessage(text, colour);
}

void ListItemUploading::SetRemainingTime(int64_t seconds) {
  // Zero or negative seconds show as zero; the value is passed in milliseconds, so 90 seconds goes
  // in as 90000.
  const uint64_t ms = seconds > 0 ? static_cast<uint64_t>(seconds) * 1000 : 0;
  SetMessage(L"剩余时间：" + get_duration_str(ms), kUploadingGreen);
}

void ListItemUploading::SetTitle(const std::wstring& title) {
  if (title_) title_->SetText(title);
}

void ListItemUploading::SetProgress(uint64_t, double percent) {
  if (!progress_) return;
  // NaN and values past the bar's range never reach the int conversion.
  const double clamped = std::isfinite(percent) ? std::clamp(percent, 0.0, 100.0) : 0.0;
  progress_->SetValue(static_cast<int>(clamped));
}

void ListItemUploading::SetSizeText(const std::wstring& text) {
  if (totalSize_) totalSize_->SetText(text);
}

void ListItemUploading::SetErrorText(const std::wstring& text, bool red) {
  // An empty text leaves the current message; without red the previous colour stays, such as the
  // green of a running state.
  if (text.empty() || !msg_) return;
  msg_->SetText(L"发生错误：" + text);
  if (red) msg_->SetTextColor(kUploadingRed);
}

void ListItemUploading::SetRetryCountdown(int seconds) {
  // A count below one leaves the message as it is.
  if (seconds < 1) return;
  SetMessage(L"等待 " + std::to_wstring(seconds) + L" 秒后重试...", kUploadingRed);
}

// Read back from the label, so a row without a title control reports an empty title.
std::wstring ListItemUploading::GetTitle() { return title_ ? title_->GetText() : std::wstring(); }

bool ListItemUploading::IsChecked() { return checkElement_ && checkElement_->GetCheck(); }
