// The page manager every plug-in uses (registered as "MainOperation"): it
// shows pages of every kind, keeps the tree of open pages, and offers message
// boxes, the count-down dialog, the file dialog and page notifications.
//
// Ownership: a page belongs to the manager from the moment an add or show
// call succeeds; a page whose call fails stays with its caller.
#pragma once

#include <list>
#include <string>

#include "ZLMain/IPageLogic.h"

namespace DuiLib {
class CListUI;
}

// Button sets of the message box (see PageMsgBox); a null caption keeps the
// default of the set.
struct MsgBoxButtons {
  int type = 0;
  const wchar_t* button1 = nullptr;
  const wchar_t* button2 = nullptr;
};

// MsgBoxButtons::type: one "OK" button, or "Yes" and "No".
inline constexpr int kMsgBoxOk = 0;
inline constexpr int kMsgBoxYesNo = 4;
// The answer of the "Yes" button (ShowMessageBox) and of the count-down
// dialog's first button (ShowTimeoutDialog).
inline constexpr int kYes = 6;

// The close value of the tray menu's exit command: the main window's close
// rule never turns it into hiding.
inline constexpr UINT kCloseFromTrayExit = 40003;

class IMainOperation {
 public:
  virtual ~IMainOperation() = default;

  // The main window (kind 0); called once.
  virtual bool CreateMainWindow(const std::wstring& plugin, const std::wstring& pageName,
                                IPageLogic* page) = 0;
  // A main tab (kind 1) in the main page's tab container.
  virtual bool AddTabPage(const std::wstring& plugin, const std::wstring& pageName,
                          IPageLogic* page, const TabInfo& tab) = 0;
  // A sub tab (kind 2) in the tab container of the page named parentName.
  virtual bool AddSubPage(const std::wstring& plugin, const std::wstring& pageName,
                          IPageLogic* page, const std::wstring& parentName, const TabInfo& tab) = 0;
  // One row (kind 3) of list, owned by the page named parentName.
  virtual bool AddListItemPage(const std::wstring& plugin, const std::wstring& pageName,
                               IPageLogic* row, const std::wstring& parentName,
                               DuiLib::CListUI* list) = 0;
  // Runs a modal page (kind 4) over the top of the modal stack; returns the
  // value its window was closed with once the page has been deleted, -1 when
  // no window could be made.
  virtual int ShowModal(const std::wstring& plugin, const std::wstring& pageName,
                        IPageLogic* page) = 0;
  virtual bool ShowModeless(const std::wstring& plugin, const std::wstring& pageName,
                            IPageLogic* page) = 0;
  // A pop-up (kind 6) that closes when it loses activation.
  virtual bool ShowFocusPage(const std::wstring& plugin, const std::wstring& pageName,
                             IPageLogic* page) = 0;
  // True when every modeless page and the top of the modal stack agree.
  virtual bool QueryClose() = 0;
  // From a page window after its final message.
  virtual void OnPageDestroyed(IPageLogic* page) = 0;
  // Empties list and deletes every row page of owner.
  virtual void RemoveListItemPages(IPageLogic* owner, DuiLib::CListUI* list) = 0;
  virtual bool RemoveListItemPage(IPageLogic* row) = 0;
  // The tag of the clicked button, 8 for the close button, -1 without window.
  // remindKey and answerKey name "MsgBox" settings (null: none).
  virtual int ShowMessageBox(HWND owner, const std::wstring& content, const std::wstring& title,
                             const MsgBoxButtons& buttons, bool withIcon, const char* remindKey,
                             const char* answerKey) = 0;
  // 6 when the first button is clicked or the count-down ends, 7 otherwise.
  virtual int ShowTimeoutDialog(int seconds) = 0;
  // The open-file dialog; filter is "name|patterns|name|patterns".
  virtual bool OpenFileDialog(std::list<std::wstring>& paths, const std::wstring& filter,
                              bool multiSelect) = 0;
  // Calls Notify of the open page of that name at once (lParam = param).
  virtual void NotifyPage(const std::wstring& pageName, const std::wstring& type, LPARAM param) = 0;
  // The page of page's tree that owns control (rows excepted).
  virtual IPageLogic* FindPageByControl(IPageLogic* page, DuiLib::CControlUI* control) = 0;
  virtual IPageLogic* GetPage(const std::wstring& pageName) = 0;
  virtual std::wstring GetParentPageName(const std::wstring& pageName) = 0;
  virtual bool HasModalPage() = 0;
  // A nested loop that runs page code without a modal page (a wait for
  // another thread) counts as a modal frame: a page closed meanwhile is
  // deleted only after the loop has ended. Enter gives the frame that Leave
  // takes; ScopedNestedLoop pairs them.
  virtual int EnterNestedLoop() = 0;
  virtual void LeaveNestedLoop(int frame) = 0;
};

// Marks the nested loop run during its lifetime (see EnterNestedLoop); does
// nothing without a page manager.
class ScopedNestedLoop {
 public:
  explicit ScopedNestedLoop(IMainOperation* op) : op_(op), frame_(op ? op->EnterNestedLoop() : 0) {}
  ~ScopedNestedLoop() {
    if (op_) op_->LeaveNestedLoop(frame_);
  }
  ScopedNestedLoop(const ScopedNestedLoop&) = delete;
  ScopedNestedLoop& operator=(const ScopedNestedLoop&) = delete;

 private:
  IMainOperation* const op_;
  const int frame_;
};
