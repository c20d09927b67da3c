// The picture of the subtitle editor with its subtitles (skin tag
// "TextOnImage"): it shows the picture fitted into the control (never
// enlarged) and each subtitle at its anchor, lets the user select one, drag
// it or nudge it with the arrow keys (it then has a free position) and delete
// it with its delete button or the Delete key. Subtitle sizes and positions
// refer to the picture size given to SetPicture (the video's size); they are
// drawn reduced by the same factor as the picture.
//
// Attributes: "deletebtnimage", "deletebtnhoverimage"; the rest are the
// label's. Notification "OnSubtitleSwitch": wParam is the selected index
// (-1 for none), counted in the items as they are when it is sent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/orvo/geometry.h"
#include "platform/skindo/controls/label.h"
#include "platform/trimora/image_cache.h"
#include "platform/trimora/mv_types.h"

namespace Orvo {
class Image;
}

class TextOnImageUI : public DuiLib::CLabelUI {
 public:
  static constexpr wchar_t kNotifySwitch[] = L"OnSubtitleSwitch";
  // Codes of HitTest besides item indices.
  static constexpr int kHitDelete = -1;
  static constexpr int kHitNothing = -2;
  static constexpr int kDeleteButtonSize = 17;
  // What stays on the picture horizontally when a subtitle is dragged out.
  static constexpr int kKeepVisible = 20;

  struct SubtitleItem {
    SubtitleItem();
    bool needsLayout = true;
    trimora::MVSubtitle subtitle;
    std::wstring text;
    Orvo::SkRect rect;  // control coordinates
  };

  TextOnImageUI();
  ~TextOnImageUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  UINT GetControlFlags() const override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void DoEvent(DuiLib::TEventUI& event) override;
  void DoPaint(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) override;

  // The picture as shown to the user (shared, never copied) and the size in
  // pixels that subtitle positions and sizes refer to. An empty picture or
  // size leaves no picture.
  void SetPicture(trimora::PicturePtr picture, int pictureWidth, int pictureHeight);
  bool HasPicture() const { return image_ != nullptr; }

  // Items take the list's fields; selectIndex is selected (negative: the
  // first, none when empty; past the end: none). Sends "OnSubtitleSwitch".
  void SetSubtitles(const std::vector<trimora::MVSubtitle>& list, int selectIndex);
  // The subtitles with text, in order; items without text are removed and
  // the selection follows its item (none when it was removed).
  void GetSubtitles(std::vector<trimora::MVSubtitle>* out);

  // Setters of the selected item; nothing happens without a selection.
  void SetText(const std::wstring& text) override;
  void SetFont(const std::optional<std::wstring>& face, std::optional<int> size);
  void SetColor(uint32_t argb);
  void SetAnchor(int anchor);
  void DeleteSelected();

  int HitTest(POINT point) const;
  int selected() const { return selected_; }
  const std::vector<SubtitleItem>& items() const { return items_; }
  // Where the picture is drawn (empty without a picture or before a paint).
  const Orvo::SkRect& pictureRect() const { return pictureRect_; }
  const Orvo::SkRect& deleteButton() const { return deleteButton_; }
  // Picture pixels per control pixel (1 when the picture fits).
  float reduction() const { return reduction_; }

  // Lays out the picture rectangle and the items that need it (also done by
  // painting).
  void LayoutItems();

  // The rectangle of a w x h text at the subtitle's anchor in P; relX and
  // relY follow the new place. P must not be empty.
  static void PlaceSubtitle(trimora::MVSubtitle* subtitle, Orvo::SkRect* rect,
                            const Orvo::SkRect& P);
  // Keeps kKeepVisible pixels of the rectangle on P horizontally and all of
  // it vertically.
  static void KeepInside(Orvo::SkRect* rect, const Orvo::SkRect& P);

 private:
  void Select(int index);
  // Applies a change to the selected item and lays it out again.
  void ChangeSelected(const std::function<void(SubtitleItem&)>& change);
  // Moves the selected item by (dx, dy) as a drag does, then notifies.
  void MoveSelected(float dx, float dy);
  std::wstring FontIdFor(const trimora::MVSubtitle& subtitle) const;
  void UpdateDeleteButton();

  trimora::PicturePtr picture_;
  std::shared_ptr<Orvo::Image> image_;
  int pictureWidth_ = 0;
  int pictureHeight_ = 0;
  std::wstring deleteImage_;
  std::wstring deleteHoverImage_;
  std::vector<SubtitleItem> items_;
  int selected_ = -1;
  int hit_ = kHitNothing;
  bool dragging_ = false;
  POINT last_{0, 0};
  Orvo::SkRect pictureRect_;
  Orvo::SkRect deleteButton_;
  float reduction_ = 1;
};
