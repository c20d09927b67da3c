// The uploaded-videos page ("page_uploaded.xml" of "ZLUpload", a sub page of
// the my-videos tab): the signed-in user's published videos, four to a page,
// with a status filter, paging, deletion, complaints about rejected videos
// and a link to the platform's own video page. It reloads the first page on
// "UploadComplete" and on sign-in, and shows the not-signed-in page while
// nobody is signed in. UI thread only.
//
// Rows are found again by fileId after anything that may run the loop (a
// message box or dialog): a reload may replace them meanwhile.
#pragma once

#include <string>
#include <vector>

#include "ZLMain/IPageLogic.h"
#include "platform/fundo/weak_ptr.h"

namespace DuiLib {
class CCheckBoxUI;
class CComboUI;
class CListUI;
class CTabLayoutUI;
}  // namespace DuiLib

namespace nvane {
class Task;
}

class IListItemUploaded;

class PageUploaded : public IPageLogic {
 public:
  struct VideoStatusFilter {
    const wchar_t* text;
    const char* key;  // null: no filter
    int value;
  };
  static constexpr int kPageSize = 4;

  PageUploaded();
  ~PageUploaded() override;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  void OnAttach(IMainOperation* op) override;
  DuiLib::CContainerUI* GetTabContainer() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  void LoadPage(int page, const VideoStatusFilter* filter);

 private:
  void OnVideoList(int page, nvane::Task* task);
  void OnComplainReply(nvane::Task* task);
  void OnCoverReady(const std::wstring& fileId, const std::wstring& path);
  void ReloadCurrentPage();
  void UpdateDeleteControls();
  void OnLogin(int);

  std::vector<IListItemUploaded*> Rows() const;
  IListItemUploaded* FindRow(const std::wstring& fileId) const;
  const VideoStatusFilter* SelectedFilter() const;
  void AddRow(const struct UploadedVideo& video, bool checked, bool editable,
              const std::string& img);
  void SetPagingTexts();

  bool OnControlNotify(void* notify);
  bool OnRowNotify(void* notify);
  void Jump();
  void Edit(IListItemUploaded* row);
  void Complain(IListItemUploaded* row);
  void DeleteOne(IListItemUploaded* row);
  void DeleteRows(bool checkedOnly);
  bool ConfirmDelete();
  void SendDelete(const std::vector<std::string>& fileIds);

  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  DuiLib::CControlUI* root_ = nullptr;
  IMainOperation* op_ = nullptr;
  DuiLib::CTabLayoutUI* tab_ = nullptr;
  DuiLib::CListUI* list_ = nullptr;
  DuiLib::CControlUI* editPage_ = nullptr;
  DuiLib::CControlUI* labelTotalPage_ = nullptr;
  DuiLib::CComboUI* comboStatus_ = nullptr;
  DuiLib::CControlUI* btnClearAll_ = nullptr;
  DuiLib::CControlUI* btnDeleteMulti_ = nullptr;
  DuiLib::CCheckBoxUI* checkSelectAll_ = nullptr;

  int totalPages_ = 1;
  int currentPage_ = 1;
  bool busy_ = false;
  int pendingPage_ = -1;
  const VideoStatusFilter* pendingFilter_ = nullptr;
  std::wstring pendingComplaintId_;
  base::WeakPtrFactory<PageUploaded> weakFactory_{this};
};
