// One row of the upload queue ("list_item_uploading.xml" of "ZLUpload"): the
// job's title, size, state and phase text, progress, remaining time, error
// and retry texts, a selection box, a start/pause toggle, edit and delete.
// It only turns the uploading page's calls into control texts, colours and
// states; the page handles its buttons (they carry the row as their tag).
#pragma once

#include "ZLUpload/Page/IListItemUploading.h"

namespace DuiLib {
class CCheckBoxUI;
class CLabelUI;
class CProgressUI;
}  // namespace DuiLib

class ListItemUploading : public IListItemUploading {
 public:
  explicit ListItemUploading(IUploadTask* task) : task_(task) {}
  ~ListItemUploading() override = default;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;

  DuiLib::CControlUI* FindControl(const std::wstring& name) override;
  void Subscribe(const wchar_t* controlName, const wchar_t* event,
                 const Orvo::CDelegateBase& delegate) override;
  void SetChecked(bool checked) override;
  void SetEditEnabled(bool enabled) override;
  void SetState(int status, int phase) override;
  void SetSpeed(int64_t) override {}
  void SetRemainingTime(int64_t seconds) override;
  void SetTitle(const std::wstring& title) override;
  void SetProgress(uint64_t uploaded, double percent) override;
  void SetSizeText(const std::wstring& text) override;
  void SetEditEnabled2(bool enabled) override { SetEditEnabled(enabled); }
  void SetErrorText(const std::wstring& text, bool red) override;
  void SetRetryCountdown(int seconds) override;
  std::wstring GetTitle() override;
  bool IsChecked() override;
  int GetStatus() override { return status_; }
  IUploadTask* GetTask() override { return task_; }
  void ShowStateText() override;

 private:
  void SetMessage(const std::wstring& text, uint32_t colour);

  IUploadTask* const task_;
  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  DuiLib::CControlUI* root_ = nullptr;
  DuiLib::CLabelUI* title_ = nullptr;
  DuiLib::CLabelUI* totalSize_ = nullptr;
  DuiLib::CLabelUI* msg_ = nullptr;
  DuiLib::CProgressUI* progress_ = nullptr;
  DuiLib::CCheckBoxUI* checkElement_ = nullptr;
  DuiLib::CCheckBoxUI* checkToggle_ = nullptr;
  DuiLib::CControlUI* btnEdit_ = nullptr;
  DuiLib::CControlUI* btnDel_ = nullptr;
  int status_ = -1;
  int phase_ = 0;
};
