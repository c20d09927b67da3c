// A floating label that tells the user something for a moment: ShowTip sizes
// it to its text (lines cut at "<n>" or "\n", measured without markup, wrapped at
// the maximum width), places it, shows it and, with "autohide", hides it
// again after "delayms". Skin tag "FloatTooltip".
#pragma once

#include <cstdint>

#include "platform/skindo/controls/label.h"

class CFloatTooltipUI : public DuiLib::CLabelUI {
 public:
  CFloatTooltipUI();

  const wchar_t* GetClass() const override;
  // A null or empty text shows the tip again as it was.
  void ShowTip(const wchar_t* text);
  // As ShowTip, but the tip stays until the next ShowTip or until hidden.
  void HoldTip(const wchar_t* text);

  // "autohide" and "centerparent" ("true" exactly), "delayms", "xoffset",
  // "yoffset"; everything else is the label's.
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  // Makes the tip floating, hidden, multi-line and markup-aware.
  void DoInit() override;
  // Timer 1 hides the tip.
  void DoEvent(DuiLib::TEventUI& event) override;

  bool IsAutoHide() const { return autohide_; }
  int32_t GetDelay() const { return delayms_; }

 private:
  bool autohide_ = false;
  int32_t delayms_ = 1500;
  bool centerparent_ = false;
  int32_t yoffset_ = 0;
  int32_t xoffset_ = 0;
};
