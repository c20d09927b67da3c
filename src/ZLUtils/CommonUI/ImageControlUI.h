// A button that shows a picture handed to it at run time (a thumbnail),
// shrunk to fit the control with its aspect ratio kept and centred; a
// picture smaller than the control is drawn at its own size, centred.
// Without a picture the button's background image is painted. Skin tag
// "ImageControl"; the attributes are the button's.
#pragma once

#include <memory>

#include "platform/skindo/controls/button.h"
#include "platform/skindo/core/data_res.h"

class CImageControlUI : public DuiLib::CButtonUI {
 public:
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;

  // Shows a copy of `image` in place of the previous picture, so the caller
  // may change or drop its own; null removes the picture and answers false.
  // The caller invalidates the control.
  bool SetImage(const std::shared_ptr<Orvo::Image>& image);
  const DuiLib::CDataRes* GetImage() const { return image_.get(); }

  void paintBackgroundImage(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) override;

 private:
  std::unique_ptr<DuiLib::CDataRes> image_;
};
