/*
 * Shows a photo turned by its rotation and lets the user drag a crop frame over it, writing the
 * crop back into the MVPhoto in pixels of the turned full-size picture. The picture is decoded
 * once into a bounded box and turned by BuildDisplayImage at init and on each Rotate; Layout
 * checks the photo's crop, fits the picture into the control and turns the crop into the on-screen
 * frame. Presses pick a frame part through HitTest, moves go through MoveFrame, which clamps each
 * edge and stores the crop through StoreCrop, and DoPaint shades what lies outside the frame and
 * labels its size.
 */
#include "ZLMV/UI/ImageEditUI.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "ZLMV/UI/ImageUtils.h"
#include "platform/orvo/image.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/core/render_engine.h"
#include "platform/skindo/window/window_api.h"
#include "platform/trimora/edit_engine.h"

namespace {

// Alpha 0x99 darkens the cut-away parts while leaving them visible.
constexpr Orvo::ARGB kShade = 0x99000000;
constexpr Orvo::ARGB kFrameColour = 0xFF80F080;
constexpr Orvo::ARGB kHandleColour = 0xFFFFFFFF;
constexpr Orvo::ARGB kLabelColour = 0xFF636363;
constexpr Orvo::ARGB kLabelText = 0xFFFFFFFF;
constexpr float kHandleRadius = 5;
constexpr float kLabelRadius = 3;
constexpr int kLabelMargin = 10;
// Half-width of the band around each frame edge that grabs that edge.
constexpr float kEdgeGrip = 4;
// The editor shows the photo scaled down to this box (a sharp picture on any
// screen): a camera's full-size picture takes hundreds of megabytes. The crop
// is still counted in pixels of the full-size picture.
constexpr int kShownBox = 2048;

// Truncated to a non-negative integer; a value a float error below an
// integer (99.9999 for 100 at a scale of 1/3) counts as that integer.
int NonNegative(double value) {
  constexpr double kFloatError = 1e-3;
  // Tolerance that absorbs the float error of dividing by the display scale.
  return value > 0 ? static_cast<int>(value + kFloatError) : 0;
}

}  // namespace

// Null when there is no edit engine or it has no image cache; otherwise the cache's picture for
// the photo's path, bounded by kShownBox on each side.
trimora::PicturePtr ImageEditUI::ReadPicture(const trimora::MVPhoto& photo) {
  trimora::EditEngineFactory* engine = GetEditEngineFactory();
  auto* cache = engine ? engine->GetService<trimora::ImageCache>() : nullptr;
  return cache ? cache->GetImage(photo.path, kShownBox, kShownBox) : nullptr;
}

ImageEditUI::ImageEditUI(trimora::MVPhoto* photo)
    : ImageEditUI(photo, photo ? ReadPicture(*photo) : nullptr) {}

ImageEditUI::ImageEditUI(trimora::MVPhoto* photo, trimora::PicturePtr source)
    : photo_(photo), source_(std::move(source)) {}

ImageEditUI::~ImageEditUI() = default;

const wchar_t* ImageEditUI::GetClass() const { return L"ImageEditUI"; }

void* ImageEditUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"ImageEdit") == 0) return this;
  return CLabelUI::GetInterface(name);
}

UINT ImageEditUI::GetControlFlags() const { return DuiLib::UIFLAG_SETCURSOR; }

void ImageEditUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (name && std::wcscmp(name, L"sizebackimage") == 0) {
    sizeBackImage_ = value ? value : L"";
    return;
  }
  CLabelUI::SetAttribute(name, value);
}

void ImageEditUI::DoInit() { BuildDisplayImage(); }

void ImageEditUI::BuildDisplayImage() {
  display_.reset();
  width_ = 0;
  height_ = 0;
  // Without picture or photo, display_ stays null and both sizes 0, so Layout fails and only the
  // background paints.
  if (!source_ || !photo_) return;
  display_ = ImageUtils::ToImage(*ImageUtils::Rotated(source_, photo_->rotation));
  if (!display_) return;
  // The turned full-size picture's size (other angles leave it unturned).
  const int turn = (photo_->rotation % 360 + 360) % 360;
  const bool sideways = turn == 90 || turn == 270;
  width_ = sideways ? source_->natural_height() : source_->natural_width();
  height_ = sideways ? source_->natural_width() : source_->natural_height();
}

void ImageEditUI::Rotate(int delta) {
  if (!photo_) return;
  // Keeps the rotation in 0..359 for any delta: 0 with -90 becomes 270.
  photo_->rotation = ((photo_->rotation + delta) % 360 + 360) % 360;
  // The old crop does not fit the turned picture; zeros make ValidateCrop pick the whole picture,
  // and clearing laidOut_ makes the next Layout rebuild the frame.
  photo_->cropX = photo_->cropY = photo_->cropWidth = photo_->cropHeight = 0;
  BuildDisplayImage();
  laidOut_ = false;
  Invalidate();
}

// A start outside the picture drops that axis's start and size; a size running past the edge is
// cut to reach it; any empty or negative size afterwards selects the whole picture. With width_
// 4000, cropX 3900 and cropWidth 500, cropWidth becomes 100.
void ImageEditUI::ValidateCrop() {
  trimora::MVPhoto& p = *photo_;
  if (p.cropX < 0 || p.cropX > width_) p.cropX = p.cropWidth = 0;
  if (p.cropY < 0 || p.cropY > height_) p.cropY = p.cropHeight = 0;
  if (p.cropX + p.cropWidth > width_) p.cropWidth = width_ - p.cropX;
  if (p.cropY + p.cropHeight > height_) p.cropHeight = height_ - p.cropY;
  if (p.cropWidth <= 0 || p.cropHeight <= 0) {
    p.cropX = p.cropY = 0;
    p.cropWidth = width_;
    p.cropHeight = height_;
  }
}

bool ImageEditUI::Layout() {
  if (!display_ || !photo_) return false;
  // Runs before the laid-out shortcut, so every layout and paint keeps the photo's crop inside the
  // picture.
  ValidateCrop();
  if (laidOut_) return true;
  const ImageUtils::Placement placed =
      ImageUtils::Fit(float(width_), float(height_), DuiLib::CRenderEngine::ToSkRect(m_rcItem));
  // A control of no size yet: try again at the next paint.
  if (!placed.valid()) return false;
  imageRect_ = placed.rect;
  // scale_ is screen pixels per picture pixel, as the frame below multiplies crop pixels by it: a
  // 4000-wide picture fitted into 400 pixels gives 0.1, and cropX 1000 puts the frame 100 pixels
  // right of the image's left.
  scale_ = 1 / placed.factor;
  const float left = imageRect_.fLeft + float(photo_->cropX) * scale_;
  const float top = imageRect_.fTop + float(photo_->cropY) * scale_;
  frame_ = Orvo::SkRect::MakeLTRB(left, top, left + float(photo_->cropWidth) * scale_,
                                  top + float(photo_->cropHeight) * scale_);
  laidOut_ = true;
  return true;
}

int ImageEditUI::HitTest(POINT point) const {
  const float x = float(point.x);
  const float y = float(point.y);
  // Points outside the control never hit.
  if (!DuiLib::CRenderEngine::ToSkRect(m_rcItem).contains(x, y)) return kHitNothing;
  Orvo::SkRect inner = frame_;
  inner.inset(kEdgeGrip, kEdgeGrip);
  Orvo::SkRect outer = frame_;
  outer.inset(-kEdgeGrip, -kEdgeGrip);
  // Deeper inside than the grip moves the frame; within the grip on either side of an edge grabs
  // that edge, and where two bands meet, a corner.
  if (inner.contains(x, y)) return kHitMove;
  if (!outer.contains(x, y)) return kHitNothing;
  if (x <= inner.fLeft) {
    if (y <= inner.fTop) return kHitTopLeft;
    if (y >= inner.fBottom) return kHitBottomLeft;
    return kHitLeft;
  }
  // Between the left and right bands the point is outside inner but inside outer, so it lies in
  // the top or bottom band.
  if (x < inner.fRight) return y <= inner.fTop ? kHitTop : kHitBottom;
  if (y <= inner.fTop) return kHitTopRight;
  if (y >= inner.fBottom) return kHitBottomRight;
  return kHitRight;
}

bool ImageEditUI::MoveFrame(int hit, int dx, int dy) {
  if (!laidOut_) return false;
  const Orvo::SkRect& I = imageRect_;
  Orvo::SkRect& C = frame_;
  // shrinkX and shrinkY say how far a side can narrow before reaching kMinFrame; toward* is the
  // distance from each frame edge to the image edge, at most 0 for left and top while the frame
  // lies inside the image. A frame 10 pixels inside the left gives towardLeft -10, so a left drag
  // of dx -30 moves only 10.
  const int shrinkX = int(C.width() - kMinFrame);
  const int shrinkY = int(C.height() - kMinFrame);
  const int towardLeft = int(I.fLeft - C.fLeft);
  const int towardTop = int(I.fTop - C.fTop);
  const int towardRight = int(I.fRight - C.fRight);
  const int towardBottom = int(I.fBottom - C.fBottom);
  int x = 0;
  int y = 0;
  // Three independent switches: the first moves the whole frame or its left edge, the second the
  // right edge, the third the top or bottom, so a corner takes x from one and y from another.
  switch (hit) {
    case kHitMove:
      x = ImageUtils::Clamp(dx, towardLeft, towardRight);
      y = ImageUtils::Clamp(dy, towardTop, towardBottom);
      C.offset(float(x), float(y));
      break;
    case kHitTopLeft:
    case kHitBottomLeft:
    case kHitLeft:
      x = ImageUtils::Clamp(dx, towardLeft, shrinkX);
      C.fLeft += float(x);
      break;
    default:
      break;
  }
  switch (hit) {
    case kHitTopRight:
    case kHitBottomRight:
    case kHitRight:
      x = ImageUtils::Clamp(dx, -shrinkX, towardRight);
      C.fRight += float(x);
      break;
    default:
      break;
  }
  switch (hit) {
    case kHitTopLeft:
    case kHitTopRight:
    case kHitTop:
      y = ImageUtils::Clamp(dy, towardTop, shrinkY);
      C.fTop += float(y);
      break;
    case kHitBottomLeft:
    case kHitBottomRight:
    case kHitBottom:
      y = ImageUtils::Clamp(dy, -shrinkY, towardBottom);
      C.fBottom += float(y);
      break;
    default:
      break;
  }
  // Nothing moved after clamping: the crop is kept and false stops DoEvent from advancing last_,
  // so travel is measured from the last point that moved the frame.
  if (x == 0 && y == 0) return false;
  StoreCrop();
  return true;
}

void ImageEditUI::StoreCrop() {
  if (!photo_ || scale_ <= 0) return;
  // Back to picture pixels, bounded by the picture: at scale_ 1/3 a frame 33.3333 pixels wide
  // gives 99.9999, which NonNegative counts as 100; an offset left of the image counts as 0.
  photo_->cropX = std::min(NonNegative((frame_.fLeft - imageRect_.fLeft) / scale_), width_);
  photo_->cropY = std::min(NonNegative((frame_.fTop - imageRect_.fTop) / scale_), height_);
  photo_->cropWidth = std::min(NonNegative(frame_.width() / scale_), width_ - photo_->cropX);
  photo_->cropHeight = std::min(NonNegative(frame_.height() / scale_), height_ - photo_->cropY);
}

std::wstring ImageEditUI::SizeText() const {
  if (!photo_) return L"";
  return std::to_wstring(photo_->cropWidth) + L"x" + std::to_wstring(photo_->cropHeight);
}

void ImageEditUI::DoEvent(DuiLib::TEventUI& event) {
  switch (event.Type) {
    case DuiLib::UIEVENT_MOUSEMOVE:
      // Without a drag, only the part under the pointer is tracked, for the cursor.
      if (!dragging_) {
        hit_ = HitTest(event.ptMouse);
      } else if (MoveFrame(hit_, event.ptMouse.x - last_.x, event.ptMouse.y - last_.y)) {
        last_ = event.ptMouse;
        Invalidate();
      }
      return;
    case DuiLib::UIEVENT_BUTTONDOWN:
      // Before the first layout the frame has no place, so presses hit nothing.
      hit_ = laidOut_ ? HitTest(event.ptMouse) : int(kHitNothing);
      if (hit_ == kHitNothing) {
        if (m_pManager) m_pManager->ReleaseCapture();
        return;
      }
      dragging_ = true;
      last_ = event.ptMouse;
      return;
    case DuiLib::UIEVENT_BUTTONUP:
      dragging_ = false;
      if (m_pManager) m_pManager->ReleaseCapture();
      return;
    case DuiLib::UIEVENT_SETCURSOR: {
      // The cursor follows the part last hit-tested, which stays fixed during a drag: diagonal
      // arrows on corners, straight ones on edges, arrow elsewhere.
      int cursor = IDC_ARROW;
      switch (hit_) {
        case kHitMove:
          cursor = IDC_SIZEALL;
          break;
        case kHitTopLeft:
        case kHitBottomRight:
          cursor = IDC_SIZENWSE;
          break;
        case kHitTopRight:
        case kHitBottomLeft:
          cursor = IDC_SIZENESW;
          break;
        case kHitTop:
        case kHitBottom:
          cursor = IDC_SIZENS;
          break;
        case kHitLeft:
        case kHitRight:
          cursor = IDC_SIZEWE;
          break;
        default:
          break;
      }
      ::SetCursor(::LoadCursor(nullptr, cursor));
      return;
    }
    default:
      CLabelUI::DoEvent(event);
  }
}

void ImageEditUI::DoPaint(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) {
  Orvo::GraphicsContext& gc = info.context;
  Orvo::SkRect item = DuiLib::CRenderEngine::ToSkRect(m_rcItem);
  item.offset(offset.fX, offset.fY);
  if (m_dwBackColor) gc.fillRect(item, m_dwBackColor);
  // Beyond the background nothing is drawn until layout succeeds.
  if (!Layout()) return;
  gc.save();
  gc.clipRect(item);
  Orvo::SkRect I = imageRect_;
  I.offset(offset.fX, offset.fY);
  Orvo::SkRect C = frame_;
  C.offset(offset.fX, offset.fY);
  gc.drawImage(*display_, I);
  // Darken what is cut away: above, below, left and right of the frame.
  gc.fillRect(Orvo::SkRect::MakeLTRB(I.fLeft, I.fTop, I.fRight, C.fTop), kShade);
  gc.fillRect(Orvo::SkRect::MakeLTRB(I.fLeft, C.fBottom, I.fRight, I.fBottom), kShade);
  // The left and right strips span only the frame's height, so they do not overlap the top and
  // bottom strips and darken twice.
  gc.fillRect(Orvo::SkRect::MakeLTRB(I.fLeft, C.fTop, C.fLeft, C.fBottom), kShade);
  gc.fillRect(Orvo::SkRect::MakeLTRB(C.fRight, C.fTop, I.fRight, C.fBottom), kShade);
  gc.strokeRect(C, kFrameColour, 1);
  const float midX = (C.fLeft + C.fRight) / 2;
  const float midY = (C.fTop + C.fBottom) / 2;
  // Eight handles, on the corners and edge midpoints, each a kHandleSize square centred on its
  // point.
  const Orvo::SkPoint handles[] = {{C.fLeft, C.fTop},     {C.fRight, C.fTop}, {C.fLeft, C.fBottom},
                                   {C.fRight, C.fBottom}, {midX, C.fTop},     {midX, C.fBottom},
                                   {C.fLeft, midY},       {C.fRight, midY}};
  for (const Orvo::SkPoint& centre : handles)
    gc.fillRoundRect(Orvo::SkRect::MakeXYWH(centre.fX - kHandleSize / 2,
                                            centre.fY - kHandleSize / 2, kHandleSize, kHandleSize),
                     kHandleRadius, kHandleRadius, kHandleColour);
  const std::wstring text = SizeText();
  const SIZE extent = m_pManager ? m_pManager->GetTextSize(text, L"12") : SIZE{0, 0};
  // The label sits kLabelMargin inside the frame's top-left corner and is the text extent plus
  // kLabelMargin wide and tall: text 60x16 gives a 70x26 box with the text centred.
  const RECT box{int(C.fLeft) + kLabelMargin, int(C.fTop) + kLabelMargin,
                 int(C.fLeft) + kLabelMargin + extent.cx + kLabelMargin,
                 int(C.fTop) + kLabelMargin + extent.cy + kLabelMargin};
  // The optional skin image is placed at the box, turned into control-relative coordinates by
  // taking away the control's origin and the paint offset; the rounded label is filled after it.
  if (!sizeBackImage_.empty())
    paintImage(info, offset,
               ImageUtils::SkinImageAt(sizeBackImage_, box.left - m_rcItem.left - int(offset.fX),
                                       box.top - m_rcItem.top - int(offset.fY),
                                       box.right - box.left, box.bottom - box.top));
  gc.fillRoundRect(DuiLib::CRenderEngine::ToSkRect(box), kLabelRadius, kLabelRadius, kLabelColour);
  DuiLib::CRenderEngine::DrawText(gc, m_pManager, box, text, kLabelText, L"12",
                                  DuiLib::DT_SINGLELINE | DuiLib::DT_CENTER | DuiLib::DT_VCENTER);
  // Removes the clip set for the frame drawing.
  gc.restore();
}
