// The timeline of the music-video editor (skin tag "Timeline", made by the
// editor page's CreateControl): a strip of 160 x 90 thumbnails, one per
// timeline entry of the workspace (the title first, then the photos), the
// music strip under it, the play cursor, a horizontal scroll bar, selection,
// deletion, drag-to-reorder and the subtitle button of the selected picture.
//
// Attributes besides the label's: "margin" (gap above the music strip, 5),
// "elementmargin" (gap between pictures, 2), "thumbimage", "flagimage",
// "seekimage", "musicbackimage", "musiciconimage", "subtitleimage",
// "subtitlehoverimage", "deleteimage", "deletehoverimage".
//
// Notifications (sender: the control): "OnSelectedEntry" (the selected id),
// "OnDelete" (0), "OnEditSubtitle" (the entry's id).
//
// Threads: everything runs on the UI thread. Thumbnails are decoded on
// "MainThread" thread 1 through the engine's "ImageCache"; until one lands
// its picture is a placeholder, and its landing (posted back to the UI thread
// through a weak pointer) repaints the control. Painting never decodes.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/fundo/weak_ptr.h"
#include "platform/skindo/controls/label.h"
#include "platform/trimora/event_listener.h"

namespace Orvo {
class Image;
}

class Workspace;

class TimelineUI : public DuiLib::CLabelUI, public trimora::EventListener {
 public:
  // Selection ids besides the entries' (kTitleEntryId, kFirstPhotoEntryId +
  // index of Workspace.h), and hit regions.
  static constexpr int kNoSelection = 0;
  static constexpr int kMusicId = 1;
  enum Region : int {
    kRegionNone = 0,
    kRegionPictures = 1,
    kRegionMusic = 2,
    kRegionScrollBar = 3,
    kRegionDelete = 4,
    kRegionSubtitle = 5,
  };
  // Thumbnail box and the strip's fixed offsets.
  static constexpr int kThumbWidth = 160;
  static constexpr int kThumbHeight = 90;
  static constexpr int kStripTop = 16;
  static constexpr int kStripBottom = kStripTop + kThumbHeight;
  static constexpr int kDragTimerId = 10;
  // Placeholder of a picture whose thumbnail has not landed yet.
  static constexpr DuiLib::ARGB kPlaceholderColor = 0xFFD8D8D8;
  // The cross over the placeholder of a photo whose file is missing.
  static constexpr DuiLib::ARGB kMissingMarkColor = 0xFFE04040;
  static constexpr float kMissingInset = 24;

  TimelineUI();
  ~TimelineUI() override;

  const wchar_t* GetClass() const override;
  // "Timeline" gives the control.
  void* GetInterface(const wchar_t* name) override;
  // Cursor messages are wanted.
  UINT GetControlFlags() const override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void DoEvent(DuiLib::TEventUI& event) override;
  void DoPaint(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) override;

  // The workspace's events (playback, changes).
  void OnEvent(int64_t position, int64_t duration, int type, int value, int id) override;

  // Joins the workspace's listeners and works on it until removeListener.
  void addListener(Workspace* workspace);
  void removeListener();
  // The selected id: 0 none, 1 music, 10 title, 300 + index a photo.
  int selection() const { return selection_; }

  // Read-outs of the view (pixels).
  int scroll() const { return scroll_; }
  int contentWidth() const;
  int elementCount() const;
  bool hasMusic() const;
  int64_t position() const { return position_; }
  // The hit region of a point in window coordinates.
  int HitTest(POINT point) const;
  // Element `index`'s rectangle in window coordinates at the current scroll.
  RECT ElementRect(int index) const;
  // The music strip in window coordinates (shown only with music).
  RECT MusicRect() const;
  // True when element `index` has its thumbnail (false: the placeholder).
  bool HasThumbnail(int index) const;
  // True when element `index` shows the edited flag; its subtitle button
  // reads "编辑字幕" (true) or "添加字幕".
  bool IsEdited(int index) const;
  bool HasSubtitles(int index) const;
  // True when element `index` is a photo whose file is missing (drawn as a
  // crossed-out placeholder).
  bool IsMissing(int index) const;

 private:
  struct Element;
  struct MusicElement;

  int Pitch() const { return kThumbWidth + elementMargin_; }
  void Rebuild();
  void RequestThumbnail(const std::string& utf8Path);
  void OnThumbnailLanded(const std::string& utf8Path, std::shared_ptr<Orvo::Image> image);

  // Index of the picture element under a window point, or -1.
  int ElementAt(POINT point) const;
  int ElementIndexOfId(int id) const;
  // x of a time inside the content (not scrolled).
  int TimeToX(int64_t time) const;
  void SetScroll(int value);
  void ScrollToSelection();
  void FollowPlayback();
  void Select(int id);

  void OnButtonDown(const DuiLib::TEventUI& event);
  void OnButtonUp(const DuiLib::TEventUI& event);
  void OnMouseMove(const DuiLib::TEventUI& event);
  void OnDragTimer();
  void StartDragCursor();
  void EndDrag();

  void PaintElements(DuiLib::PaintInfo& info, const RECT& rc);
  void PaintSelectionAndCursor(DuiLib::PaintInfo& info, const RECT& rc);
  void PaintMusic(DuiLib::PaintInfo& info, const RECT& rc);
  void PaintImageAt(DuiLib::PaintInfo& info, const std::wstring& image, const RECT& dest);

  Workspace* workspace_ = nullptr;
  std::vector<Element> elements_;
  std::vector<MusicElement> musicElements_;
  // Thumbnails asked of the warm-up and not landed yet.
  std::set<std::string> pending_;
  int selection_ = kNoSelection;
  int64_t position_ = 0;
  int64_t duration_ = 1;
  bool playing_ = false;
  int scroll_ = 0;
  int hover_ = kRegionNone;
  int pressRegion_ = kRegionNone;
  POINT pressPoint_{};
  int pressScroll_ = 0;
  bool dragging_ = false;
  HCURSOR dragCursor_ = nullptr;

  RECT deleteRect_{};
  RECT subtitleRect_{};
  RECT thumbRect_{};

  int margin_ = 5;
  int elementMargin_ = 2;
  std::wstring thumbImage_;
  std::wstring flagImage_;
  std::wstring seekImage_;
  std::wstring musicBackImage_;
  std::wstring musicIconImage_;
  std::wstring subtitleImage_;
  std::wstring subtitleHoverImage_;
  std::wstring deleteImage_;
  std::wstring deleteHoverImage_;

  base::WeakPtrFactory<TimelineUI> weakFactory_{this};
};
