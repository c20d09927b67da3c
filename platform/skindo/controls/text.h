// A label for running text: several lines, wrapped at the control's width.
#pragma once

#include "platform/skindo/controls/label.h"

namespace DuiLib {

class CTextUI : public CLabelUI {
 public:
  CTextUI();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
};

}  // namespace DuiLib
