/*
 * Drives the template list. OnInit finds the controls and wires the select-all box, batch delete
 * and close buttons. OnAttach adds one row page per history template and routes each row's four
 * buttons to OnRowClick. RefreshSelection recomputes the select-all and batch-delete state after
 * every change. RemoveRow drops a template from the history before removing its row, and Apply and
 * Edit write back through the history. finished_ blocks handling once Finish has closed the
 * window.
 */
#include "ZLUpload/Page/PageTemplateManager.h"

#include <algorithm>
#include <memory>

#include "ZLMain/IMainOperation.h"
#include "ZLMain/Page/PageHelpers.h"
#include "ZLUpload/Model/UploadUIHistory.h"
#include "ZLUpload/Page/ListItemTemplate.h"
#include "ZLUpload/Page/PageTemplateEdit.h"
#include "ZLUpload/UploadServices.h"
#include "ZLUtils/SaveFailure.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/os/atomic_file.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/controls/list.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_wnd.h"

namespace {

// Page name passed to AddListItemPage as the parent of every row.
constexpr wchar_t kTemplatePage[] = L"wnd_template_manager.xml";

IUploadUIHistory* History() { return upload_services().history; }

// Reads the row page back from the control's tag, where it is kept as a pointer-sized integer.
IListItemTemplate* TemplateRowOf(DuiLib::CControlUI* control) {
  return control ? reinterpret_cast<IListItemTemplate*>(control->GetTag()) : nullptr;
}

// Compares pointers, so only the very object held by the history counts as listed.
bool Listed(IUploadUIHistory* history, const UploadTemplate* tmpl) {
  const std::vector<UploadTemplate*> listed = history->GetTemplates();
  return std::find(listed.begin(), listed.end(), tmpl) != listed.end();
}

}  // namespace

PageTemplateManager::~PageTemplateManager() = default;

bool PageTemplateManager::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                                 DuiLib::CWindowWnd* wnd, DuiLib::CControlUI*) {
  wnd_ = wnd;
  op_ = GetSharedObject<IMainOperation>("MainOperation");
  btnBatchDelete_ = pm->FindControl(std::wstring(L"btn_batch_delete"));
  checkSelectAll_ = FindControlAs<DuiLib::CCheckBoxUI>(pm, L"check_select_all");
  list_ = FindControlAs<DuiLib::CListUI>(pm, L"list");
  if (checkSelectAll_)
    checkSelectAll_->Subscribe(DuiLib::DUI_MSGTYPE_SELECTCHANGED,
                               DuiLib::MakeDelegate(this, &PageTemplateManager::OnSelectAll));
  if (btnBatchDelete_)
    btnBatchDelete_->Subscribe(DuiLib::DUI_MSGTYPE_CLICK,
                               DuiLib::MakeDelegate(this, &PageTemplateManager::OnBatchDelete));
  // Both close controls end the dialog with 0, meaning nothing was applied.
  for (const wchar_t* name : {L"closebtn", L"btn_close"})
    if (DuiLib::CControlUI* control = pm->FindControl(std::wstring(name)))
      control->Subscribe(DuiLib::DUI_MSGTYPE_CLICK,
                         DuiLib::MakeDelegate(std::function<bool(void*)>([this](void*) {
                           Finish(0);
                           return true;
                         })));
  if (wnd) wnd->CenterWindow();
  return true;
}

void PageTemplateManager::OnAttach(IMainOperation*) {
  IUploadUIHistory* history = History();
  if (!history || !op_ || !list_) return;
  for (UploadTemplate* tmpl : history->GetTemplates()) {
    auto row = std::make_unique<ListItemTemplate>(tmpl);
    // On failure the unique_ptr still owns the row and frees it at the end of the iteration.
    if (!op_->AddListItemPage(L"ZLUpload", L"list_item_template.xml", row.get(), kTemplatePage,
                              list_))
      continue;
    IListItemTemplate* added = row.release();  // the page manager owns it now
    for (const wchar_t* name : {L"check_element", L"btn_edit", L"btn_apply", L"btn_del"})
      added->Subscribe(name, DuiLib::DUI_MSGTYPE_CLICK,
                       DuiLib::MakeDelegate(this, &PageTemplateManager::OnRowClick));
  }
}

std::vector<IListItemTemplate*> PageTemplateManager::Rows() const {
  std::vector<IListItemTemplate*> rows;
  if (!list_) return rows;
  for (int i = 0; i < list_->GetCount(); ++i) {
    // Each list item's tag holds its page; items whose page is not a template row are skipped.
    auto* page = reinterpret_cast<IPageLogic*>(list_->GetItemAt(i)->GetTag());
    if (auto* row = dynamic_cast<IListItemTemplate*>(page)) rows.push_back(row);
  }
  return rows;
}

void PageTemplateManager::RefreshSelection(IListItemTemplate* clicked, bool clickedState) {
  const std::vector<IListItemTemplate*> rows = Rows();
  // With no rows left, both controls are disabled and select-all is cleared.
  if (rows.empty()) {
    if (checkSelectAll_) {
      checkSelectAll_->SetCheck(false, false);
      checkSelectAll_->SetEnabled(false);
    }
    if (btnBatchDelete_) btnBatchDelete_->SetEnabled(false);
    return;
  }
  bool all = true;
  bool some = false;
  for (IListItemTemplate* row : rows) {
    // Example: row A is checked and row B is not, and the click is on B with clickedState true;
    // then all and some both end true, so select-all is checked and batch delete enabled.
    const bool checked = row == clicked ? clickedState : row->IsChecked();
    all = all && checked;
    some = some || checked;
  }
  if (checkSelectAll_) {
    checkSelectAll_->SetEnabled(true);
    checkSelectAll_->SetCheck(all, false);
  }
  if (btnBatchDelete_) btnBatchDelete_->SetEnabled(some);
}

bool PageTemplateManager::OnRowClick(void* param) {
  auto* msg = static_cast<DuiLib::TNotifyUI*>(param);
  IListItemTemplate* row = msg ? TemplateRowOf(msg->pSender) : nullptr;
  if (!row || finished_) return true;
  const std::wstring name = msg->pSender->GetName();
  if (name == L"check_element") {
    // Runs before the box changes.
    RefreshSelection(row, !row->IsChecked());
  } else if (name == L"btn_del") {
    int error = 0;
    const bool removed = RemoveRow(row, &error);
    // Refreshed whether or not the delete worked, since a successful one leaves one row fewer.
    RefreshSelection(nullptr, false);
    if (!removed) TellNotDeleted(1, error);
  } else if (name == L"btn_apply") {
    Apply(row);
  } else if (name == L"btn_edit") {
    Edit(row);
  }
  return true;
}

bool PageTemplateManager::OnSelectAll(void* param) {
  auto* msg = static_cast<DuiLib::TNotifyUI*>(param);
  // Notifications with lParam 0 are ignored; otherwise every row takes the box's new state.
  if (!msg || msg->lParam == 0 || !checkSelectAll_) return true;
  const bool checked = checkSelectAll_->GetCheck();
  for (IListItemTemplate* row : Rows()) row->SetChecked(checked);
  RefreshSelection(nullptr, false);
  return true;
}

bool PageTemplateManager::OnBatchDelete(void*) {
  std::vector<IListItemTemplate*> checked;
  for (IListItemTemplate* row : Rows())
    if (row->IsChecked()) checked.push_back(row);
  int error = 0;
  std::size_t kept = 0;
  // Walks the checked rows from the last. Example: with four checked rows A B C D, D is removed
  // and C fails; it then sits one step past rbegin, so kept = 4 - 1 = 3, the count of A, B and C.
  for (auto it = checked.rbegin(); it != checked.rend(); ++it) {
    if (RemoveRow(*it, &error)) continue;
    // The disk will not take the next one either: the rest stay listed.
    kept = static_cast<std::size_t>(checked.rend() - it);
    break;
  }
  RefreshSelection(nullptr, false);
  if (kept > 0) TellNotDeleted(kept, error);
  return true;
}

bool PageTemplateManager::RemoveRow(IListItemTemplate* row, int* error) {
  UploadTemplate* tmpl = row->GetTemplate();
  // The history leaves its removed template to the caller; the row goes first.
  std::unique_ptr<UploadTemplate> removed;
  // A template the history no longer lists is not freed here; only its row is removed.
  if (IUploadUIHistory* history = History(); history && Listed(history, tmpl)) {
    if (!history->RemoveTemplate(tmpl)) {
      *error = os::LastWriteError();
      return false;
    }
    // Owned from here and freed when the function returns, after RemoveListItemPage has removed
    // the row that still points at it.
    removed.reset(tmpl);
  }
  if (op_) op_->RemoveListItemPage(row);
  return true;
}

void PageTemplateManager::TellNotDeleted(std::size_t count, int error) {
  if (!op_) return;
  // A single template is named without a count.
  const std::wstring what = count > 1 ? std::to_wstring(count) + L"个模板" : L"模板";
  // The box runs the loop: nothing of the page is touched after it.
  op_->ShowMessageBox(wnd_ ? wnd_->GetHWND() : nullptr,
                      what + L"未能删除：" + DescribeWriteError(error), L"",
                      MsgBoxButtons{kMsgBoxOk}, false, nullptr, nullptr);
}

void PageTemplateManager::Apply(IListItemTemplate* row) {
  IUploadUIHistory* history = History();
  if (!history || !info_) return;
  UploadTemplate* tmpl = row->GetTemplate();
  // Copies the template's info into the form's record and marks the template used before the
  // dialog closes with 1.
  history->ApplyTemplate(*info_, tmpl->info);
  history->TouchTemplate(tmpl);
  Finish(1);
}

void PageTemplateManager::Edit(IListItemTemplate* row) {
  IUploadUIHistory* history = History();
  if (!history || !op_) return;
  UploadTemplate* tmpl = row->GetTemplate();
  // The form edits a copy, so a cancel leaves the template as it was.
  UploadTemplate copy = *tmpl;
  base::WeakPtr<PageTemplateManager> weak = weakFactory_.GetWeakPtr();
  if (op_->ShowModal(L"ZLUpload", L"wnd_template_edit.xml", new PageTemplateEdit(&copy)) != 1)
    return;
  // The form ran the loop: the manager and its rows are found again.
  if (!weak.get() || finished_) return;
  const std::vector<IListItemTemplate*> rows = Rows();
  const auto found = std::find_if(
      rows.begin(), rows.end(), [tmpl](IListItemTemplate* r) { return r->GetTemplate() == tmpl; });
  if (found == rows.end()) return;
  *tmpl = copy;
  tmpl->caption = tmpl->info.title;
  history->TouchTemplate(tmpl);
  (*found)->SetCaption(tmpl->caption);
}

// Guards against a second Close, for instance a close click arriving after Apply.
void PageTemplateManager::Finish(int result) {
  if (finished_) return;
  finished_ = true;
  if (wnd_) wnd_->Close(static_cast<UINT>(result));
}
