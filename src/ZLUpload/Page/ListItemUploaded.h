// One row of the uploaded-videos page ("list_item_uploaded.xml" of
// "ZLUpload"): cover, title, duration, private mark, the video's state on
// the platform and the reason of a rejection, a selection box, and edit,
// complaint and delete buttons. The state texts, colours and buttons are
// decided once, from the row's copy of the record; the page handles the
// buttons (they carry the row as their tag).
#pragma once

#include <cstdint>

#include "ZLUpload/Page/IListItemUploaded.h"
#include "ZLUpload/Page/UploadedVideo.h"

namespace DuiLib {
class CButtonUI;
class CCheckBoxUI;
class CLabelUI;
}  // namespace DuiLib

class ListItemUploaded : public IListItemUploaded {
 public:
  struct AuditState {
    const wchar_t* text;
    uint32_t colour;
    bool complain;  // the complaint button is shown
  };

  explicit ListItemUploaded(const UploadedVideo& video) : video_(video) {}
  ~ListItemUploaded() override = default;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;

  DuiLib::CControlUI* FindControl(const std::wstring& name) override;
  void Subscribe(const wchar_t* controlName, const wchar_t* event,
                 const Orvo::CDelegateBase& delegate) override;
  void SetChecked(bool checked) override;
  void SetEditEnabled(bool enabled) override;
  void SetComplainAccepted() override;
  UploadedVideo* GetVideo() override { return &video_; }
  void SetCover(const std::wstring& path) override;

  static AuditState AuditStateOf(int fileStatus, int complainStatus);
  // "msg"'s text: empty, or "原因：" and the reason (known codes as text).
  static std::wstring ReasonText(const std::wstring& checkReason, int fileStatus);
  // "时长: hh:mm:ss".
  static std::wstring DurationText(int seconds);

 private:
  bool OnCoverClick(void* notify);

  UploadedVideo video_;
  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  DuiLib::CControlUI* root_ = nullptr;
  IMainOperation* op_ = nullptr;
  DuiLib::CCheckBoxUI* check_ = nullptr;
  DuiLib::CLabelUI* title_ = nullptr;
  DuiLib::CLabelUI* duration_ = nullptr;
  DuiLib::CLabelUI* auditResult_ = nullptr;
  DuiLib::CLabelUI* msg_ = nullptr;
  DuiLib::CButtonUI* cover_ = nullptr;
  DuiLib::CControlUI* btnEdit_ = nullptr;
  DuiLib::CControlUI* btnComplain_ = nullptr;
  DuiLib::CControlUI* btnDel_ = nullptr;
};
