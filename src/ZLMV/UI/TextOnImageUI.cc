/*
 * Keeps one SubtitleItem per subtitle: its record, its wide text and its rectangle in control
 * coordinates. LayoutItems runs during painting. It fits the picture into the control, measures
 * each flagged item's text in a font reduced by the same factor, and positions it with the
 * engine's placement rule. Setters and mouse or key actions change the selected item and flag it
 * for the next layout. Drags and nudges move rectangles directly and write the position back as
 * fractions of the picture rectangle. Selection changes are reported through the switch
 * notification.
 */
#include "ZLMV/UI/TextOnImageUI.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <functional>

#include "ZLMV/UI/ImageUtils.h"
#include "platform/fundo/strings.h"
#include "platform/orvo/image.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/core/render_engine.h"
#include "platform/skindo/core/resource_manager.h"
#include "platform/skindo/window/window_api.h"
#include "platform/trimora/scene_renderer.h"

namespace {

constexpr float kMinTextWidth = 60;
constexpr float kMinTextHeight = 12;
constexpr int kNewFontSize = 24;
// The delete button's corner lies this far right of and above the item.
constexpr float kDeleteOffset = 12;

Orvo::SkRect Offset(Orvo::SkRect rect, const DuiLib::SkPoint& offset) {
  rect.offset(offset.fX, offset.fY);
  return rect;
}

RECT ToRect(const Orvo::SkRect& rect) {
  return RECT{int(rect.fLeft), int(rect.fTop), int(rect.fRight), int(rect.fBottom)};
}

}  // namespace

// A new item starts with colour 0, anchor 0 and a font size of 24 picture pixels.
TextOnImageUI::SubtitleItem::SubtitleItem() {
  subtitle.color = 0;
  subtitle.fontSize = kNewFontSize;
  subtitle.anchor = 0;
}

TextOnImageUI::TextOnImageUI() = default;
TextOnImageUI::~TextOnImageUI() = default;

const wchar_t* TextOnImageUI::GetClass() const { return L"TextOnImageUI"; }

void* TextOnImageUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"TextOnImage") == 0) return this;
  return CLabelUI::GetInterface(name);
}

UINT TextOnImageUI::GetControlFlags() const {
  return DuiLib::UIFLAG_TABSTOP | DuiLib::UIFLAG_SETCURSOR;
}

void TextOnImageUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const std::wstring key = name ? name : L"";
  if (key == L"deletebtnimage")
    deleteImage_ = value ? value : L"";
  else if (key == L"deletebtnhoverimage")
    deleteHoverImage_ = value ? value : L"";
  else
    CLabelUI::SetAttribute(name, value);
}

void TextOnImageUI::SetPicture(trimora::PicturePtr picture, int pictureWidth, int pictureHeight) {
  // Clearing first means a rejected picture or size leaves no picture rather than the old one.
  picture_.reset();
  image_.reset();
  if (picture && picture->width() > 0 && picture->height() > 0 && pictureWidth > 0 &&
      pictureHeight > 0) {
    picture_ = std::move(picture);
    image_ = ImageUtils::ToImage(*picture_);
  }
  // Without an image the size is zeroed too, so no later layout uses a stale size.
  pictureWidth_ = image_ ? pictureWidth : 0;
  pictureHeight_ = image_ ? pictureHeight : 0;
  // The emptied rectangle forces LayoutItems to compare unequal and place everything again.
  pictureRect_ = {};
  for (SubtitleItem& item : items_) item.needsLayout = true;
  Invalidate();
}

void TextOnImageUI::SetSubtitles(const std::vector<trimora::MVSubtitle>& list, int selectIndex) {
  // Resizing keeps existing items but overwrites their records. Old rectangles stay until the next
  // layout re-measures them.
  items_.resize(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    items_[i].subtitle = list[i];
    items_[i].text = base::UTF8ToWide(list[i].text);
    items_[i].needsLayout = true;
  }
  const int count = static_cast<int>(items_.size());
  // Example with 3 items: index -5 selects 0, index 2 selects 2, index 3 selects none.
  if (count == 0)
    selected_ = -1;
  else if (selectIndex < 0)
    selected_ = 0;
  else
    selected_ = selectIndex < count ? selectIndex : -1;
  // The hover and drag indices may not refer to the new list, so both are cleared.
  hit_ = kHitNothing;
  dragging_ = false;
  UpdateDeleteButton();
  Invalidate();
  Notify(kNotifySwitch, static_cast<WPARAM>(selected_));
}

void TextOnImageUI::GetSubtitles(std::vector<trimora::MVSubtitle>* out) {
  out->clear();
  std::vector<SubtitleItem> kept;
  int selected = -1;
  // Delete-button and nothing codes survive as they are. An item index becomes nothing unless its
  // item is kept, in which case the loop remaps it.
  int hit = hit_ < 0 ? hit_ : kHitNothing;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].subtitle.text.empty()) continue;
    // Indices are remapped to positions in the kept list. With items A, "", C and C selected, the
    // selection goes from 2 to 1.
    if (static_cast<int>(i) == selected_) selected = static_cast<int>(kept.size());
    if (static_cast<int>(i) == hit_) hit = static_cast<int>(kept.size());
    out->push_back(items_[i].subtitle);
    kept.push_back(std::move(items_[i]));
  }
  items_ = std::move(kept);
  selected_ = selected;
  hit_ = hit;
  // A drag needs an item under the pointer, so it ends when that item was removed.
  if (hit_ < 0) dragging_ = false;
  UpdateDeleteButton();
}

void TextOnImageUI::ChangeSelected(const std::function<void(SubtitleItem&)>& change) {
  if (selected_ < 0 || static_cast<std::size_t>(selected_) >= items_.size()) return;
  SubtitleItem& item = items_[static_cast<std::size_t>(selected_)];
  change(item);
  // Text or font changes alter the size, so the item is re-measured and re-placed by its anchor at
  // the next layout.
  item.needsLayout = true;
  Invalidate();
}

void TextOnImageUI::SetText(const std::wstring& text) {
  ChangeSelected([&](SubtitleItem& item) {
    item.text = text;
    item.subtitle.text = base::WideToUTF8(text);
  });
}

void TextOnImageUI::SetFont(const std::optional<std::wstring>& face, std::optional<int> size) {
  ChangeSelected([&](SubtitleItem& item) {
    // Only the fields passed in change; a missing face or size keeps the current one.
    if (face) item.subtitle.fontName = *face;
    if (size) item.subtitle.fontSize = *size;
  });
}

void TextOnImageUI::SetColor(uint32_t argb) {
  ChangeSelected([&](SubtitleItem& item) { item.subtitle.color = argb; });
}

void TextOnImageUI::SetAnchor(int anchor) {
  ChangeSelected([&](SubtitleItem& item) { item.subtitle.anchor = anchor; });
}

void TextOnImageUI::DeleteSelected() {
  // Later items shift down by one, which is why the selection and hover are reset rather than
  // kept.
  if (selected_ >= 0) items_.erase(items_.begin() + selected_);
  selected_ = -1;
  hit_ = kHitNothing;
  dragging_ = false;
  UpdateDeleteButton();
  Invalidate();
  Notify(kNotifySwitch, static_cast<WPARAM>(-1));
}

// This does not repaint; callers invalidate themselves.
void TextOnImageUI::Select(int index) {
  selected_ = index;
  UpdateDeleteButton();
}

int TextOnImageUI::HitTest(POINT point) const {
  const float x = float(point.x);
  const float y = float(point.y);
  // The button is only tested while an item is selected, and it takes precedence over any item
  // beneath it.
  if (selected_ >= 0 && deleteButton_.contains(x, y)) return kHitDelete;
  // The first item in list order that contains the point is reported.
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].rect.contains(x, y)) return static_cast<int>(i);
  return kHitNothing;
}

void TextOnImageUI::PlaceSubtitle(trimora::MVSubtitle* subtitle, Orvo::SkRect* rect,
                                  const Orvo::SkRect& P) {
  // An empty picture rectangle would make the divisions below divide by zero.
  if (P.isEmpty()) return;
  const float w = rect->width();
  const float h = rect->height();
  // The engine's rule, so the editor and the video agree.
  int left = 0;
  int top = 0;
  trimora::SceneRenderer::PlaceSubtitle(*subtitle, int(w), int(h), int(P.width()), int(P.height()),
                                        &left, &top);
  // Truncation keeps the rectangle on whole pixels. Example: P.fLeft 10, engine left 50 gives x
  // 60, and with a P width of 200, relX becomes 0.25.
  const float x = std::trunc(P.fLeft + float(left));
  const float y = std::trunc(P.fTop + float(top));
  *rect = Orvo::SkRect::MakeXYWH(x, y, w, h);
  subtitle->relX = (x - P.fLeft) / P.width();
  subtitle->relY = (y - P.fTop) / P.height();
}

void TextOnImageUI::KeepInside(Orvo::SkRect* rect, const Orvo::SkRect& P) {
  // Width and height are truncated so every rebuilt rectangle has whole-pixel size.
  const float w = std::trunc(rect->width());
  const float h = std::trunc(rect->height());
  // Example: P spans 0..200 and a 100-wide rectangle sits at -150, so its right edge is -50, which
  // is below 20. It moves to left -80, leaving 20 pixels on the picture.
  if (rect->fRight < P.fLeft + kKeepVisible)
    *rect = Orvo::SkRect::MakeXYWH(P.fLeft + kKeepVisible - w, rect->fTop, w, h);
  if (rect->fLeft > P.fRight - kKeepVisible)
    *rect = Orvo::SkRect::MakeXYWH(P.fRight - kKeepVisible, rect->fTop, w, h);
  // The top test runs last, so a rectangle taller than P keeps its top on P's top.
  if (rect->fBottom > P.fBottom) *rect = Orvo::SkRect::MakeXYWH(rect->fLeft, P.fBottom - h, w, h);
  if (rect->fTop < P.fTop) *rect = Orvo::SkRect::MakeXYWH(rect->fLeft, P.fTop, w, h);
}

void TextOnImageUI::MoveSelected(float dx, float dy) {
  if (selected_ < 0 || pictureRect_.isEmpty()) return;
  SubtitleItem& item = items_[static_cast<std::size_t>(selected_)];
  item.rect.offset(dx, dy);
  KeepInside(&item.rect, pictureRect_);
  // Anchor 9 is stored together with relX and relY, which are measured from the picture's corner
  // as fractions of its size.
  item.subtitle.anchor = 9;
  item.subtitle.relX = (item.rect.fLeft - pictureRect_.fLeft) / pictureRect_.width();
  item.subtitle.relY = (item.rect.fTop - pictureRect_.fTop) / pictureRect_.height();
  UpdateDeleteButton();
  Invalidate();
  Notify(kNotifySwitch, static_cast<WPARAM>(selected_));
}

std::wstring TextOnImageUI::FontIdFor(const trimora::MVSubtitle& subtitle) const {
  // Fonts shrink with the picture: size 24 at reduction 2 becomes 12, and never less than 1.
  const int size = std::max(1, static_cast<int>(float(subtitle.fontSize) / reduction_));
  const std::wstring id = subtitle.fontName + std::to_wstring(size);
  const std::wstring group = m_pManager ? m_pManager->GetResourceGroup() : std::wstring();
  // Each face and size pair is registered once per resource group and then reused by its id.
  if (!DuiLib::CResourceManager::hasFont(group, id)) {
    Orvo::Font font;
    font.family = subtitle.fontName;
    font.size = size;
    DuiLib::CResourceManager::addFont(group, id, font);
  }
  return id;
}

void TextOnImageUI::UpdateDeleteButton() {
  deleteButton_ = {};
  if (selected_ < 0 || static_cast<std::size_t>(selected_) >= items_.size()) return;
  const Orvo::SkRect& rect = items_[static_cast<std::size_t>(selected_)].rect;
  // The button overlaps the item's top-right corner. With right 300 and top 40 it goes to 288, 28;
  // a picture right edge of 295 pulls it back to 278.
  float left = rect.fRight - kDeleteOffset;
  float top = rect.fTop - kDeleteOffset;
  if (left + kDeleteButtonSize > pictureRect_.fRight)
    left = pictureRect_.fRight - kDeleteButtonSize;
  if (top < pictureRect_.fTop) top = pictureRect_.fTop;
  deleteButton_ = Orvo::SkRect::MakeXYWH(left, top, kDeleteButtonSize, kDeleteButtonSize);
}

void TextOnImageUI::LayoutItems() {
  if (!image_) return;
  const ImageUtils::Placement placed =
      ImageUtils::FitInside(float(pictureWidth_), float(pictureHeight_),
                            Orvo::SkRect::MakeLTRB(float(m_rcItem.left), float(m_rcItem.top),
                                                   float(m_rcItem.right), float(m_rcItem.bottom)));
  // A control without a size yet: nothing can be placed.
  if (!placed.valid()) return;
  // If the placement moved or was rescaled, every item's rectangle is out of date, not only the
  // flagged ones.
  if (placed.rect.fLeft != pictureRect_.fLeft || placed.rect.fTop != pictureRect_.fTop ||
      placed.factor != reduction_ || placed.rect.width() != pictureRect_.width())
    for (SubtitleItem& item : items_) item.needsLayout = true;
  pictureRect_ = placed.rect;
  reduction_ = placed.factor;
  for (SubtitleItem& item : items_) {
    if (!item.needsLayout) continue;
    item.needsLayout = false;
    SIZE extent{0, 0};
    if (m_pManager) extent = m_pManager->GetTextSize(item.text, FontIdFor(item.subtitle));
    // The 60x12 minimum keeps an empty or tiny text large enough to click.
    item.rect = Orvo::SkRect::MakeWH(std::max(float(extent.cx), kMinTextWidth),
                                     std::max(float(extent.cy), kMinTextHeight));
    PlaceSubtitle(&item.subtitle, &item.rect, pictureRect_);
  }
  UpdateDeleteButton();
}

void TextOnImageUI::DoPaint(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) {
  Orvo::GraphicsContext& gc = info.context;
  const Orvo::SkRect item = Offset(DuiLib::CRenderEngine::ToSkRect(m_rcItem), offset);
  if (m_dwBackColor) gc.fillRect(item, m_dwBackColor);
  if (!image_) return;
  LayoutItems();
  if (pictureRect_.isEmpty()) return;
  gc.save();
  gc.clipRect(item);
  // As the video shows it: fitted to the scene, small pictures enlarged.
  const ImageUtils::Placement shown =
      ImageUtils::Fit(float(image_->width()), float(image_->height()), pictureRect_);
  // The shown image can have fewer pixels than the size given to SetPicture; Fit stretches it over
  // the same rectangle.
  if (shown.valid()) gc.drawImage(*image_, Offset(shown.rect, offset));
  for (const SubtitleItem& entry : items_) {
    RECT box = ToRect(Offset(entry.rect, offset));
    DuiLib::CRenderEngine::DrawText(gc, m_pManager, box, entry.text, entry.subtitle.color,
                                    FontIdFor(entry.subtitle), DuiLib::DT_SINGLELINE);
  }
  if (selected_ >= 0 && static_cast<std::size_t>(selected_) < items_.size()) {
    const SubtitleItem& entry = items_[static_cast<std::size_t>(selected_)];
    gc.strokeRect(Offset(entry.rect, offset), entry.subtitle.color, 1);
    // The hover image is used only when one is set; otherwise the normal image stays.
    const std::wstring& image =
        hit_ == kHitDelete && !deleteHoverImage_.empty() ? deleteHoverImage_ : deleteImage_;
    // Skin image positions are relative to the control, so the button's control coordinates are
    // shifted by the control's origin.
    if (!image.empty())
      paintImage(info, offset,
                 ImageUtils::SkinImageAt(image, int(deleteButton_.fLeft) - m_rcItem.left,
                                         int(deleteButton_.fTop) - m_rcItem.top, kDeleteButtonSize,
                                         kDeleteButtonSize));
  }
  gc.restore();
}

void TextOnImageUI::DoEvent(DuiLib::TEventUI& event) {
  switch (event.Type) {
    case DuiLib::UIEVENT_MOUSEMOVE:
      if (dragging_ && hit_ >= 0 && selected_ >= 0) {
        // The movement is measured from the previous event, so each step moves by its own delta.
        const float dx = float(event.ptMouse.x - last_.x);
        const float dy = float(event.ptMouse.y - last_.y);
        last_ = event.ptMouse;
        MoveSelected(dx, dy);
      } else {
        const int hit = HitTest(event.ptMouse);
        // A repaint is needed only when hovering enters or leaves the delete button, because that
        // swaps its image.
        if ((hit == kHitDelete) != (hit_ == kHitDelete)) Invalidate();
        hit_ = hit;
      }
      return;
    case DuiLib::UIEVENT_BUTTONDOWN: {
      if (!image_) return;
      hit_ = HitTest(event.ptMouse);
      if (hit_ == kHitDelete) {
        DeleteSelected();
      } else if (hit_ >= 0) {
        dragging_ = true;
        last_ = event.ptMouse;
        Select(hit_);
        Invalidate();
        Notify(kNotifySwitch, static_cast<WPARAM>(hit_));
        return;
      }
      // A click on the delete button or on empty space releases the capture, and the current
      // selection is left unchanged.
      if (m_pManager) m_pManager->ReleaseCapture();
      return;
    }
    case DuiLib::UIEVENT_BUTTONUP:
      dragging_ = false;
      if (m_pManager) m_pManager->ReleaseCapture();
      return;
    // Over an item the cursor shows the move shape, otherwise the arrow.
    case DuiLib::UIEVENT_SETCURSOR:
      ::SetCursor(::LoadCursor(nullptr, hit_ >= 0 ? IDC_SIZEALL : IDC_ARROW));
      return;
    case DuiLib::UIEVENT_KEYDOWN:
      if (selected_ >= 0) {
        switch (event.wParam) {
          case VK_LEFT:
            // Arrow keys nudge by one control pixel through the same path as a drag. Other keys go
            // on to the label.
            MoveSelected(-1, 0);
            return;
          case VK_UP:
            MoveSelected(0, -1);
            return;
          case VK_RIGHT:
            MoveSelected(1, 0);
            return;
          case VK_DOWN:
            MoveSelected(0, 1);
            return;
          case VK_DELETE:
            DeleteSelected();
            return;
          default:
            break;
        }
      }
      break;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}
