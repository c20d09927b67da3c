/*
 * Builds one row of the uploaded-videos list from its own copy of an UploadedVideo record. OnInit
 * caches the controls, then decides once, from fileStatus and complainStatus, the state text, its
 * colour and whether the complaint button shows. It also fills the reason and duration lines and
 * makes the cover clickable only for published videos. Later calls touch only the selection box,
 * edit button, complaint text and cover, and nothing recomputes the state from the record.
 */
#include "ZLUpload/Page/ListItemUploaded.h"

#include <unistd.h>

#include <cwchar>

#include "ZLMain/IMainOperation.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/button.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/controls/label.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/win_defs.h"

namespace {

constexpr uint32_t kGreen = 0xFF23D41E;
constexpr uint32_t kOrange = 0xFFFFA729;
constexpr uint32_t kRed = 0xFFF34E4E;
constexpr int kPublished = 2;
constexpr int kRejected = 3;
constexpr int kPrivate = 2;

// Shared by every fileStatus that AuditStateOf does not name, including 7, 11 and 30, which
// IsKnownStatus still counts as known.
constexpr ListItemUploaded::AuditState kUploadFailed{L"上传失败", kRed, false};

struct ReasonCode {
  const wchar_t* code;
  const wchar_t* text;
};

constexpr ReasonCode kReasonCodes[] = {
    {L"0x0250003", L"输入格式不支持"},
    {L"0x0250004", L"输入文件损坏"},
    {L"0x0250005", L"输入文件无视频"},
    {L"0x0250006", L"无法获取视频长度"},
};

// Decides only whether ReasonText invents a reason from the status: an empty reason with a listed
// status stays empty, while an unlisted one, say 5, gives the status-code text followed by "5".
bool IsKnownStatus(int fileStatus) {
  switch (fileStatus) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 13:
    case 20:
    case 30:
    case 31:
      return true;
    default:
      return false;
  }
}

}  // namespace

ListItemUploaded::AuditState ListItemUploaded::AuditStateOf(int fileStatus, int complainStatus) {
  switch (fileStatus) {
    case 1:
      return {L"发布中", kOrange, false};
    case kPublished:
      return {L"发布成功", kGreen, false};
    // For a rejected video the complaint status picks the text; complaint status 1 reads as
    // published, and only a value outside 0 to 2 leaves the complaint button shown.
    case kRejected:
      switch (complainStatus) {
        case 0:
          return {L"申诉已受理", kOrange, false};
        case 1:
          return {L"发布成功", kGreen, false};
        case 2:
          return {L"申诉未通过", kRed, false};
        default:
          return {L"审核未通过", kRed, true};
      }
    case 4:
      return {L"视频不存在", kRed, false};
    case 8:
      return {L"审核中", kOrange, false};
    case 9:
    case 10:
      return {L"转码中", kOrange, false};
    case 13:
      return {L"版权下线", kRed, false};
    case 20:
      return {L"视频下线", kRed, false};
    case 31:
      return {L"违规已删除", kRed, false};
    default:
      return kUploadFailed;
  }
}

std::wstring ListItemUploaded::ReasonText(const std::wstring& checkReason, int fileStatus) {
  // A non-empty checkReason always wins over the status code; listed error codes then become their
  // text, and any other reason is shown verbatim after the prefix.
  std::wstring reason = checkReason;
  if (reason.empty() && !IsKnownStatus(fileStatus))
    reason = L"视频状态码：" + std::to_wstring(fileStatus);
  if (reason.empty()) return {};
  for (const ReasonCode& known : kReasonCodes)
    if (reason == known.code) return std::wstring(L"原因：") + known.text;
  return L"原因：" + reason;
}

std::wstring ListItemUploaded::DurationText(int seconds) {
  // The cast lets the fields print with %u, and hours are not capped: 3725 seconds gives 01:02:05,
  // 360000 gives 100:00:00.
  const unsigned value = static_cast<unsigned>(seconds);
  wchar_t text[64];
  std::swprintf(text, sizeof text / sizeof text[0], L"时长: %02u:%02u:%02u", value / 3600,
                value % 3600 / 60, value % 60);
  return text;
}

bool ListItemUploaded::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                              DuiLib::CWindowWnd* wnd, DuiLib::CControlUI* root) {
  pm_ = pm;
  wnd_ = wnd;
  root_ = root;
  op_ = GetSharedObject<IMainOperation>("MainOperation");
  check_ = dynamic_cast<DuiLib::CCheckBoxUI*>(FindControl(L"element_check"));
  title_ = dynamic_cast<DuiLib::CLabelUI*>(FindControl(L"title"));
  duration_ = dynamic_cast<DuiLib::CLabelUI*>(FindControl(L"duration"));
  auditResult_ = dynamic_cast<DuiLib::CLabelUI*>(FindControl(L"audit_result"));
  msg_ = dynamic_cast<DuiLib::CLabelUI*>(FindControl(L"msg"));
  cover_ = dynamic_cast<DuiLib::CButtonUI*>(FindControl(L"cover_image"));
  btnEdit_ = FindControl(L"btn_edit");
  btnComplain_ = FindControl(L"btn_complain");
  btnDel_ = FindControl(L"btn_del");

  // Only a published video's cover gets the hand cursor and the click handler that opens its
  // pageUrl; in every other state the cover stays inert.
  if (video_.fileStatus == kPublished && cover_) {
    cover_->SetCursor(IDC_HAND);
    cover_->Subscribe(DuiLib::DUI_MSGTYPE_CLICK,
                      DuiLib::MakeDelegate(this, &ListItemUploaded::OnCoverClick));
  }
  if (DuiLib::CControlUI* privateFlag = FindControl(L"private_flag"))
    privateFlag->SetVisible(video_.info.policy == kPrivate);
  if (title_) title_->SetText(video_.info.title);
  if (duration_) duration_->SetText(DurationText(video_.duration));

  // As in the other rows, the tag is the interface address (here IListItemUploaded), and the
  // selection box gets no tag.
  const auto self = reinterpret_cast<UINT_PTR>(static_cast<IListItemUploaded*>(this));
  for (DuiLib::CControlUI* control : {btnEdit_, btnComplain_, btnDel_})
    if (control) control->SetTag(self);
  // This only ever shows the edit button, so for other states its visibility is whatever the
  // layout gives.
  if (btnEdit_ && video_.fileStatus == kPublished) btnEdit_->SetVisible(true);

  const AuditState state = AuditStateOf(video_.fileStatus, video_.complainStatus);
  if (auditResult_) {
    auditResult_->SetText(state.text);
    auditResult_->SetTextColor(state.colour);
  }
  if (btnComplain_) btnComplain_->SetVisible(state.complain);
  if (msg_) msg_->SetText(ReasonText(video_.checkReason, video_.fileStatus));
  return true;
}

DuiLib::CControlUI* ListItemUploaded::FindControl(const std::wstring& name) {
  return pm_ && root_ ? pm_->FindSubControlByName(root_, name.c_str()) : nullptr;
}

void ListItemUploaded::Subscribe(const wchar_t* controlName, const wchar_t* event,
                                 const Orvo::CDelegateBase& delegate) {
  if (DuiLib::CControlUI* control = FindControl(controlName)) control->Subscribe(event, delegate);
}

void ListItemUploaded::SetChecked(bool checked) {
  if (check_) check_->SetCheck(checked, false);
}

void ListItemUploaded::SetEditEnabled(bool enabled) {
  if (btnEdit_) btnEdit_->SetEnabled(enabled);
}

void ListItemUploaded::SetComplainAccepted() {
  // Only the text changes: the colour chosen in OnInit stays, and video_.complainStatus is not
  // updated.
  if (btnComplain_) btnComplain_->SetVisible(false);
  if (auditResult_) auditResult_->SetText(L"申诉已受理");
}

void ListItemUploaded::SetCover(const std::wstring& path) {
  // An empty path, or one access() cannot find after conversion to UTF-8, leaves both the image
  // and the record untouched; otherwise the record's cover is updated even when the row has no
  // cover control.
  if (path.empty() || ::access(base::WideToUTF8(path).c_str(), F_OK) != 0) return;
  if (cover_) cover_->SetNormalImage(L"file='" + path + L"'");
  video_.info.cover = path;
}

bool ListItemUploaded::OnCoverClick(void*) {
  if (!video_.pageUrl.empty()) open_url(video_.pageUrl);
  return true;
}
