// The remembered-accounts pop-up ("wnd_account_list.xml" of "ZLMain", rows
// from "list_item_account.xml"): opens under the account box as a focus page;
// choosing a row hands its name to the login page and closes, a row's
// "btn_del" forgets that name and keeps the pop-up open; Escape closes it.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>

#include "ZLMain/IPageLogic.h"
#include "ZLMain/Page/RememberedAccounts.h"

namespace DuiLib {
class CListUI;
}

class PageAccountList : public IPageLogic {
 public:
  using SelectCallback = std::function<void(const wchar_t* name)>;
  // Answers whether the change was kept; when not, the list holds what is
  // kept and the row stays.
  using ChangedCallback = std::function<bool()>;

  // `accounts` is the login page's list, shared so that a deletion shows
  // there at once; held weakly, as the login page may go first.
  PageAccountList(int x, int y, std::weak_ptr<std::list<RememberedAccount>> accounts,
                  SelectCallback onSelect, ChangedCallback onChanged);
  ~PageAccountList() override;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  // Escape closes the pop-up.
  void OnKeyEvent(WPARAM key) override;

 private:
  void AddRow(int index, const std::string& name);
  void Delete(DuiLib::CControlUI* row);

  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  int x_;
  int y_;
  std::weak_ptr<std::list<RememberedAccount>> accounts_;
  SelectCallback onSelect_;
  ChangedCallback onChanged_;
  DuiLib::CListUI* list_ = nullptr;
  bool closing_ = false;
};
