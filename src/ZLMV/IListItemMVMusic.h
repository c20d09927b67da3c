// One row of the music list as the music page drives it.
#pragma once

#include <cstdint>
#include <string>

#include "ZLMain/IPageLogic.h"
#include "platform/orvo/delegate.h"

// One entry of the music library ("musics.json").
struct MVMusicRecord {
  std::wstring title;  // the path after its last separator
  std::wstring path;
  int64_t duration = 0;  // ms
};

class IListItemMVMusic : public IPageLogic {
 public:
  // The named control under the row's root.
  virtual DuiLib::CControlUI* FindControl(const std::wstring& name) = 0;
  // Nothing when the control does not exist.
  virtual void Subscribe(const wchar_t* controlName, const wchar_t* event,
                         const Orvo::CDelegateBase& delegate) = 0;
  virtual const MVMusicRecord* GetRecord() const = 0;
  // "btn_apply" reads "取消应用" while applied, else "应用".
  virtual void setApplied(bool applied) = 0;
  virtual bool isApplied() const = 0;
};
