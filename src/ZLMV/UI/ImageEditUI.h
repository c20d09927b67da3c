// The picture of the image editor (skin tag "ImageEdit"): the photo turned by
// its rotation, fitted into the control (enlarged when small), with a crop
// frame that the user moves (inside it) and resizes (its eight handles and
// edges) with the mouse. The frame never leaves the picture and never gets
// narrower or lower than 50 control pixels; every change is written at once
// into the photo record as pixels of the turned picture. A label in the
// frame's corner shows the crop size.
//
// Attribute "sizebackimage": drawn under the size label; the rest are the
// label's. The skin group needs the font "12" for the size label.
#pragma once

#include <memory>
#include <string>

#include "platform/orvo/geometry.h"
#include "platform/skindo/controls/label.h"
#include "platform/trimora/image_cache.h"
#include "platform/trimora/mv_types.h"

namespace Orvo {
class Image;
}

class ImageEditUI : public DuiLib::CLabelUI {
 public:
  // Hit codes: nothing, inside the frame, then the handles.
  enum Hit {
    kHitNothing = -2,
    kHitMove = -1,
    kHitTopLeft = 0,
    kHitTopRight = 1,
    kHitBottomLeft = 2,
    kHitBottomRight = 3,
    kHitTop = 4,
    kHitBottom = 5,
    kHitLeft = 6,
    kHitRight = 7,
  };
  static constexpr float kMinFrame = 50;
  static constexpr float kHandleSize = 10;

  // The picture at `photo.path` as the editor shows it: from the engine's
  // image cache, scaled down for the screen; null when the file cannot be
  // read.
  static trimora::PicturePtr ReadPicture(const trimora::MVPhoto& photo);

  // Reads the picture with ReadPicture; the record belongs to the caller and
  // must outlive the control.
  explicit ImageEditUI(trimora::MVPhoto* photo);
  // With a picture given directly (null: none).
  ImageEditUI(trimora::MVPhoto* photo, trimora::PicturePtr source);
  ~ImageEditUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  UINT GetControlFlags() const override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void DoInit() override;
  void DoEvent(DuiLib::TEventUI& event) override;
  void DoPaint(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) override;

  // Turns by `delta` degrees (rotation kept in 0..359) and resets the crop to
  // the whole picture.
  void Rotate(int delta);

  // Makes the record's crop valid for the turned picture and, once after
  // creation or a turn, places the picture and the frame (also done by
  // painting). False while there is nothing to place.
  bool Layout();
  int HitTest(POINT point) const;
  // Changes the frame for a pointer movement by a hit code; true when it
  // changed (the record is then updated).
  bool MoveFrame(int hit, int dx, int dy);

  const Orvo::SkRect& frame() const { return frame_; }
  const Orvo::SkRect& imageRect() const { return imageRect_; }
  float scale() const { return scale_; }
  int displayWidth() const { return width_; }
  int displayHeight() const { return height_; }
  // The text of the size label.
  std::wstring SizeText() const;

 private:
  void BuildDisplayImage();
  void ValidateCrop();
  void StoreCrop();

  trimora::MVPhoto* photo_;
  trimora::PicturePtr source_;
  std::shared_ptr<Orvo::Image> display_;
  int width_ = 0;
  int height_ = 0;
  std::wstring sizeBackImage_;
  int hit_ = kHitNothing;
  bool dragging_ = false;
  Orvo::SkRect frame_;
  Orvo::SkRect imageRect_;
  float scale_ = 1;
  bool laidOut_ = false;
  POINT last_{0, 0};
};
