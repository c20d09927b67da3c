// One row of the template manager as the manager drives it.
#pragma once

#include <string>

#include "ZLMain/IPageLogic.h"
#include "platform/orvo/delegate.h"

struct UploadTemplate;

class IListItemTemplate : public IPageLogic {
 public:
  // Nothing when the row has no such control.
  virtual void Subscribe(const wchar_t* controlName, const wchar_t* event,
                         const Orvo::CDelegateBase& delegate) = 0;
  // The form history's record the row was made for.
  virtual UploadTemplate* GetTemplate() = 0;
  // The template's caption and the row's "title".
  virtual void SetCaption(const std::wstring& caption) = 0;
  // Without the box's event.
  virtual void SetChecked(bool checked) = 0;
  virtual bool IsChecked() = 0;
};
