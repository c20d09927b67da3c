/*
 * Shows the signed-in user's uploaded videos one page at a time. LoadPage asks the web folder for
 * one page under the status filter picked in the combo. OnVideoList then replaces the list rows,
 * keeping the checks of file ids still shown and enabling edit only on the user's own videos.
 * Paging, jump, select-all and delete controls go through OnControlNotify, and row buttons through
 * OnRowNotify. Deletions remove rows at once and reload the page when the server answers. Every
 * asynchronous reply holds a weak pointer, so replies arriving after the page is gone are dropped.
 */
#include "ZLUpload/Page/PageUploaded.h"

#include <cstdlib>

#include <json/value.h>

#include "ZLMain/IMainLogin.h"
#include "ZLMain/IMainOperation.h"
#include "ZLMain/MainEventCenter.h"
#include "ZLUpload/Model/WebFolderManager.h"
#include "ZLUpload/Page/ListItemUploaded.h"
#include "ZLUpload/Page/MainSite.h"
#include "ZLUpload/Page/PageComplain.h"
#include "ZLUpload/Page/PageNotLogin.h"
#include "ZLUpload/Page/PageVideoInfoEdit.h"
#include "ZLUpload/Page/UploadedVideo.h"
#include "ZLUpload/Page/WebAnswer.h"
#include "ZLUpload/UploadServices.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/Pingback.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"
#include "platform/os/json_util.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/controls/combo.h"
#include "platform/skindo/controls/list.h"
#include "platform/skindo/controls/list_label_element.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/layouts/tab_layout.h"
#include "platform/skindo/window/window_wnd.h"

namespace {

// Tab indexes inside "tab_uploaded": the list, then the not-signed-in page that OnAttach adds.
constexpr int kUploadedListTab = 0;
constexpr int kTabNotLogin = 1;
constexpr int kCategoryAcgn = 4;
// The fileStatus value for which the tvid and complaint status are read.
constexpr int kRejected = 3;
constexpr wchar_t kUploadedPage[] = L"page_uploaded.xml";
constexpr wchar_t kUploadedRowSkin[] = L"list_item_uploaded.xml";

// Combo entries in display order. Index 0 sends no key; the others send "status" with their value
// as the filter.
constexpr PageUploaded::VideoStatusFilter kFilters[] = {
    {L"全部视频", nullptr, 0},
    {L"发布中", "status", 1},
    {L"已发布", "status", 2},
    {L"发布失败", "status", 7},
};

IWebFolderManager* UploadedWebFolder() { return upload_services().webFolder; }

// The row page pointer is kept in the control's tag.
IListItemUploaded* UploadedRowOf(DuiLib::CControlUI* control) {
  return control ? reinterpret_cast<IListItemUploaded*>(control->GetTag()) : nullptr;
}

// The answer's text parsed as a JSON object; false otherwise.
int IntOr(const Json::Value& item, const char* key, int fallback) {
  // Falls back when os::JsonInt yields no value for the member.
  return os::JsonInt(os::JsonMember(item, key)).value_or(fallback);
}

std::wstring WideString(const Json::Value& item, const char* key) {
  return base::UTF8ToWide(os::JsonString(item, key));
}

// "tags" of a category-4 video: the last piece that names a category.
int AcgnTagOf(const std::wstring& tags, IWebFolderManager* web) {
  // Splits on ';' and ' ', and a later piece naming a category, with an id above 0, overrides an
  // earlier one. Example: for "A;B", "A" is read from 0 to 1; then from start 2 no separator is
  // left, so end is clipped to 3 and "B" is read; start 4 ends the loop. Empty pieces are skipped,
  // and 0 is returned when nothing matches or web is null.
  int found = 0;
  size_t start = 0;
  while (web && start <= tags.size()) {
    const size_t end = std::min(tags.find_first_of(L"; ", start), tags.size());
    if (end > start) {
      const int id = web->FindCategoryByName(tags.substr(start, end - start));
      if (id > 0) found = id;
    }
    start = end + 1;
  }
  return found;
}

UploadedVideo ReadVideo(const Json::Value& item, IWebFolderManager* web) {
  UploadedVideo video;
  video.fileId = base::UTF8ToWide(item["fileId"].asString());
  const std::string type = os::JsonString(item, "fileType");
  // strtol yields 0 for a non-numeric type.
  video.info.type = static_cast<int>(std::strtol(type.c_str(), nullptr, 10));
  video.info.behaviour = IntOr(item, "behaviourType", 0);
  video.info.title = WideString(item, "fileName");
  video.info.desc = WideString(item, "description");
  std::wstring tags = WideString(item, "tags");
  // A category-4 video keeps only the tag id; other videos keep their tags with ';' turned into
  // spaces.
  if (video.info.type == kCategoryAcgn) {
    video.info.acgnTag = AcgnTagOf(tags, web);
  } else {
    for (wchar_t& c : tags)
      if (c == L';') c = L' ';
    video.info.tags = tags;
  }
  video.duration = IntOr(item, "duration", 0);
  video.info.policy = IntOr(item, "privatePolicy", 0);
  video.pageUrl = os::JsonString(item, "pageUrl");
  video.fileStatus = IntOr(item, "fileStatus", 0);
  // The tvid is only read for this status, so Complain sends an empty one for any other.
  if (video.fileStatus == kRejected) {
    video.tvid = os::JsonString(item, "tvid");
    // No complaint yet while the key is missing.
    video.complainStatus = IntOr(item, "complainStatus", video.complainStatus);
  }
  video.checkReason = WideString(item, "checkReason");
  video.vvNum = os::JsonInt64(os::JsonMember(item, "vvNum")).value_or(0);
  return video;
}

}  // namespace

PageUploaded::PageUploaded() = default;

PageUploaded::~PageUploaded() = default;

bool PageUploaded::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
                          DuiLib::CControlUI* root) {
  pm_ = pm;
  wnd_ = wnd;
  root_ = root;
  op_ = GetSharedObject<IMainOperation>("MainOperation");
  // Without pm or root the page still initialises, with all controls left null.
  if (!pm || !root) return true;
  auto find = [&](const wchar_t* name) { return pm->FindSubControlByName(root, name); };
  tab_ = dynamic_cast<DuiLib::CTabLayoutUI*>(find(L"tab_uploaded"));
  list_ = dynamic_cast<DuiLib::CListUI*>(find(L"list_uploaded"));
  editPage_ = find(L"edit_page");
  labelTotalPage_ = find(L"label_totalpage");
  comboStatus_ = dynamic_cast<DuiLib::CComboUI*>(find(L"combo_video_status"));
  btnClearAll_ = find(L"btn_clear_all");
  btnDeleteMulti_ = find(L"btn_delete_multi");
  checkSelectAll_ = dynamic_cast<DuiLib::CCheckBoxUI*>(find(L"check_select_all"));

  if (comboStatus_) {
    for (const VideoStatusFilter& filter : kFilters) {
      auto* item = new DuiLib::CListLabelElementUI;
      item->SetText(filter.text);
      // Each combo item's tag points at its kFilters entry; the array is static, so the pointer
      // outlives the combo.
      item->SetTag(reinterpret_cast<UINT_PTR>(&filter));
      comboStatus_->Add(item);
    }
    comboStatus_->SelectItem(0, false, false);
    comboStatus_->Subscribe(DuiLib::DUI_MSGTYPE_ITEMSELECT,
                            DuiLib::MakeDelegate(this, &PageUploaded::OnControlNotify));
  }
  const auto handler = DuiLib::MakeDelegate(this, &PageUploaded::OnControlNotify);
  for (const wchar_t* name : {L"btn_first", L"btn_prev", L"btn_next", L"btn_tail", L"btn_jump",
                              L"btn_to_web_uploaded", L"btn_clear_all", L"btn_delete_multi"})
    if (DuiLib::CControlUI* control = find(name))
      control->Subscribe(DuiLib::DUI_MSGTYPE_CLICK, handler);
  if (editPage_) editPage_->Subscribe(DuiLib::DUI_MSGTYPE_RETURN, handler);
  if (checkSelectAll_) checkSelectAll_->Subscribe(DuiLib::DUI_MSGTYPE_SELECTCHANGED, handler);

  if (auto* events = GetSharedObject<IMainEventCenter>("MainEventCenter")) {
    events->Subscribe("Login", base::Callback<void(int)>([weak = weakFactory_.GetWeakPtr()](int v) {
                        if (PageUploaded* self = weak.get()) self->OnLogin(v);
                      }));
  }
  UpdateDeleteControls();
  return true;
}

void PageUploaded::OnAttach(IMainOperation* op) {
  if (!op) return;
  op->AddSubPage(L"ZLMain", L"page_notlogin.xml", new PageNotLogin(false), kUploadedPage, {});
  // Starts on the not-signed-in tab until the first "Login" event.
  if (tab_) tab_->SelectItem(kTabNotLogin);
}

DuiLib::CContainerUI* PageUploaded::GetTabContainer() { return tab_; }

void PageUploaded::Notify(DuiLib::TNotifyUI& msg) {
  // A finished upload reloads page 1 under the selected filter.
  if (msg.sType == L"UploadComplete") LoadPage(1, SelectedFilter());
}

// ---------------------------------------------------------------------------
// The list.

void PageUploaded::LoadPage(int page, const VideoStatusFilter* filter) {
  // While a request is in flight, only the latest page and filter asked for are kept; earlier ones
  // are overwritten.
  if (busy_) {
    pendingPage_ = page;
    pendingFilter_ = filter;
    return;
  }
  IWebFolderManager* web = UploadedWebFolder();
  if (!web) return;
  // busy_ stays true until OnVideoList runs.
  busy_ = true;
  web->RequestVideoList(
      kPageSize, page, filter ? filter->key : nullptr, filter ? filter->value : 0,
      WebRequestCallback([weak = weakFactory_.GetWeakPtr(), page](nvane::Task* t) {
        if (PageUploaded* self = weak.get()) self->OnVideoList(page, t);
      }));
}

void PageUploaded::OnVideoList(int page, nvane::Task* task) {
  // Cleared first so the queued request below is sent rather than queued again; this reply still
  // fills the list afterwards.
  busy_ = false;
  if (pendingPage_ != -1) {
    const int next = pendingPage_;
    pendingPage_ = -1;
    LoadPage(next, pendingFilter_);
  }
  Json::Value answer;
  // A reply that fails to parse or is not accepted leaves the current rows and paging as they
  // were.
  if (!AnswerObject(task, &answer) || os::JsonString(answer, "code") != kAnswerAccepted) return;
  auto* reader = dynamic_cast<nvane::ResponseAsString*>(task->GetReader());
  VLOG(6) << reader->GetString();
  const int count = std::max(0, IntOr(answer, "count", 0));
  VLOG(5) << "total video count: " << count;
  // Rounds up: with a page size of 20, 45 videos give 2 + 1 = 3 pages, and 40 give exactly 2.
  totalPages_ = count / kPageSize + (count % kPageSize != 0);
  // No videos gives page 0 of 0.
  currentPage_ = totalPages_ == 0 ? 0 : page;

  // File ids of checked rows, taken before the rows are removed so the same videos come back
  // checked.
  std::vector<std::wstring> checked;
  for (IListItemUploaded* row : Rows()) {
    auto* box = dynamic_cast<DuiLib::CCheckBoxUI*>(row->FindControl(L"element_check"));
    if (box && box->GetCheck()) checked.push_back(row->GetVideo()->fileId);
  }
  if (op_ && list_) op_->RemoveListItemPages(this, list_);
  SetPagingTexts();

  IWebFolderManager* web = UploadedWebFolder();
  auto* passport = GetSharedObject<ZLPassportInfo>("ZLPassportInfo");
  const Json::Value& data = os::JsonMember(answer, "data");
  if (data.isArray()) {
    for (const Json::Value& item : data) {
      // Items that are not objects or lack a string fileId are skipped.
      if (!item.isObject() || !item["fileId"].isString()) continue;
      const UploadedVideo video = ReadVideo(item, web);
      const bool wasChecked =
          std::find(checked.begin(), checked.end(), video.fileId) != checked.end();
      // Edit is enabled only when the item's uid equals the signed-in user's id; without a
      // passport record no row is editable.
      const bool editable = passport && os::JsonString(item, "uid") == passport->userId;
      AddRow(video, wasChecked, editable, os::JsonString(item, "img"));
    }
  }
  UpdateDeleteControls();
}

void PageUploaded::AddRow(const UploadedVideo& video, bool checked, bool editable,
                          const std::string& img) {
  if (!op_ || !list_) return;
  auto* row = new ListItemUploaded(video);
  // On failure the page manager has not taken the row, so it is deleted here.
  if (!op_->AddListItemPage(L"ZLUpload", kUploadedRowSkin, row, kUploadedPage, list_)) {
    delete row;
    return;
  }
  const auto handler = DuiLib::MakeDelegate(this, &PageUploaded::OnRowNotify);
  row->Subscribe(L"btn_edit", DuiLib::DUI_MSGTYPE_CLICK, handler);
  row->Subscribe(L"btn_complain", DuiLib::DUI_MSGTYPE_CLICK, handler);
  row->Subscribe(L"btn_del", DuiLib::DUI_MSGTYPE_CLICK, handler);
  row->Subscribe(L"element_check", DuiLib::DUI_MSGTYPE_SELECTCHANGED, handler);
  if (checked) row->SetChecked(true);
  row->SetEditEnabled(editable);
  IWebFolderManager* web = UploadedWebFolder();
  if (img.empty() || !web) return;
  // A non-empty return is a cover already on disk; otherwise OnCoverReady sets it once the
  // download ends.
  const std::wstring local =
      web->GetCover(img, video.fileId,
                    CoverCallback([weak = weakFactory_.GetWeakPtr()](const std::wstring& id,
                                                                     const std::wstring& path) {
                      if (PageUploaded* self = weak.get()) self->OnCoverReady(id, path);
                    }));
  if (!local.empty()) row->SetCover(local);
}

void PageUploaded::SetPagingTexts() {
  if (editPage_) editPage_->SetText(std::to_wstring(currentPage_));
  if (labelTotalPage_) labelTotalPage_->SetText(L"共 " + std::to_wstring(totalPages_) + L" 页");
}

void PageUploaded::ReloadCurrentPage() { LoadPage(currentPage_, SelectedFilter()); }

void PageUploaded::OnCoverReady(const std::wstring& fileId, const std::wstring& path) {
  const auto rows = Rows();
  // Searched from the end, so the last row with that file id gets the cover.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if ((*it)->GetVideo()->fileId == fileId) {
      (*it)->SetCover(path);
      return;
    }
  }
}

void PageUploaded::UpdateDeleteControls() {
  const auto rows = Rows();
  size_t checked = 0;
  for (IListItemUploaded* row : rows) {
    auto* box = dynamic_cast<DuiLib::CCheckBoxUI*>(row->FindControl(L"element_check"));
    if (box && box->GetCheck()) ++checked;
  }
  if (btnDeleteMulti_) btnDeleteMulti_->SetVisible(checked > 0);
  if (btnClearAll_) btnClearAll_->SetEnabled(!rows.empty());
  if (checkSelectAll_) {
    // Select-all is checked only when every row is checked and there is at least one row.
    checkSelectAll_->SetCheck(!rows.empty() && checked == rows.size(), false);
    checkSelectAll_->SetEnabled(!rows.empty());
  }
}

void PageUploaded::OnLogin(int) {
  auto* login = GetSharedObject<IMainLogin>("MainLogin");
  const bool signedIn = login && login->GetPassport() && login->GetPassport()->isLogin;
  // Rows are dropped on both sign-in and sign-out, so no list of the previous user stays shown.
  if (op_ && list_) op_->RemoveListItemPages(this, list_);
  if (!signedIn) {
    if (tab_) tab_->SelectItem(kTabNotLogin);
    UpdateDeleteControls();
    return;
  }
  if (tab_) tab_->SelectItem(kUploadedListTab);
  // Paging shows page 1 of 1 until the reply gives the real totals.
  totalPages_ = 1;
  currentPage_ = 1;
  SetPagingTexts();
  UpdateDeleteControls();
  LoadPage(1, SelectedFilter());
}

std::vector<IListItemUploaded*> PageUploaded::Rows() const {
  std::vector<IListItemUploaded*> rows;
  if (!list_) return rows;
  for (int i = 0; i < list_->GetCount(); ++i) {
    auto* page = reinterpret_cast<IPageLogic*>(list_->GetItemAt(i)->GetTag());
    if (auto* row = dynamic_cast<IListItemUploaded*>(page)) rows.push_back(row);
  }
  return rows;
}

IListItemUploaded* PageUploaded::FindRow(const std::wstring& fileId) const {
  for (IListItemUploaded* row : Rows())
    if (row->GetVideo()->fileId == fileId) return row;
  return nullptr;
}

const PageUploaded::VideoStatusFilter* PageUploaded::SelectedFilter() const {
  const int index = comboStatus_ ? comboStatus_->GetCurSel() : 0;
  // An index of -1 or out of range falls back to the first, unfiltered entry.
  return index >= 0 && index < static_cast<int>(std::size(kFilters)) ? &kFilters[index]
                                                                     : &kFilters[0];
}

// ---------------------------------------------------------------------------
// Handlers.

bool PageUploaded::OnControlNotify(void* param) {
  auto* msg = static_cast<DuiLib::TNotifyUI*>(param);
  if (!msg || !msg->pSender) return true;
  const std::wstring name = msg->pSender->GetName();
  const std::wstring& type = msg->sType;
  if (type == DuiLib::DUI_MSGTYPE_ITEMSELECT && msg->pSender == comboStatus_) {
    const int index = static_cast<int>(msg->wParam);
    // A new filter always restarts at page 1.
    if (index >= 0 && index < static_cast<int>(std::size(kFilters))) LoadPage(1, &kFilters[index]);
  } else if (type == DuiLib::DUI_MSGTYPE_RETURN && msg->pSender == editPage_) {
    Jump();
  } else if (type == DuiLib::DUI_MSGTYPE_SELECTCHANGED && msg->pSender == checkSelectAll_) {
    // Notifications with lParam 0 are ignored; otherwise every row takes the box's state.
    if (msg->lParam == 0) return true;
    const bool all = checkSelectAll_->GetCheck();
    for (IListItemUploaded* row : Rows()) row->SetChecked(all);
    UpdateDeleteControls();
  } else if (type == DuiLib::DUI_MSGTYPE_CLICK) {
    if (name == L"btn_first") {
      LoadPage(1, SelectedFilter());
    } else if (name == L"btn_prev") {
      if (currentPage_ > 1) LoadPage(currentPage_ - 1, SelectedFilter());
    } else if (name == L"btn_next") {
      if (currentPage_ < totalPages_) LoadPage(currentPage_ + 1, SelectedFilter());
    } else if (name == L"btn_tail") {
      // With zero pages this asks for page 0.
      LoadPage(totalPages_, SelectedFilter());
    } else if (name == L"btn_jump") {
      Jump();
    } else if (name == L"btn_to_web_uploaded") {
      open_url_with_authcookie(MainSitePage("/u/video"));
    } else if (name == L"btn_clear_all") {
      DeleteRows(false);
    } else if (name == L"btn_delete_multi") {
      DeleteRows(true);
    }
  }
  return true;
}

void PageUploaded::Jump() {
  const std::wstring text = editPage_ ? editPage_->GetText() : std::wstring();
  long long n = std::wcstoll(text.c_str(), nullptr, 10);
  // wcstoll gives 0 for empty or non-numeric text, which then becomes page 1.
  if (n == 0) n = 1;
  // Compared unsigned: a negative number is past the end too.
  if (static_cast<unsigned long long>(n) > static_cast<unsigned long long>(totalPages_))
    n = totalPages_;
  // Example: "-3" with 5 pages reads as a huge unsigned value and becomes 5, "8" becomes 5, and
  // with 0 pages any positive number becomes 0.
  LoadPage(static_cast<int>(n), SelectedFilter());
}

bool PageUploaded::OnRowNotify(void* param) {
  auto* msg = static_cast<DuiLib::TNotifyUI*>(param);
  if (!msg || !msg->pSender) return true;
  const std::wstring name = msg->pSender->GetName();
  if (msg->sType == DuiLib::DUI_MSGTYPE_SELECTCHANGED) {
    // Only check-box changes with a non-zero lParam update the delete controls.
    if (msg->lParam != 0 && name == L"element_check") UpdateDeleteControls();
    return true;
  }
  IListItemUploaded* row = UploadedRowOf(msg->pSender);
  if (!row || msg->sType != DuiLib::DUI_MSGTYPE_CLICK) return true;
  if (name == L"btn_edit") {
    Edit(row);
  } else if (name == L"btn_complain") {
    Complain(row);
  } else if (name == L"btn_del") {
    DeleteOne(row);
  }
  return true;
}

void PageUploaded::Edit(IListItemUploaded* row) {
  IWebFolderManager* web = UploadedWebFolder();
  // The form needs the categories loaded; without them nothing opens.
  if (!op_ || !web || !web->HasCategories()) return;
  // A copy: a reload while the form is open may delete the row.
  UploadVideoInfo info = row->GetVideo()->info;
  const std::wstring fileId = row->GetVideo()->fileId;
  base::WeakPtr<PageUploaded> weak = weakFactory_.GetWeakPtr();
  const int result = op_->ShowModal(L"ZLUpload", L"wnd_upload_info_edit.xml",
                                    new PageVideoInfoEdit(&info, false, fileId));
  // Result 1 reloads the current page; the weak check covers the page being destroyed while the
  // modal form ran.
  if (result == 1 && weak.get()) LoadPage(currentPage_, SelectedFilter());
}

void PageUploaded::Complain(IListItemUploaded* row) {
  if (!op_) return;
  // Copied before the dialog: a reload meanwhile may delete the row.
  const std::wstring fileId = row->GetVideo()->fileId;
  const std::string tvid = row->GetVideo()->tvid;
  // Remembered so that the reply can find the row again by file id after any reload.
  pendingComplaintId_ = fileId;
  std::wstring reason;
  if (op_->ShowModal(L"ZLUpload", L"wnd_upload_complain.xml", new PageComplain(&reason)) != 1)
    return;
  IWebFolderManager* web = UploadedWebFolder();
  if (!web) return;
  web->Complain(base::WideToUTF8(fileId), tvid, base::WideToUTF8(reason),
                WebRequestCallback([weak = weakFactory_.GetWeakPtr()](nvane::Task* t) {
                  if (PageUploaded* self = weak.get()) self->OnComplainReply(t);
                }));
}

void PageUploaded::OnComplainReply(nvane::Task* task) {
  Json::Value answer;
  // Shown when the reply did not parse into an object.
  std::wstring text = L"申诉请求超时";
  if (AnswerObject(task, &answer)) {
    if (os::JsonString(answer, "code") == kAnswerAccepted) {
      // When accepted, the row still showing that file id, if any, is marked, the remembered id is
      // cleared, and no message is shown.
      if (pendingComplaintId_.empty()) return;
      if (IListItemUploaded* row = FindRow(pendingComplaintId_)) row->SetComplainAccepted();
      pendingComplaintId_.clear();
      return;
    }
    // For any other code, the server's "msg" follows the failure prefix.
    text = base::UTF8ToWide(os::JsonString(answer, "msg"));
  }
  if (op_)
    op_->ShowMessageBox(wnd_ ? wnd_->GetHWND() : nullptr, L"申诉失败: " + text, L"",
                        MsgBoxButtons{kMsgBoxOk}, false, nullptr, nullptr);
}

bool PageUploaded::ConfirmDelete() {
  // A Yes/No box; false when op_ is null or the answer is not yes.
  return op_ && op_->ShowMessageBox(wnd_ ? wnd_->GetHWND() : nullptr,
                                    L"删除后会同步删除服务器上的文件，确定要删除吗？", L"提示",
                                    MsgBoxButtons{kMsgBoxYesNo}, true, nullptr, nullptr) == kYes;
}

void PageUploaded::DeleteOne(IListItemUploaded* row) {
  // Taken before the box: a reload meanwhile may replace the rows.
  const std::wstring fileId = row->GetVideo()->fileId;
  if (!ConfirmDelete()) return;
  // Found again by file id, since the row passed in may be gone.
  if (IListItemUploaded* current = FindRow(fileId)) {
    op_->RemoveListItemPage(current);
    UpdateDeleteControls();
  }
  // The server delete is sent even when the row vanished meanwhile.
  SendDelete({base::WideToUTF8(fileId)});
}

void PageUploaded::DeleteRows(bool checkedOnly) {
  // With checkedOnly false, every row on the current page is deleted.
  if (Rows().empty() || !ConfirmDelete()) return;
  // The rows as they are after the box.
  std::vector<std::string> fileIds;
  for (IListItemUploaded* row : Rows()) {
    auto* box = dynamic_cast<DuiLib::CCheckBoxUI*>(row->FindControl(L"element_check"));
    if (checkedOnly && !(box && box->GetCheck())) continue;
    fileIds.push_back(base::WideToUTF8(row->GetVideo()->fileId));
    op_->RemoveListItemPage(row);
  }
  if (!fileIds.empty()) SendDelete(fileIds);
  UpdateDeleteControls();
}

void PageUploaded::SendDelete(const std::vector<std::string>& fileIds) {
  IWebFolderManager* web = UploadedWebFolder();
  if (!web) return;
  // The reply reloads the current page whatever its outcome, so the list shows what the server
  // kept.
  web->DeleteVideos(fileIds, WebRequestCallback([weak = weakFactory_.GetWeakPtr()](nvane::Task*) {
                      if (PageUploaded* self = weak.get()) self->ReloadCurrentPage();
                    }));
}
