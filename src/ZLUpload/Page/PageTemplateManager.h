// The template manager ("wnd_template_manager.xml" of "ZLUpload"): a modal
// list of the saved form templates, where the user applies one to the form's
// record, edits, deletes or batch-deletes them. It closes with 1 when a
// template was applied. Templates it deletes leave the form history and are
// freed here; one the history cannot be saved without stays, with its row,
// and the cause is told once for the click.
#pragma once

#include <cstddef>
#include <vector>

#include "ZLMain/IPageLogic.h"
#include "platform/fundo/weak_ptr.h"

namespace DuiLib {
class CCheckBoxUI;
class CListUI;
}  // namespace DuiLib

class IListItemTemplate;
struct UploadTemplate;
struct UploadVideoInfo;

class PageTemplateManager : public IPageLogic {
 public:
  // The form's record stays the form's.
  explicit PageTemplateManager(UploadVideoInfo* info) : info_(info) {}
  ~PageTemplateManager() override;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  void OnAttach(IMainOperation* op) override;

 private:
  std::vector<IListItemTemplate*> Rows() const;
  // `clicked` (may be null) counts as `clickedState`; the others as shown.
  void RefreshSelection(IListItemTemplate* clicked, bool clickedState);
  bool OnRowClick(void* notify);
  bool OnSelectAll(void* notify);
  bool OnBatchDelete(void* notify);
  // Deletes the row's template, then the row; false, with the errno value of
  // the failed save, when the history cannot be kept without it: both stay.
  bool RemoveRow(IListItemTemplate* row, int* error);
  // Tells that `count` templates are still kept, and why.
  void TellNotDeleted(std::size_t count, int error);
  void Apply(IListItemTemplate* row);
  void Edit(IListItemTemplate* row);
  void Finish(int result);

  UploadVideoInfo* const info_;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  IMainOperation* op_ = nullptr;
  DuiLib::CControlUI* btnBatchDelete_ = nullptr;
  DuiLib::CCheckBoxUI* checkSelectAll_ = nullptr;
  DuiLib::CListUI* list_ = nullptr;
  bool finished_ = false;
  base::WeakPtrFactory<PageTemplateManager> weakFactory_{this};
};
