/*
 * Builds, mounts and tracks the pages of the main plug-in and tears each page tree down when the
 * window carrying it goes away. Each page is held in a PageEntry record: records with their own
 * window sit in roots_, tab, sub and row records hang below a parent, and names_ and pages_ map
 * names and page objects to records. The main window and modal pages form modalStack_, modeless
 * and focus pages have their own lists, and window destruction comes back through OnPageDestroyed.
 * That call closes the tree at once, then FinishWindowTree frees it either immediately or, while
 * later modal loops still run, through deferred_, which loop exits or an idle task drain.
 */
#include "ZLMain/MainOperation.h"

#include <algorithm>
#include <utility>

#include "ZLMain/Page/PageMsgBox.h"
#include "ZLMain/Page/PageTimeoutDialog.h"
#include "ZLMain/WrapMainWnd.h"
#include "ZLMain/WrapPage.h"
#include "ZLUtils/ComDef.h"
#include "platform/fundo/bind.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/skindo/controls/list.h"
#include "platform/skindo/controls/list_container_element.h"
#include "platform/skindo/layouts/window_layout.h"
#include "platform/skindo/window/window_api.h"

namespace {

// Plug-in group and skin files used for the built-in message box and timeout dialog.
constexpr wchar_t kMainGroup[] = L"ZLMain";
constexpr wchar_t kMsgBoxSkin[] = L"wnd_msgbox.xml";
constexpr wchar_t kTimeoutSkin[] = L"wnd_timeout_dlg.xml";

// Removes only the first match; returns false when the item is absent.
template <typename T>
bool EraseOne(std::vector<T*>& list, T* item) {
  const auto found = std::find(list.begin(), list.end(), item);
  if (found == list.end()) return false;
  list.erase(found);
  return true;
}

}  // namespace

// One open page. Owns its page object, its own window if it has one, and its child records.
struct MainOperation::PageEntry {
  PageType kind = kPageMainWindow;
  std::wstring name;
  // The window that carries the page: its own, or its parent's (kinds 2, 3).
  WrapMainWnd* window = nullptr;
  // Set only for kinds with a window of their own; null for sub pages and list rows, which borrow
  // the parent's window.
  std::unique_ptr<WrapMainWnd> ownWindow;
  std::unique_ptr<IPageLogic> page;
  PageEntry* parent = nullptr;
  // The root of the page's own controls (kinds 2 and 3).
  DuiLib::CControlUI* layout = nullptr;
  // Where it is mounted: the tab container (kinds 1, 2) or the list (kind 3).
  DuiLib::CContainerUI* container = nullptr;
  // Only tab pages store the button returned by CreateTabButton.
  DuiLib::CControlUI* tabButton = nullptr;
  // Taken from TabInfo for tab and sub pages; AddTabPage reads it to place new tabs.
  int order = 0;
  std::vector<std::unique_ptr<PageEntry>> children;
  // Kind 4: how many modal loops run while its own runs (1 for the first).
  int modalFrame = 0;
};

// A closed tree waiting until no code of its pages can still be on the stack.
struct MainOperation::DeferredTree {
  // The modal loop whose end releases the tree; 0: the first idle moment
  // outside every modal loop.
  int frame;
  std::unique_ptr<PageEntry> tree;
};

MainOperation::MainOperation() = default;

// Runs the same teardown as an explicit shutdown; a second call finds every list empty.
MainOperation::~MainOperation() { CloseAllPages(); }

void MainOperation::CloseAllPages() {
  // Makes OnPageDestroyed ignore the callbacks that freeing the windows below triggers, so records
  // are not closed twice.
  destroying_ = true;
  // Pages still open are closed and freed with their windows, newest first.
  while (!roots_.empty()) {
    std::unique_ptr<PageEntry> root = std::move(roots_.back());
    roots_.pop_back();
    CloseTree(root.get());
    Unregister(root.get());
    DeleteTree(std::move(root));
  }
  // Deferred trees were already closed when their windows went, so they are only freed here.
  std::vector<DeferredTree> deferred = std::move(deferred_);
  for (auto& item : deferred) DeleteTree(std::move(item.tree));
  modalStack_.clear();
  modalessPages_.clear();
  focusPages_.clear();
}

MainOperation::PageEntry* MainOperation::Lookup(IPageLogic* page) const {
  const auto found = pages_.find(page);
  return found == pages_.end() ? nullptr : found->second;
}

MainOperation::PageEntry* MainOperation::Lookup(const std::wstring& name) const {
  const auto found = names_.find(name);
  return found == names_.end() ? nullptr : found->second;
}

// A repeated name overwrites the earlier mapping, so name lookups then find the newest record.
void MainOperation::Register(PageEntry* entry) {
  names_[entry->name] = entry;
  if (entry->page) pages_[entry->page.get()] = entry;
}

void MainOperation::Unregister(PageEntry* entry) {
  for (auto& child : entry->children) Unregister(child.get());
  const auto name = names_.find(entry->name);
  // Checking the record keeps a newer record that reused this name reachable.
  if (name != names_.end() && name->second == entry) names_.erase(name);
  const auto page = pages_.find(entry->page.get());
  if (page != pages_.end() && page->second == entry) pages_.erase(page);
}

// The front record is the main window when one exists; empty stack gives null.
WrapMainWnd* MainOperation::MainWindow() const {
  return modalStack_.empty() ? nullptr : modalStack_.front()->window;
}

// The newest modal page, or the main window when no modal is open.
WrapMainWnd* MainOperation::TopWindow() const {
  return modalStack_.empty() ? nullptr : modalStack_.back()->window;
}

// Precondition: nothing is on the modal stack yet. On failure the page is not taken and stays the
// caller's.
bool MainOperation::CreateMainWindow(const std::wstring& plugin, const std::wstring& pageName,
                                     IPageLogic* page) {
  if (!modalStack_.empty()) {
    LOG(ERROR) << "the main window exists already; page(" << pageName << "), plugin: " << plugin;
    return false;
  }
  std::unique_ptr<WrapMainWnd> window = create_main_window(this, plugin, pageName, page);
  if (!window) return false;
  auto entry = std::make_unique<PageEntry>();
  entry->kind = kPageMainWindow;
  entry->name = pageName;
  entry->window = window.get();
  entry->ownWindow = std::move(window);
  // From here the record owns the page.
  entry->page.reset(page);
  ::SetForegroundWindow(entry->window->GetHWND());
  entry->window->ShowWindow(true, true);
  PageEntry* raw = entry.get();
  // Registered and stacked before OnAttach, so the page can already be found by name and pointer
  // from inside it.
  Register(raw);
  modalStack_.push_back(raw);
  roots_.push_back(std::move(entry));
  page->OnAttach(this);
  return true;
}

bool MainOperation::AddTabPage(const std::wstring& plugin, const std::wstring& pageName,
                               IPageLogic* page, const TabInfo& tab) {
  // Tabs always hang below the main window record; without it, or without a tab container, the
  // call fails.
  PageEntry* main = modalStack_.empty() ? nullptr : modalStack_.front();
  DuiLib::CContainerUI* container = main ? main->page->GetTabContainer() : nullptr;
  if (!container) {
    LOG(ERROR) << "no mount point for tab page(" << pageName << "), plugin: " << plugin;
    return false;
  }
  std::unique_ptr<WrapMainWnd> window =
      create_page_window(this, plugin, pageName, page, main->window->GetHWND(), kPageTab);
  if (!window) return false;

  // With kTabOrderLast the tab is appended. Otherwise the new tab goes after every existing child
  // with order 0, and each other child's button tag is raised by one. Children with orders {0, 0,
  // 5} give position 2 and bump the third child's tag.
  int position = 0;
  if (tab.order == kTabOrderLast) {
    position = container->GetCount();
  } else {
    for (const auto& child : main->children) {
      if (child->order == 0) {
        ++position;
      } else if (child->tabButton) {
        child->tabButton->SetTag(child->tabButton->GetTag() + 1);
      }
    }
  }

  auto entry = std::make_unique<PageEntry>();
  entry->kind = kPageTab;
  entry->name = pageName;
  entry->window = window.get();
  entry->ownWindow = std::move(window);
  entry->page.reset(page);
  entry->parent = main;
  entry->container = container;
  entry->order = tab.order;
  PageEntry* raw = entry.get();
  // The record is owned by the main record from here, so the main window's tree closes and frees
  // it.
  main->children.push_back(std::move(entry));
  Register(raw);

  auto host = std::make_unique<DuiLib::CWindowLayoutUI>();
  host->SetName(plugin);
  host->Attach(raw->window->GetHWND());
  // The container takes the host only when AddAt succeeds; otherwise the host is freed on return.
  if (container->AddAt(host.get(), position)) (void)host.release();
  raw->tabButton = main->page->CreateTabButton(position, tab);
  page->OnAttach(this);
  return true;
}

bool MainOperation::AddSubPage(const std::wstring& plugin, const std::wstring& pageName,
                               IPageLogic* page, const std::wstring& parentName,
                               const TabInfo& tab) {
  // The parent may be any registered record, found by name.
  PageEntry* parent = Lookup(parentName);
  if (!parent) {
    LOG(ERROR) << "no parent page named as (" << parentName << "), plugin: " << plugin;
    return false;
  }
  DuiLib::CContainerUI* container = parent->page->GetTabContainer();
  if (!container) {
    LOG(ERROR) << "no mount point for sub page(" << pageName << "), plugin: " << plugin;
    return false;
  }
  DuiLib::CPaintManagerUI* pm = parent->window->GetPaintManager();
  // The sub page's controls are built in the parent window's paint manager; it gets no window of
  // its own.
  DuiLib::CControlUI* layout = build_page_controls(plugin, pageName, page, pm);
  if (!layout) {
    LOG(ERROR) << "fail to create sub page(" << pageName << "), plugin: " << plugin;
    return false;
  }
  auto entry = std::make_unique<PageEntry>();
  entry->kind = kPageSub;
  entry->name = pageName;
  entry->window = parent->window;
  entry->page.reset(page);
  entry->parent = parent;
  entry->layout = layout;
  entry->container = container;
  entry->order = tab.order;
  PageEntry* raw = entry.get();
  parent->children.push_back(std::move(entry));
  Register(raw);

  // Sub pages are always appended to the parent's tab container.
  const int position = container->GetCount();
  container->AddAt(layout, position);
  // The tag holds the page pointer so a control can be matched back to it.
  layout->SetTag(reinterpret_cast<UINT_PTR>(page));
  page->OnInit(plugin, pm, parent->window, layout);
  // The returned button is not stored for sub pages.
  parent->page->CreateTabButton(position, tab);
  page->OnAttach(this);
  return true;
}

bool MainOperation::AddListItemPage(const std::wstring& plugin, const std::wstring& pageName,
                                    IPageLogic* row, const std::wstring& parentName,
                                    DuiLib::CListUI* list) {
  if (!list) {
    LOG(ERROR) << "no list for list item(" << pageName << "), plugin: " << plugin;
    return false;
  }
  PageEntry* parent = Lookup(parentName);
  if (!parent) {
    LOG(ERROR) << "no parent page named as (" << parentName << "), plugin: " << plugin;
    return false;
  }
  DuiLib::CPaintManagerUI* pm = parent->window->GetPaintManager();
  DuiLib::CControlUI* layout = build_page_controls(plugin, pageName, row, pm);
  if (!layout) {
    LOG(ERROR) << "fail to create list item(" << pageName << "), plugin: " << plugin;
    return false;
  }
  // The row's layout goes inside a new list element whose height and tag follow the row.
  auto element = std::make_unique<DuiLib::CListContainerElementUI>();
  element->Add(layout);
  element->SetFixedHeight(layout->GetFixedHeight());
  element->SetTag(reinterpret_cast<UINT_PTR>(row));
  // The list takes the element only when Add succeeds.
  if (list->Add(element.get())) (void)element.release();
  // OnInit runs before the row's record exists, so the row cannot yet be looked up by name there;
  // rows never get OnAttach.
  row->OnInit(plugin, pm, parent->window, layout);

  auto entry = std::make_unique<PageEntry>();
  entry->kind = kPageListItem;
  entry->name = pageName;
  entry->window = parent->window;
  entry->page.reset(row);
  entry->parent = parent;
  entry->layout = layout;
  entry->container = list;
  PageEntry* raw = entry.get();
  parent->children.push_back(std::move(entry));
  Register(raw);
  return true;
}

int MainOperation::ShowModal(const std::wstring& plugin, const std::wstring& pageName,
                             IPageLogic* page) {
  // Temporarily wraps the caller's raw pointer so RunModal can take it on success.
  std::unique_ptr<IPageLogic> offered(page);
  const int result = RunModal(plugin, pageName, offered);
  // Refused: the page is still the caller's.
  (void)offered.release();
  return result;
}

int MainOperation::RunModal(const std::wstring& plugin, const std::wstring& pageName,
                            std::unique_ptr<IPageLogic>& page) {
  // The new modal is owned by the current top window, or has no owner when the stack is empty.
  PageEntry* owner = modalStack_.empty() ? nullptr : modalStack_.back();
  std::unique_ptr<WrapMainWnd> window = create_page_window(
      this, plugin, pageName, page.get(), owner ? owner->window->GetHWND() : nullptr, kPageModal);
  // Window creation failed: -1 is returned and the page stays in `page`.
  if (!window) return -1;
  const HWND hwnd = window->GetHWND();
  auto entry = std::make_unique<PageEntry>();
  entry->kind = kPageModal;
  entry->name = pageName;
  entry->window = window.get();
  entry->ownWindow = std::move(window);
  entry->page = std::move(page);
  entry->parent = owner;
  // The new depth serves as this loop's frame number: the first modal loop gets 1.
  const int frame = EnterNestedLoop();
  entry->modalFrame = frame;
  PageEntry* raw = entry.get();
  Register(raw);
  modalStack_.push_back(raw);
  roots_.push_back(std::move(entry));

  raw->page->OnAttach(this);
  // The page may have closed its window already, taking the record along.
  if (::IsWindow(hwnd)) raw->window->CenterWindow();
  // Blocks here until the modal window ends; trees closed meanwhile may wait in deferred_.
  const UINT result = DuiLib::WindowSystem::Get().RunModalLoop(hwnd);
  // Frees trees deferred to this frame or deeper ones, now that their loops have returned.
  LeaveNestedLoop(frame);
  return static_cast<int>(result);
}

// Depth counts modal loops now running; each ShowModal adds one.
int MainOperation::EnterNestedLoop() { return ++modalDepth_; }

void MainOperation::LeaveNestedLoop(int frame) {
  --modalDepth_;
  DeleteDeferred(frame);
}

bool MainOperation::ShowModeless(const std::wstring& plugin, const std::wstring& pageName,
                                 IPageLogic* page) {
  return ShowOwnedPage(plugin, pageName, page, kPageModeless, modalessPages_);
}

bool MainOperation::ShowFocusPage(const std::wstring& plugin, const std::wstring& pageName,
                                  IPageLogic* page) {
  return ShowOwnedPage(plugin, pageName, page, kPageFocus, focusPages_);
}

bool MainOperation::ShowOwnedPage(const std::wstring& plugin, const std::wstring& pageName,
                                  IPageLogic* page, PageType kind, std::vector<PageEntry*>& pages) {
  // Modeless and focus windows are owned by the main window when it exists, else by none. They
  // never join modalStack_.
  WrapMainWnd* main = MainWindow();
  std::unique_ptr<WrapMainWnd> window =
      create_page_window(this, plugin, pageName, page, main ? main->GetHWND() : nullptr, kind);
  if (!window) return false;
  auto entry = std::make_unique<PageEntry>();
  entry->kind = kind;
  entry->name = pageName;
  entry->window = window.get();
  entry->ownWindow = std::move(window);
  entry->page.reset(page);
  PageEntry* raw = entry.get();
  Register(raw);
  pages.push_back(raw);
  roots_.push_back(std::move(entry));
  raw->window->ShowWindow(true, true);
  page->OnAttach(this);
  return true;
}

// Asks children before their parent and stops at the first refusal. List rows are not asked.
bool MainOperation::TreeCanClose(PageEntry* entry) {
  for (const auto& child : entry->children) {
    if (child->kind == kPageListItem) continue;
    if (!TreeCanClose(child.get())) return false;
  }
  return entry->page->CanClose();
}

// Every modeless tree and the topmost record of the modal stack must agree. Focus pages are not
// asked, and an empty stack counts as agreement.
bool MainOperation::QueryClose() {
  for (PageEntry* entry : modalessPages_)
    if (!TreeCanClose(entry)) return false;
  return modalStack_.empty() || TreeCanClose(modalStack_.back());
}

// Children get OnClose before their parent. A list row gets OnClose but its own children are not
// walked.
void MainOperation::CloseTree(PageEntry* entry) {
  for (const auto& child : entry->children) {
    if (child->kind == kPageListItem) {
      child->page->OnClose();
      LOG(INFO) << "close page: " << child->name;
    } else {
      CloseTree(child.get());
    }
  }
  entry->page->OnClose();
  LOG(INFO) << "close page: " << entry->name;
}

// Both passes walk the whole tree, list rows included.
void MainOperation::DeleteTree(std::unique_ptr<PageEntry> entry) {
  // Windows (and with them the controls) go before the pages they call.
  struct Local {
    static void ReleaseWindows(PageEntry* node) {
      node->ownWindow.reset();
      for (auto& child : node->children) ReleaseWindows(child.get());
    }
    static void DeletePages(PageEntry* node) {
      for (auto& child : node->children) DeletePages(child.get());
      LOG(INFO) << "delete page: " << node->name;
      node->page.reset();
    }
  };
  Local::ReleaseWindows(entry.get());
  Local::DeletePages(entry.get());
}

// Null when the record is not a root, for example when its tree was already taken.
std::unique_ptr<MainOperation::PageEntry> MainOperation::TakeRoot(PageEntry* entry) {
  const auto found = std::find_if(roots_.begin(), roots_.end(),
                                  [entry](const auto& root) { return root.get() == entry; });
  if (found == roots_.end()) return nullptr;
  std::unique_ptr<PageEntry> root = std::move(*found);
  roots_.erase(found);
  return root;
}

// Called after the tree is closed; the tree is unregistered at once, so no lookup reaches it while
// deletion waits.
void MainOperation::FinishWindowTree(PageEntry* entry) {
  std::unique_ptr<PageEntry> root = TakeRoot(entry);
  if (!root) return;
  Unregister(root.get());
  // Pages of this tree may still have code on the stack under a modal loop
  // started later: such a tree is deleted once those loops have returned.
  const int frame = root->kind == kPageModal ? root->modalFrame : 0;
  if (modalDepth_ > frame) {
    deferred_.push_back(DeferredTree{frame, std::move(root)});
    // Frame 0 trees are freed by an idle task rather than by a loop's end.
    if (frame == 0) PostDeleteWhenIdle();
    return;
  }
  DeleteTree(std::move(root));
}

// Frees trees tagged with fromFrame or any deeper frame. Leaving frame 2 frees trees tagged 2 and
// 3 but keeps frame 1 and frame 0 trees.
void MainOperation::DeleteDeferred(int fromFrame) {
  std::vector<std::unique_ptr<PageEntry>> ready;
  for (auto it = deferred_.begin(); it != deferred_.end();) {
    if (it->frame > 0 && it->frame >= fromFrame) {
      ready.push_back(std::move(it->tree));
      it = deferred_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& tree : ready) DeleteTree(std::move(tree));
  // Once the last loop has returned, the frame 0 trees left get an idle task.
  if (modalDepth_ == 0 && !deferred_.empty()) PostDeleteWhenIdle();
}

// Posts at most one task at a time. Without a current message loop nothing is posted and the flag
// stays clear.
void MainOperation::PostDeleteWhenIdle() {
  if (idleDeletePosted_) return;
  base::MessageLoop* loop = base::MessageLoop::current();
  if (!loop) return;
  // The weak pointer keeps the task from running after this object is gone.
  idleDeletePosted_ = loop->PostTask(
      FROM_HERE, base::Bind(&MainOperation::DeleteDeferredWhenIdle, weakFactory_.GetWeakPtr()));
}

void MainOperation::DeleteDeferredWhenIdle() {
  idleDeletePosted_ = false;
  // Still inside a modal loop: its end posts this again.
  if (modalDepth_ > 0) return;
  // Takes every deferred tree, whatever its frame, once no modal loop runs.
  std::vector<DeferredTree> deferred = std::move(deferred_);
  deferred_.clear();
  for (auto& item : deferred) DeleteTree(std::move(item.tree));
}

void MainOperation::DestroyWindowsOwnedByMain() {
  // Newest modal first, then modeless, then focus pages; the main window record is left out.
  std::vector<PageEntry*> owned;
  for (auto it = modalStack_.rbegin(); it != modalStack_.rend(); ++it)
    if ((*it)->kind != kPageMainWindow) owned.push_back(*it);
  owned.insert(owned.end(), modalessPages_.begin(), modalessPages_.end());
  owned.insert(owned.end(), focusPages_.begin(), focusPages_.end());
  // Handles are read before any window goes, since each destruction edits the lists and may free
  // records right away.
  std::vector<HWND> handles;
  for (PageEntry* entry : owned) handles.push_back(entry->window->GetHWND());
  // Each goes through its own final message, which takes its record off.
  for (HWND hwnd : handles)
    if (::IsWindow(hwnd)) ::DestroyWindow(hwnd);
}

void MainOperation::OnPageDestroyed(IPageLogic* page) {
  // Teardown through CloseAllPages frees the records itself.
  if (destroying_) return;
  PageEntry* entry = Lookup(page);
  if (!entry) {
    LOG(ERROR) << "Assert failed: 0. ";
    return;
  }
  switch (entry->kind) {
    case kPageMainWindow:
      // Windows the main window owns go first, so that no record of theirs
      // is left on the stack or in the lists.
      DestroyWindowsOwnedByMain();
      // After the owned windows are gone, only the main record should remain on the stack.
      if (!(modalStack_.size() == 1 && entry == modalStack_.front()))
        LOG(ERROR) << "Assert failed: modalStack_.size() == 1 && entry == modalStack_.front(). ";
      CloseTree(entry);
      EraseOne(modalStack_, entry);
      break;
    case kPageModal:
      if (modalStack_.empty() || entry != modalStack_.back())
        LOG(ERROR) << "Assert failed: entry == modalStack_.back(). ";
      CloseTree(entry);
      EraseOne(modalStack_, entry);
      break;
    case kPageModeless:
      if (std::find(modalessPages_.begin(), modalessPages_.end(), entry) == modalessPages_.end())
        LOG(ERROR) << "Assert failed: itPos != modalessPages_.end(). ";
      CloseTree(entry);
      EraseOne(modalessPages_, entry);
      break;
    case kPageFocus:
      if (std::find(focusPages_.begin(), focusPages_.end(), entry) == focusPages_.end())
        LOG(ERROR) << "Assert failed: itPos != focusPages_.end(). ";
      CloseTree(entry);
      EraseOne(focusPages_, entry);
      break;
    default:
      // Tabs, sub pages and rows go with the tree of their window.
      return;
  }
  // Only window-carrying kinds get here; their tree is unregistered and freed now or later.
  FinishWindowTree(entry);
}

// The owner must be a registered record that is not a row itself. Every row child is removed,
// whichever list it sits in.
void MainOperation::RemoveListItemPages(IPageLogic* owner, DuiLib::CListUI* list) {
  PageEntry* entry = Lookup(owner);
  if (!entry || entry->kind == kPageListItem) return;
  std::vector<PageEntry*> rows;
  for (const auto& child : entry->children)
    if (child->kind == kPageListItem) rows.push_back(child.get());
  // Rows close while their controls still exist.
  for (PageEntry* row : rows) {
    row->page->OnClose();
    LOG(INFO) << "close page: " << row->name;
  }
  // Clearing the given list removes its row elements in one call.
  if (list) list->RemoveAll();
  // Rows mounted in another list leave that list as well.
  for (PageEntry* row : rows) {
    if (row->container == list || !row->container || !row->layout) continue;
    if (DuiLib::CControlUI* element = row->layout->GetParent()) row->container->Remove(element);
  }
  // Erasing the children below frees the row records and their pages.
  for (PageEntry* row : rows) Unregister(row);
  std::erase_if(entry->children, [](const auto& child) { return child->kind == kPageListItem; });
}

// Returns false for unknown pages and for anything that is not a list row.
bool MainOperation::RemoveListItemPage(IPageLogic* row) {
  PageEntry* entry = Lookup(row);
  if (!entry || entry->kind != kPageListItem) return false;
  entry->page->OnClose();
  Unregister(entry);
  // Holds the record until return, so entry stays valid below; the record and its page are freed
  // when the function ends.
  std::unique_ptr<PageEntry> owned;
  if (PageEntry* parent = entry->parent) {
    const auto found = std::find_if(parent->children.begin(), parent->children.end(),
                                    [entry](const auto& child) { return child.get() == entry; });
    if (found != parent->children.end()) {
      owned = std::move(*found);
      parent->children.erase(found);
    }
  }
  // The row's element is its layout's parent, removed from the list it was added to.
  if (entry->container && entry->layout) {
    if (DuiLib::CControlUI* element = entry->layout->GetParent()) entry->container->Remove(element);
  }
  LOG(INFO) << "close page: " << entry->name;
  return true;
}

// The box is owned by the topmost window like every RunModal. If its window cannot be made, -1 is
// returned and the box is freed here.
int MainOperation::ShowMessageBox(HWND, const std::wstring& content, const std::wstring& title,
                                  const MsgBoxButtons& buttons, bool withIcon,
                                  const char* remindKey, const char* answerKey) {
  std::unique_ptr<IPageLogic> box =
      std::make_unique<PageMsgBox>(content, title, buttons, withIcon, remindKey, answerKey);
  return RunModal(kMainGroup, kMsgBoxSkin, box);
}

// Runs like the message box, as a modal page in the built-in group.
int MainOperation::ShowTimeoutDialog(int seconds) {
  std::unique_ptr<IPageLogic> dialog = std::make_unique<PageTimeoutDialog>(seconds);
  return RunModal(kMainGroup, kTimeoutSkin, dialog);
}

bool MainOperation::OpenFileDialog(std::list<std::wstring>& paths, const std::wstring& filter,
                                   bool multiSelect) {
  // Cleared first, so the list is empty whenever false is returned.
  paths.clear();
  DuiLib::FileDialogRequest request;
  WrapMainWnd* top = TopWindow();
  // The dialog is owned by the topmost window, or none when no window is open.
  request.owner = top ? top->GetHWND() : nullptr;
  request.filter = filter;
  request.multiSelect = multiSelect;
  std::vector<std::wstring> chosen;
  if (!DuiLib::RunFileDialog(request, &chosen)) return false;
  paths.assign(chosen.begin(), chosen.end());
  return true;
}

// Unknown names are ignored. The notification carries only its type and lParam.
void MainOperation::NotifyPage(const std::wstring& pageName, const std::wstring& type,
                               LPARAM param) {
  PageEntry* entry = Lookup(pageName);
  if (!entry || !entry->page) return;
  DuiLib::TNotifyUI msg;
  msg.sType = type;
  msg.lParam = param;
  entry->page->Notify(msg);
}

// Returns the sub page under `page` whose layout is the nearest ancestor of the control, or `page`
// itself when none matches. Rows and their subtrees are not searched, and tabs add nothing since
// they have no layout.
IPageLogic* MainOperation::FindPageByControl(IPageLogic* page, DuiLib::CControlUI* control) {
  if (!page || !control) return nullptr;
  PageEntry* entry = Lookup(page);
  if (!entry) return nullptr;
  std::map<DuiLib::CControlUI*, IPageLogic*> layouts;
  struct Local {
    static void Collect(PageEntry* node, std::map<DuiLib::CControlUI*, IPageLogic*>& out) {
      for (const auto& child : node->children)
        if (child->kind != kPageListItem) Collect(child.get(), out);
      if (node->layout) out[node->layout] = node->page.get();
    }
  };
  Local::Collect(entry, layouts);
  for (DuiLib::CControlUI* c = control; c; c = c->GetParent()) {
    const auto found = layouts.find(c);
    if (found != layouts.end()) return found->second;
  }
  return page;
}

IPageLogic* MainOperation::GetPage(const std::wstring& pageName) {
  PageEntry* entry = Lookup(pageName);
  return entry ? entry->page.get() : nullptr;
}

// Empty when the name is unknown or the record has no parent.
std::wstring MainOperation::GetParentPageName(const std::wstring& pageName) {
  PageEntry* entry = Lookup(pageName);
  return entry && entry->parent ? entry->parent->name : std::wstring();
}

// Counts records beyond the front one, so a lone main window gives false.
bool MainOperation::HasModalPage() { return modalStack_.size() > 1; }
