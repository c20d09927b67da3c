// An option without a group: each click toggles its check.
#pragma once

#include "platform/skindo/controls/option.h"

namespace DuiLib {

class CCheckBoxUI : public COptionUI {
 public:
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;

  bool GetCheck() const { return IsSelected(); }
  // Sends "selectchanged" (lParam 0) when the check changes and notify is set.
  void SetCheck(bool check, bool notify = true) { Selected(check, notify); }
};

}  // namespace DuiLib
