// The page manager of the main plug-in (IMainOperation): builds and mounts
// pages, keeps the tree of open pages and closes and deletes each tree when
// the window that carries it goes away.
//
// Close order: when a window is destroyed, every page of its tree gets
// OnClose, children before their parent, and is then deleted. A tree whose
// pages may still have code on the stack below a running modal loop (the
// main window or a modeless page going away while a modal runs, an outer
// modal going away under an inner one) is closed at once but deleted only
// when those loops have returned.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZLMain/IMainOperation.h"
#include "platform/fundo/weak_ptr.h"

class WrapMainWnd;

class MainOperation : public IMainOperation {
 public:
  MainOperation();
  // Closes and frees the pages still open (CloseAllPages).
  ~MainOperation() override;

  // Closes and frees every open page with its window, newest first (the
  // plug-ins the main page holds go with it); windows are not followed
  // afterwards. Shut-down calls it while the other services still exist.
  void CloseAllPages();

  bool CreateMainWindow(const std::wstring& plugin, const std::wstring& pageName,
                        IPageLogic* page) override;
  bool AddTabPage(const std::wstring& plugin, const std::wstring& pageName, IPageLogic* page,
                  const TabInfo& tab) override;
  bool AddSubPage(const std::wstring& plugin, const std::wstring& pageName, IPageLogic* page,
                  const std::wstring& parentName, const TabInfo& tab) override;
  bool AddListItemPage(const std::wstring& plugin, const std::wstring& pageName, IPageLogic* row,
                       const std::wstring& parentName, DuiLib::CListUI* list) override;
  int ShowModal(const std::wstring& plugin, const std::wstring& pageName,
                IPageLogic* page) override;
  bool ShowModeless(const std::wstring& plugin, const std::wstring& pageName,
                    IPageLogic* page) override;
  bool ShowFocusPage(const std::wstring& plugin, const std::wstring& pageName,
                     IPageLogic* page) override;
  bool QueryClose() override;
  void OnPageDestroyed(IPageLogic* page) override;
  void RemoveListItemPages(IPageLogic* owner, DuiLib::CListUI* list) override;
  bool RemoveListItemPage(IPageLogic* row) override;
  int ShowMessageBox(HWND owner, const std::wstring& content, const std::wstring& title,
                     const MsgBoxButtons& buttons, bool withIcon, const char* remindKey,
                     const char* answerKey) override;
  int ShowTimeoutDialog(int seconds) override;
  bool OpenFileDialog(std::list<std::wstring>& paths, const std::wstring& filter,
                      bool multiSelect) override;
  void NotifyPage(const std::wstring& pageName, const std::wstring& type, LPARAM param) override;
  IPageLogic* FindPageByControl(IPageLogic* page, DuiLib::CControlUI* control) override;
  IPageLogic* GetPage(const std::wstring& pageName) override;
  std::wstring GetParentPageName(const std::wstring& pageName) override;
  bool HasModalPage() override;
  int EnterNestedLoop() override;
  void LeaveNestedLoop(int frame) override;

 private:
  struct PageEntry;
  struct DeferredTree;

  // ShowModal over a page this call may take: on success the page moves
  // out of `page`, else it stays there.
  int RunModal(const std::wstring& plugin, const std::wstring& pageName,
               std::unique_ptr<IPageLogic>& page);

  // A modeless or focus page in a window of its own, owned by the main window.
  bool ShowOwnedPage(const std::wstring& plugin, const std::wstring& pageName, IPageLogic* page,
                     PageType kind, std::vector<PageEntry*>& pages);
  PageEntry* Lookup(IPageLogic* page) const;
  PageEntry* Lookup(const std::wstring& name) const;
  void Register(PageEntry* entry);
  // Forgets the names and pages of a whole tree; a name goes only while the
  // name map still points at that record.
  void Unregister(PageEntry* entry);
  bool TreeCanClose(PageEntry* entry);
  void CloseTree(PageEntry* entry);
  // Deletes the windows of a tree, then its pages, children first.
  void DeleteTree(std::unique_ptr<PageEntry> entry);
  std::unique_ptr<PageEntry> TakeRoot(PageEntry* entry);
  // Unregisters and deletes (now or once it is safe) a closed window's tree.
  void FinishWindowTree(PageEntry* entry);
  void DeleteDeferred(int fromFrame);
  void DeleteDeferredWhenIdle();
  void PostDeleteWhenIdle();
  void DestroyWindowsOwnedByMain();
  WrapMainWnd* MainWindow() const;
  WrapMainWnd* TopWindow() const;

  // The main window's record first, then the open modal pages, newest last.
  std::vector<PageEntry*> modalStack_;
  std::vector<PageEntry*> modalessPages_;
  std::vector<PageEntry*> focusPages_;
  std::map<std::wstring, PageEntry*> names_;
  std::map<IPageLogic*, PageEntry*> pages_;
  // Records with a window of their own (kinds 0, 4, 5, 6); the others hang
  // below their parent.
  std::vector<std::unique_ptr<PageEntry>> roots_;
  std::vector<DeferredTree> deferred_;
  // Modal loops running now (ShowModal calls on the stack).
  int modalDepth_ = 0;
  bool idleDeletePosted_ = false;
  bool destroying_ = false;
  base::WeakPtrFactory<MainOperation> weakFactory_{this};
};
