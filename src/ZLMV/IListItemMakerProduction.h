// One row of the productions list as the productions page drives it.
#pragma once

#include <cstdint>
#include <string>

#include "ZLMain/IPageLogic.h"
#include "platform/orvo/delegate.h"

// One produced video ("mv_output.json"); title is derived from fullPath.
struct ProductionRecord {
  std::wstring title;
  std::wstring fullPath;
  std::wstring source;  // the making tool
  int width = 0;
  int height = 0;
  int64_t timestamp = 0;  // seconds since 1970 when listed
  int64_t duration = 0;   // ms
  int64_t fileSize = 0;   // bytes
};

class IListItemMakerProduction : public IPageLogic {
 public:
  // The named control under the row's root.
  virtual DuiLib::CControlUI* FindControl(const std::wstring& name) = 0;
  // Nothing when the control does not exist.
  virtual void Subscribe(const wchar_t* controlName, const wchar_t* event,
                         const Orvo::CDelegateBase& delegate) = 0;
  // "check_element", without a notification.
  virtual void SetChecked(bool checked) = 0;
  virtual bool IsChecked() = 0;
  virtual ProductionRecord* GetRecord() = 0;
};
