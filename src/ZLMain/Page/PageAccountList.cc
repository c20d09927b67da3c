/*
 * Fills the pop-up with one row per remembered account, handles the user's choice and removes
 * accounts on request. OnInit moves the window to the given position and adds the rows. Notify
 * either passes the chosen row's name to onSelect_ and closes the window, or hands the row of a
 * clicked "btn_del" to Delete. Delete erases the name from the list it shares with the login page
 * before asking onChanged_ whether to drop the row. The closing_ flag makes sure Close is
 * requested once, whether by a choice or by Escape.
 */
#include "ZLMain/Page/PageAccountList.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "ZLUtils/CommonUI/CommonCreator.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/list.h"
#include "platform/skindo/core/dialog_builder.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_wnd.h"

namespace {

constexpr wchar_t kRowSkin[] = L"list_item_account.xml";
// The close result for a chosen row, which tells it apart from IDCANCEL on Escape.
constexpr int kResultChosen = 1;

}  // namespace

PageAccountList::PageAccountList(int x, int y, std::weak_ptr<std::list<RememberedAccount>> accounts,
                                 SelectCallback onSelect, ChangedCallback onChanged)
    : x_(x),
      y_(y),
      accounts_(std::move(accounts)),
      onSelect_(std::move(onSelect)),
      onChanged_(std::move(onChanged)) {}

PageAccountList::~PageAccountList() = default;

bool PageAccountList::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                             DuiLib::CWindowWnd* wnd, DuiLib::CControlUI*) {
  pm_ = pm;
  wnd_ = wnd;
  // Null when the skin has no list control named "list"; AddRow and Delete then do nothing.
  list_ = dynamic_cast<DuiLib::CListUI*>(pm->FindControl(std::wstring(L"list")));
  ::SetWindowPos(wnd->GetHWND(), nullptr, x_, y_, 0, 0,
                 SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
  // Counts every account, including those with empty names, so each row's tag is the account's
  // position in the full list. With accounts "a", "", "b" the rows are tagged 0 and 2.
  int index = 0;
  if (const auto accounts = accounts_.lock()) {
    for (const RememberedAccount& account : *accounts) {
      if (!account.name.empty()) AddRow(index, account.name);
      ++index;
    }
  }
  return true;
}

void PageAccountList::AddRow(int index, const std::string& name) {
  // Without a list, no row is built.
  if (!list_) return;
  DuiLib::CDialogBuilder builder;
  DuiLib::CControlUI* row =
      builder.Create(kRowSkin, nullptr, get_default_control_creator(), pm_, nullptr, L"ZLMain");
  if (!row) return;
  row->SetTag(static_cast<UINT_PTR>(index));
  // The list did not take the row, so nothing else owns it and it is deleted here.
  if (!list_->Add(row)) {
    delete row;
    return;
  }
  // The row shows the UTF-8 account name converted to wide text in its "name" label.
  if (DuiLib::CControlUI* label = pm_->FindSubControlByName(row, L"name"))
    label->SetText(base::UTF8ToWide(name));
}

void PageAccountList::Notify(DuiLib::TNotifyUI& msg) {
  // Once a close has been requested, later notifications are ignored, so a second selection cannot
  // call onSelect_ or Close again.
  if (!msg.pSender || closing_) return;
  if (msg.sType == DuiLib::DUI_MSGTYPE_ITEMSELECT && msg.pSender == list_) {
    // The chosen name is read back from the row's label, not from its tag.
    DuiLib::CControlUI* row = list_->GetItemAt(list_->GetCurSel());
    DuiLib::CControlUI* label = row ? pm_->FindSubControlByName(row, L"name") : nullptr;
    if (!label) return;
    const std::wstring name = label->GetText();
    if (onSelect_) onSelect_(name.c_str());
    // Set before Close, so a notification that arrives while the window closes is not handled
    // again.
    closing_ = true;
    wnd_->Close(kResultChosen);
  } else if (msg.sType == DuiLib::DUI_MSGTYPE_CLICK && msg.pSender->GetName() == L"btn_del") {
    // The button's parent is taken to be the row; Delete then needs the "name" label under it.
    Delete(msg.pSender->GetParent());
  }
}

void PageAccountList::OnKeyEvent(WPARAM key) {
  if (key != VK_ESCAPE || closing_ || !wnd_) return;
  closing_ = true;
  wnd_->Close(IDCANCEL);
}

// Finds the first account whose name equals the label text converted to UTF-8. With duplicate
// names, only that first entry is erased.
void PageAccountList::Delete(DuiLib::CControlUI* row) {
  if (!row || !list_) return;
  DuiLib::CControlUI* label = pm_->FindSubControlByName(row, L"name");
  if (!label) return;
  const auto accounts = accounts_.lock();
  // If the login page's list is already gone, nothing is deleted and the row stays.
  if (!accounts) return;
  const std::string name = base::WideToUTF8(label->GetText());
  const auto found = std::find_if(accounts->begin(), accounts->end(),
                                  [&](const RememberedAccount& a) { return a.name == name; });
  if (found == accounts->end()) return;
  accounts->erase(found);
  // The row stays on screen when onChanged_ answers false. Without a callback the row is removed
  // at once.
  if (onChanged_ && !onChanged_()) return;
  list_->Remove(row);
}
