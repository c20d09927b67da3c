// One row of the uploaded-videos page as the page drives it.
#pragma once

#include <string>

#include "ZLMain/IPageLogic.h"
#include "platform/orvo/delegate.h"

struct UploadedVideo;

class IListItemUploaded : public IPageLogic {
 public:
  // The named control under the row's root.
  virtual DuiLib::CControlUI* FindControl(const std::wstring& name) = 0;
  // Nothing when the control does not exist.
  virtual void Subscribe(const wchar_t* controlName, const wchar_t* event,
                         const Orvo::CDelegateBase& delegate) = 0;
  virtual void SetChecked(bool checked) = 0;
  virtual void SetEditEnabled(bool enabled) = 0;
  // Hides the complaint button and shows "申诉已受理".
  virtual void SetComplainAccepted() = 0;
  virtual UploadedVideo* GetVideo() = 0;
  // Only an existing file; it also becomes the record's cover.
  virtual void SetCover(const std::wstring& path) = 0;
};
