/*
 * Shows the workspace's template catalogue as tiles and lets one be applied as the project's
 * theme. `OnAttach` reads the catalogue once, orders it with the "no theme" entry first and the
 * rest by UTF-16 name, and creates one tile sub-page per entry. Each tile's apply button comes
 * back to `OnApply`, which asks the workspace to switch. After that, every tile's applied mark is
 * set from the name the workspace then reports.
 */
#include "ZLMV/PageMVTemplates.h"

#include <algorithm>
#include <map>
#include <memory>

#include "ZLMV/ListItemMVTemplate.h"
#include "ZLMV/PluginWorkspace.h"
#include "ZLMV/Workspace/WorkspaceImpl.h"
#include "ZLMain/IMainOperation.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_wnd.h"

namespace {

constexpr wchar_t kTemplatesPage[] = L"page_mv_templates.xml";
constexpr wchar_t kTileSkin[] = L"list_item_template.xml";
constexpr wchar_t kNoTheme[] = L"无主题";

}  // namespace

PageMVTemplates::PageMVTemplates() = default;

PageMVTemplates::~PageMVTemplates() = default;

bool PageMVTemplates::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                             DuiLib::CWindowWnd* wnd, DuiLib::CControlUI* root) {
  pm_ = pm;
  wnd_ = wnd;
  op_ = GetSharedObject<IMainOperation>("MainOperation");
  // `container_` stays null when the control is missing or is not a container; `RefreshApplied`
  // then touches nothing.
  if (pm && root)
    container_ =
        dynamic_cast<DuiLib::CContainerUI*>(pm->FindSubControlByName(root, L"container_templates"));
  return true;
}

void PageMVTemplates::OnAttach(IMainOperation*) {
  Workspace* workspace = GetPluginWorkspace();
  if (!workspace) return;
  std::map<std::wstring, std::wstring> catalogue;
  workspace->getTemplates(&catalogue);
  std::vector<MVTemplateTile> ordered;
  // The map's own order is replaced: a stable sort by `Utf16Less` orders the names, then the "no
  // theme" tile is rotated to the front. Example: [A, B, no-theme, C] becomes [no-theme, A, B, C].
  for (const auto& [name, icon] : catalogue) ordered.push_back({name, icon});
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const MVTemplateTile& a, const MVTemplateTile& b) {
                     return WorkspaceImpl::Utf16Less{}(a.name, b.name);
                   });
  const auto noTheme = std::find_if(ordered.begin(), ordered.end(),
                                    [](const MVTemplateTile& t) { return t.name == kNoTheme; });
  if (noTheme != ordered.end()) std::rotate(ordered.begin(), noTheme, noTheme + 1);
  for (const MVTemplateTile& tile : ordered) AddTile(tile);
  RefreshApplied(workspace->getTemplateName());
}

void PageMVTemplates::AddTile(const MVTemplateTile& tile) {
  // `tiles_` keeps every entry, even one whose sub-page could not be made; the page object is
  // released only after `AddSubPage` accepted it.
  tiles_.push_back(tile);
  if (!op_) return;
  auto page = std::make_unique<ListItemMVTemplate>(tile);
  if (!op_->AddSubPage(L"ZLMV", kTileSkin, page.get(), kTemplatesPage, TabInfo{})) return;
  IListItemMVTemplate* added = page.release();
  added->Subscribe(L"btn_apply", DuiLib::DUI_MSGTYPE_CLICK,
                   DuiLib::MakeDelegate(this, &PageMVTemplates::OnApply));
}

void PageMVTemplates::RefreshApplied(const std::wstring& name) {
  // Walks from the last item down; items whose tag is not a template tile are left alone.
  for (int i = container_ ? container_->GetCount() - 1 : -1; i >= 0; --i) {
    auto* page = reinterpret_cast<IPageLogic*>(container_->GetItemAt(i)->GetTag());
    if (auto* tile = dynamic_cast<IListItemMVTemplate*>(page))
      tile->setApplied(tile->GetRecord()->name == name);
  }
}

bool PageMVTemplates::OnApply(void* param) {
  auto* msg = static_cast<DuiLib::TNotifyUI*>(param);
  auto* tile = msg && msg->pSender ? reinterpret_cast<IListItemMVTemplate*>(msg->pSender->GetTag())
                                   : nullptr;
  Workspace* workspace = GetPluginWorkspace();
  if (!tile || !workspace) return true;
  const std::wstring name = tile->GetRecord()->name;
  // Clicking the tile already applied does nothing.
  if (workspace->getTemplateName() == name) return true;
  if (!workspace->applyTemplate(name) && op_) {
    op_->ShowMessageBox(wnd_ ? wnd_->GetHWND() : nullptr, L"主题模板加载失败", L"",
                        MsgBoxButtons{kMsgBoxOk}, false, nullptr, nullptr);
  }
  // Marks come from the workspace afterwards, so after a failed load the tiles still show the
  // template it holds.
  RefreshApplied(workspace->getTemplateName());
  return true;
}
