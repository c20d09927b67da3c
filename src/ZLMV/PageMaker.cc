/*
 * Handles the maker tab: its buttons open the music-video editor as a modal page or tell that clip
 * and capture are not ready. On attach it adds the productions page under the my-videos tab. It
 * registers itself as the maker panel between `OnInit` and `OnClose`. Through that panel,
 * `AddFiles` hands pictures to an editor already open or opens one with them.
 */
#include "ZLMV/PageMaker.h"

#include <memory>

#include "ZLMV/PageMV.h"
#include "ZLMV/PageMakerProduction.h"
#include "ZLMain/IMainOperation.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/skindo/core/control.h"
#include "platform/skindo/window/window_wnd.h"

namespace {

constexpr wchar_t kPlugin[] = L"ZLMV";
constexpr wchar_t kEditorPage[] = L"page_mv.xml";

}  // namespace

bool PageMaker::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
                       DuiLib::CControlUI* root) {
  pm_ = pm;
  wnd_ = wnd;
  root_ = root;
  op_ = GetSharedObject<IMainOperation>("MainOperation");
  // `registered_` records whether this page holds the name, so `OnClose` unregisters only what it
  // registered.
  if (auto* shared = getShareDataManager()) {
    shared->Register("MakerPanel", static_cast<IMakerPanel*>(this));
    registered_ = true;
  }
  return true;
}

void PageMaker::OnAttach(IMainOperation* op) {
  // A main operation passed in replaces the one found at init; with neither, no productions page
  // is added.
  if (op) op_ = op;
  if (!op_) return;
  auto productions = std::make_unique<PageMakerProduction>();
  // Ownership of the productions page passes on only when `AddSubPage` succeeds; otherwise the
  // `unique_ptr` deletes it.
  if (op_->AddSubPage(kPlugin, L"page_maker_production.xml", productions.get(), L"main_myvideo.xml",
                      TabInfo{L"已创作", L"", 0}))
    (void)productions.release();
}

void PageMaker::OnClose() {
  // The panel goes with the page: launch commands after this find no editor.
  if (registered_) getShareDataManager()->Unregister("MakerPanel");
  registered_ = false;
}

void PageMaker::Notify(DuiLib::TNotifyUI& msg) {
  if (!msg.pSender || msg.sType != DuiLib::DUI_MSGTYPE_CLICK) return;
  const std::wstring name = msg.pSender->GetName();
  if (name == L"btn_mv") {
    ShowEditor({});
  } else if ((name == L"btn_clip" || name == L"btn_capture") && op_) {
    op_->ShowMessageBox(wnd_ ? wnd_->GetHWND() : nullptr, L"此功能正在开发中，敬请期待！", L"",
                        MsgBoxButtons{kMsgBoxOk}, false, nullptr, nullptr);
  }
}

void PageMaker::AddFiles(const std::vector<std::wstring>& images, const std::wstring& pageName) {
  if (!op_) return;
  // An editor page already open gets the pictures by notification instead of a second editor.
  if (op_->GetPage(kEditorPage)) {
    std::vector<std::wstring> copy = images;
    // The address is that of a local copy, which lives only until this function returns.
    op_->NotifyPage(pageName, kAddFilesNotify, reinterpret_cast<LPARAM>(&copy));
    return;
  }
  ShowEditor(images);
}

bool PageMaker::ShowEditor(const std::vector<std::wstring>& images) {
  if (!op_) return false;
  auto page = std::make_unique<PageMV>(images);
  // -1 means the modal window could not be made; the `unique_ptr` then still owns and deletes the
  // page.
  if (op_->ShowModal(kPlugin, kEditorPage, page.get()) == -1) return false;
  (void)page.release();  // the page manager has deleted it
  return true;
}
