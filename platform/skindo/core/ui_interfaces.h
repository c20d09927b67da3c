// The interfaces through which windows and pages take part in the toolkit:
// notification receivers, message filters and control creators. Each has
// one operation; they are never deleted through the interface.
#pragma once

#include "platform/skindo/core/ui_defs.h"

namespace DuiLib {

class CControlUI;

// Receives every notification of a paint manager's controls.
class INotifyUI {
 public:
  virtual void Notify(TNotifyUI& msg) = 0;

 protected:
  ~INotifyUI() = default;
};

// Sees window messages before the controls do; setting `handled` stops them.
class IMessageFilterUI {
 public:
  virtual LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) = 0;

 protected:
  ~IMessageFilterUI() = default;
};

// Makes controls for skin tags that the builder does not know itself; null
// when it does not know the tag either. The caller owns the new control.
class IDialogBuilderCallback {
 public:
  virtual CControlUI* CreateControl(const wchar_t* pstrClass) = 0;

 protected:
  ~IDialogBuilderCallback() = default;
};

// Measures text for a paint manager (tests put in fixed metrics).
class ITextMeasurer {
 public:
  // Width and height of `text` in `fontId` of the paint manager, laid out
  // with the text style (DT_*), wrapped at maxWidth when it allows several
  // lines (maxWidth <= 0: no limit).
  virtual SIZE MeasureText(const std::wstring& text, const std::wstring& fontId, UINT style,
                           int maxWidth) = 0;

 protected:
  ~ITextMeasurer() = default;
};

}  // namespace DuiLib
