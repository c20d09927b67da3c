/*
 * Shows the workspace's timeline entries as a horizontally scrolling strip of thumbnails, with a
 * music strip under it, a play cursor and a scroll bar, and turns mouse and key input into
 * selection, seeking, reordering and deletion. Workspace events reach OnEvent, which rebuilds
 * elements_ from the workspace, adjusts selection_ and scroll_, and sends "OnSelectedEntry" to the
 * owner. RequestThumbnail asks for each thumbnail by its UTF-8 path, and the result lands later in
 * OnThumbnailLanded; pending_ stops the same path being asked for twice. Painting stores each
 * element's rect and the delete, subtitle and scroll-thumb rects, and HitTest reads them, so hit
 * testing follows the last paint. A press records pressRegion_ and pressPoint_, and the later
 * moves and the release act on them.
 */
#include "ZLMV/UI/TimelineUI.h"

#include <algorithm>
#include <cwchar>
#include <utility>

#include "ZLMV/UI/ImageUtils.h"
#include "ZLMV/Workspace/Workspace.h"
#include "ZLMain/MainThread.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/location.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/orvo/image.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/core/render_engine.h"
#include "platform/skindo/window/window_api.h"
#include "platform/trimora/edit_engine.h"
#include "platform/trimora/image_cache.h"

namespace {

// Layout sizes in pixels. kContentPadding is added once to the content width after all elements,
// and kFirstLeft is the first thumbnail's offset from the control's left edge.
constexpr int kContentPadding = 20;
constexpr int kFirstLeft = 10;
constexpr int kMusicHeight = 18;
constexpr int kMusicIconSize = 12;
// The delete button is a kDeleteSize square moved kDeleteOverhang up and left from the selected
// thumbnail's top-right corner, so it sits across that corner.
constexpr int kDeleteSize = 17;
constexpr int kDeleteOverhang = 8;
// The subtitle button starts kSubtitleLeft from the thumbnail's left edge, and its top is
// kSubtitleAboveBottom above the thumbnail's bottom.
constexpr int kSubtitleWidth = 103;
constexpr int kSubtitleHeight = 24;
constexpr int kSubtitleLeft = 28;
constexpr int kSubtitleAboveBottom = 32;
// Height of the bottom band where HitTest reports the scroll bar and where the scroll thumb is
// drawn.
constexpr int kScrollBarHeight = 8;
constexpr int kFlagSize = 15;
// The seek image is twice this wide and is centred on the play position's x.
constexpr int kSeekHalfWidth = 8;
// Horizontal movement in pixels from the press point that a press on the pictures needs before
// drag-to-reorder begins.
constexpr int kDragThreshold = 3;
constexpr int kWheelStep = 30;
// Width of the band at each side where the drag timer scrolls the view; the timer fires every
// kDragTimerElapse.
constexpr int kEdgeZone = 30;
constexpr UINT kDragTimerElapse = 100;

constexpr DuiLib::ARGB kSelectionFill = 0x96000000;
constexpr DuiLib::ARGB kSelectionOutline = 0xFF5EA900;
constexpr DuiLib::ARGB kSubtitleText = 0xB3FFFFFF;
constexpr DuiLib::ARGB kSubtitleHoverText = 0xFFFFFFFF;
constexpr DuiLib::ARGB kMusicText = 0xFF333333;
constexpr DuiLib::ARGB kMusicOutline = 0xFFFFA900;

// A null value is parsed as an empty string and gives 0; parsing is base 10, stops at the first
// non-digit, and the result is narrowed to int.
int ToInt(const wchar_t* value) {
  return static_cast<int>(std::wcstol(value ? value : L"", nullptr, 10));
}

// Half-open test: left and top are inside, right and bottom are not, so two touching rects never
// both contain a point.
bool Contains(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
         point.y < rect.bottom;
}

// Zero or negative width or height counts as empty, which covers the RECT{} that DoPaint resets
// to.
bool IsEmpty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

// Works on a copy and returns it shifted; the float offset is truncated to int.
RECT Offset(RECT rect, const DuiLib::SkPoint& offset) {
  ::OffsetRect(&rect, static_cast<int>(offset.fX), static_cast<int>(offset.fY));
  return rect;
}

// A thumbnail scaled to fit the box, proportions kept, centred in it; the
// placeholder while there is none.
void DrawThumbnail(Orvo::GraphicsContext& context, const Orvo::Image* thumbnail,
                   const Orvo::SkRect& box) {
  if (!thumbnail) {
    context.fillRect(box, TimelineUI::kPlaceholderColor);
    return;
  }
  const ImageUtils::Placement place = ImageUtils::Fit(static_cast<float>(thumbnail->width()),
                                                      static_cast<float>(thumbnail->height()), box);
  // When Fit reports no valid placement, nothing is drawn and the box stays as it was.
  if (place.valid()) context.drawImage(*thumbnail, place.rect);
}

// The placeholder of a photo whose file is missing, crossed out.
void DrawMissing(Orvo::GraphicsContext& context, const Orvo::SkRect& box) {
  context.fillRect(box, TimelineUI::kPlaceholderColor);
  // The cross runs between the corners of the inset box, so each line stops kMissingInset short of
  // the edges.
  Orvo::SkRect inner = box;
  inner.inset(TimelineUI::kMissingInset, TimelineUI::kMissingInset);
  context.drawLine({inner.fLeft, inner.fTop}, {inner.fRight, inner.fBottom},
                   TimelineUI::kMissingMarkColor, 3);
  context.drawLine({inner.fRight, inner.fTop}, {inner.fLeft, inner.fBottom},
                   TimelineUI::kMissingMarkColor, 3);
}

// The text after the last separator once trailing separators are gone.
std::wstring FileNameOf(std::wstring path) {
  while (!path.empty() && (path.back() == L'/' || path.back() == L'\\')) path.pop_back();
  // For example, "a/b/c.mp3/" loses its trailing slash and gives "c.mp3". A path with no separator
  // is returned whole, and a path made only of separators gives an empty string.
  const std::size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

// One timeline entry as shown. id is the workspace entry id, start and end are its time span used
// by the play cursor and TimeToX, path is the UTF-8 key that thumbnails are matched by, and rect
// is the window rectangle stored by PaintElements.
struct TimelineUI::Element {
  int id = 0;
  bool isTitle = false;
  int64_t start = 0;
  int64_t end = 0;
  std::string path;
  std::shared_ptr<Orvo::Image> thumbnail;
  bool edited = false;
  bool hasSubtitles = false;
  bool missing = false;
  RECT rect{};
};

// Rebuild creates at most one of these; its id is kMusicId, so selection_ can hold the music
// strip.
struct TimelineUI::MusicElement {
  int id = kMusicId;
  std::wstring name;
};

TimelineUI::TimelineUI() = default;

TimelineUI::~TimelineUI() {
  // Invalidating the weak pointers first makes thumbnail tasks that are still queued drop their
  // result instead of calling into this control. The control then leaves the workspace and frees
  // any drag cursor.
  weakFactory_.InvalidateWeakPtrs();
  removeListener();
  if (dragCursor_) ::DestroyCursor(dragCursor_);
}

const wchar_t* TimelineUI::GetClass() const { return L"TimelineUI"; }

void* TimelineUI::GetInterface(const wchar_t* name) {
  // Only the exact name "Timeline" returns this control; every other name goes to the label.
  if (name && std::wcscmp(name, L"Timeline") == 0) return this;
  return CLabelUI::GetInterface(name);
}

// This flag makes DoEvent receive UIEVENT_SETCURSOR, which it uses to show the hand and drag
// cursors.
UINT TimelineUI::GetControlFlags() const { return DuiLib::UIFLAG_SETCURSOR; }

void TimelineUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const std::wstring key = name ? name : L"";
  const std::wstring text = value ? value : L"";
  // Numeric attributes are floored at 0, and text that does not parse gives 0. Image attributes
  // are stored exactly as given, and unknown names go to the label.
  if (key == L"margin") {
    margin_ = std::max(0, ToInt(value));
  } else if (key == L"elementmargin") {
    elementMargin_ = std::max(0, ToInt(value));
  } else if (key == L"thumbimage") {
    thumbImage_ = text;
  } else if (key == L"flagimage") {
    flagImage_ = text;
  } else if (key == L"seekimage") {
    seekImage_ = text;
  } else if (key == L"musicbackimage") {
    musicBackImage_ = text;
  } else if (key == L"musiciconimage") {
    musicIconImage_ = text;
  } else if (key == L"subtitleimage") {
    subtitleImage_ = text;
  } else if (key == L"subtitlehoverimage") {
    subtitleHoverImage_ = text;
  } else if (key == L"deleteimage") {
    deleteImage_ = text;
  } else if (key == L"deletehoverimage") {
    deleteHoverImage_ = text;
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

void TimelineUI::addListener(Workspace* workspace) {
  // The previous workspace is left first, so the control listens to only one. Passing null just
  // detaches.
  removeListener();
  workspace_ = workspace;
  if (workspace_) workspace_->addListener(this);
}

void TimelineUI::removeListener() {
  if (workspace_) workspace_->removeListener(this);
  workspace_ = nullptr;
}

int TimelineUI::elementCount() const { return static_cast<int>(elements_.size()); }

bool TimelineUI::hasMusic() const { return !musicElements_.empty(); }

int TimelineUI::contentWidth() const {
  // With the default elementMargin_ of 2 the pitch is 162, so five elements give 5 * 162 + 20 =
  // 830.
  return Pitch() * static_cast<int>(elements_.size()) + kContentPadding;
}

RECT TimelineUI::ElementRect(int index) const {
  // Example: index 2, pitch 162, scroll 100, control left 0 gives left = 324 - 100 + 10 = 234 and
  // right = 394. The vertical span is always kStripTop to kStripBottom below the control's top.
  const int left = m_rcItem.left + Pitch() * index - scroll_ + kFirstLeft;
  return RECT{left, m_rcItem.top + kStripTop, left + kThumbWidth, m_rcItem.top + kStripBottom};
}

RECT TimelineUI::MusicRect() const {
  // The strip spans the control's width, starts margin_ below the thumbnails, and is kMusicHeight
  // tall.
  const int top = m_rcItem.top + kStripBottom + margin_;
  return RECT{m_rcItem.left, top, m_rcItem.right - 1, top + kMusicHeight};
}

bool TimelineUI::HasThumbnail(int index) const {
  return index >= 0 && index < elementCount() && elements_[index].thumbnail != nullptr;
}

bool TimelineUI::IsEdited(int index) const {
  return index >= 0 && index < elementCount() && elements_[index].edited;
}

bool TimelineUI::IsMissing(int index) const {
  return index >= 0 && index < elementCount() && elements_[index].missing;
}

bool TimelineUI::HasSubtitles(int index) const {
  return index >= 0 && index < elementCount() && elements_[index].hasSubtitles;
}

int TimelineUI::HitTest(POINT point) const {
  // The delete rect is checked before the rows because it reaches above kStripTop. Below that,
  // rows are chosen by the y offset from the top: the thumbnail row, then the music band (only
  // when there is music), then the bottom band (only when the content is wider than the control).
  // deleteRect_ and subtitleRect_ come from the last paint and are empty when nothing selected
  // drew them.
  if (!Contains(m_rcItem, point)) return kRegionNone;
  if (Contains(deleteRect_, point)) return kRegionDelete;
  const int y = point.y - m_rcItem.top;
  if (y < kStripTop) return kRegionNone;
  if (y < kStripBottom) return Contains(subtitleRect_, point) ? kRegionSubtitle : kRegionPictures;
  if (y < kStripBottom + kMusicHeight + margin_) return hasMusic() ? kRegionMusic : kRegionNone;
  if (m_rcItem.bottom - point.y <= kScrollBarHeight && contentWidth() > GetWidth()) {
    return kRegionScrollBar;
  }
  return kRegionNone;
}

int TimelineUI::ElementAt(POINT point) const {
  // Points outside the strip rows are rejected first; the gaps between thumbnails also return -1.
  if (point.y < m_rcItem.top + kStripTop || point.y >= m_rcItem.top + kStripBottom) return -1;
  for (int i = 0; i < elementCount(); ++i) {
    if (Contains(ElementRect(i), point)) return i;
  }
  return -1;
}

int TimelineUI::ElementIndexOfId(int id) const {
  for (int i = 0; i < elementCount(); ++i) {
    if (elements_[i].id == id) return i;
  }
  return -1;
}

int TimelineUI::TimeToX(int64_t time) const {
  // Returns an unscrolled content x. Example: element 1 spans 4000 to 8000, time 6000, pitch 162
  // gives 162 + 2000 * 160 / 4000 = 242. A time covered by no element, such as one past the last
  // end, maps to contentWidth.
  for (int i = 0; i < elementCount(); ++i) {
    const Element& element = elements_[i];
    if (time >= element.start && time < element.end) {
      return i * Pitch() +
             static_cast<int>((time - element.start) * kThumbWidth / (element.end - element.start));
    }
  }
  return contentWidth();
}

void TimelineUI::SetScroll(int value) {
  // The scroll range is 0 to content width minus control width, floored at 0. For example, content
  // 830 and width 600 give 0 to 230. The control repaints only when the value changes.
  const int most = std::max(0, contentWidth() - GetWidth());
  const int clamped = std::clamp(value, 0, most);
  if (clamped == scroll_) return;
  scroll_ = clamped;
  Invalidate();
}

void TimelineUI::Rebuild() {
  // The old elements are swapped out so their thumbnails can be reused by path. With no workspace,
  // the view is left empty.
  std::vector<Element> old;
  old.swap(elements_);
  musicElements_.clear();
  if (!workspace_) return;
  // A picture already shown keeps its thumbnail until the warm-up answers
  // again, so a rebuild does not flash placeholders.
  auto keptThumbnail = [&old](const std::string& path) -> std::shared_ptr<Orvo::Image> {
    for (const Element& element : old) {
      if (element.path == path && element.thumbnail) return element.thumbnail;
    }
    return nullptr;
  };
  std::vector<MVTimelineEntry> entries;
  workspace_->getTimelineEntries(&entries);
  for (const MVTimelineEntry& entry : entries) {
    Element element;
    element.id = entry.id;
    element.isTitle = entry.isTitle != 0;
    element.start = entry.start;
    element.end = entry.end;
    element.missing = entry.missing != 0;
    // Photo ids start at kFirstPhotoEntryId, so id minus that value is the photo index passed to
    // getPhoto. A photo counts as edited when it has a rotation or a crop width or height.
    if (entry.id >= kFirstPhotoEntryId) {
      MVPhoto photo;
      if (workspace_->getPhoto(static_cast<unsigned>(entry.id - kFirstPhotoEntryId), &photo)) {
        element.path = photo.path;
        element.edited = photo.rotation != 0 || photo.cropWidth != 0 || photo.cropHeight != 0;
      }
      std::vector<MVSubtitle> subtitles;
      // Subtitles count only when getSubtitles succeeds and returns at least one.
      element.hasSubtitles = workspace_->getSubtitles(entry.id, &subtitles) && !subtitles.empty();
    } else if (entry.id == kTitleEntryId) {
      element.path = base::WideToUTF8(workspace_->getTitleImage());
      element.hasSubtitles = true;
    }
    // Entries without a path and missing files are never requested, so they keep the placeholder
    // or the cross.
    if (!element.path.empty() && !element.missing) {
      element.thumbnail = keptThumbnail(element.path);
      RequestThumbnail(element.path);
    }
    elements_.push_back(std::move(element));
  }
  const std::wstring music = workspace_->getMusicPath();
  // Only the music's file name is kept for display.
  if (!music.empty()) musicElements_.push_back(MusicElement{kMusicId, FileNameOf(music)});
  // Fewer pictures may leave the view past the new end.
  SetScroll(scroll_);
}

void TimelineUI::RequestThumbnail(const std::string& utf8Path) {
  // A path already in flight returns early. When the cache or the main thread is unavailable,
  // nothing is recorded, so a later Rebuild asks again.
  if (pending_.count(utf8Path)) return;
  trimora::EditEngineFactory* engine = GetEditEngineFactory();
  auto* cache = engine ? engine->GetService<trimora::ImageCache>() : nullptr;
  auto* thread = GetSharedObject<IMainThread>("MainThread");
  if (!cache || !thread) return;
  pending_.insert(utf8Path);
  base::WeakPtr<TimelineUI> weak = weakFactory_.GetWeakPtr();
  // TimelineUI::_getEngineData: decodes on the IO thread, lands on the UI thread.
  thread->PostTask(
      kMainThreadIO, base::Location("TimelineUI::_getEngineData", __FILE__, __LINE__),
      base::Closure([thread, cache, utf8Path, weak] {
        // The weak pointer is tested before decoding and again before posting, so a control
        // destroyed in between gets neither the work nor the callback.
        if (!weak) return;
        const trimora::PicturePtr picture = cache->GetImage(utf8Path, kThumbWidth, kThumbHeight);
        // A picture the cache cannot give becomes a null image, which OnThumbnailLanded treats as
        // a failed decode.
        std::shared_ptr<Orvo::Image> image = picture ? ImageUtils::ToImage(*picture) : nullptr;
        if (!weak) return;
        thread->PostTask(kMainThreadUI, FROM_HERE, base::Closure([utf8Path, image, weak] {
                           if (weak) weak->OnThumbnailLanded(utf8Path, image);
                         }));
      }));
}

void TimelineUI::OnThumbnailLanded(const std::string& utf8Path,
                                   std::shared_ptr<Orvo::Image> image) {
  // The path leaves pending_ even on failure, so a later Rebuild can ask again. Every element with
  // this path is updated, so repeated photos all change, and the control repaints only if one
  // changed.
  pending_.erase(utf8Path);
  if (!image) {
    VLOG(1) << "timeline thumbnail does not decode";
    return;
  }
  bool changed = false;
  for (Element& element : elements_) {
    if (element.path == utf8Path && element.thumbnail != image) {
      element.thumbnail = image;
      changed = true;
    }
  }
  if (changed) Invalidate();
}

void TimelineUI::OnEvent(int64_t position, int64_t duration, int type, int value, int) {
  // Playback events update the position and return without rebuilding. Only kEventWorkspaceChanged
  // goes on to Rebuild, where value tells what changed; all other types are ignored.
  switch (type) {
    case trimora::kEventStarted:
      playing_ = true;
      return;
    case trimora::kEventEnded:
    case trimora::kEventStopped:
      position_ = position;
      playing_ = false;
      Invalidate();
      return;
    case trimora::kEventProgress:
      position_ = position;
      duration_ = duration;
      // The view follows the cursor only while playing, so a position report while paused does not
      // scroll.
      if (playing_) FollowPlayback();
      Invalidate();
      return;
    case kEventWorkspaceChanged:
      break;
    default:
      return;
  }
  Rebuild();
  position_ = position;
  switch (value) {
    // These changes keep the selection and the scroll, and the unchanged selection is sent again.
    case kChangeMusic:
    case kChangeSubtitles:
    case kChangePhotoEdited:
      Notify(L"OnSelectedEntry", static_cast<WPARAM>(selection_));
      Invalidate();
      return;
    // These changes clear the selection and send scroll and position back to the start.
    case kChangeScene:
    case kChangePhotosCleared:
    case kChangeTitleSubtitles:
      selection_ = kNoSelection;
      scroll_ = 0;
      position_ = 0;
      break;
    case kChangePhotosAdded:
      // Added photos select the last element and bring it into view.
      if (!elements_.empty()) {
        selection_ = elements_.back().id;
        ScrollToSelection();
      }
      break;
    case kChangePhotoRemoved:
      if (elements_.empty()) {
        selection_ = kNoSelection;
      } else {
        // A photo selection past the new end is clamped to the last id, for example 305 becomes
        // 304. A title or music selection is left alone.
        if (selection_ >= kFirstPhotoEntryId)
          selection_ = std::min(selection_, elements_.back().id);
        ScrollToSelection();
      }
      break;
    case kChangePhotoMoved:
      ScrollToSelection();
      break;
    default:
      break;
  }
  // The old subtitle rect is cleared so a click before the next paint cannot hit a button drawn
  // for the old layout.
  subtitleRect_ = RECT{};
  Notify(L"OnSelectedEntry", static_cast<WPARAM>(selection_));
  Invalidate();
}

void TimelineUI::ScrollToSelection() {
  // Before the control has a width, the first element is selected and sought to, and no scrolling
  // is done. Otherwise the workspace seeks to the selection (a negative id is sent as 0), then the
  // view scrolls to keep the selected thumbnail visible.
  if (GetWidth() <= 0) {
    if (!elements_.empty()) {
      selection_ = elements_.front().id;
      if (workspace_) workspace_->seekToEntry(static_cast<unsigned>(selection_));
    }
    return;
  }
  const int id = selection_;
  if (workspace_) workspace_->seekToEntry(static_cast<unsigned>(std::max(id, 0)));
  const int width = GetWidth();
  if (id == kTitleEntryId || contentWidth() <= width) {
    SetScroll(0);
    return;
  }
  if (id < kFirstPhotoEntryId) return;
  const bool titleFirst = !elements_.empty() && elements_.front().isTitle;
  // f is the selected photo's content left: its photo index, plus one when the title comes first,
  // times the pitch. Example: the fourth photo with the title first, pitch 162, gives 648. With
  // width 600 and scroll 0, 818 > 600, so the scroll becomes 648 + 250 - 600 = 298, or 228 when it
  // is the last element.
  const int f = (id - kFirstPhotoEntryId + (titleFirst ? 1 : 0)) * Pitch();
  const bool last = !elements_.empty() && elements_.back().id == id;
  if (f + 170 > width + scroll_) {
    SetScroll(std::max(0, (last ? f + 180 : f + 250) - width));
  } else if (f + 10 < scroll_) {
    // Example: f = 162 and scroll 300 give 172 < 300, so the scroll becomes min(contentWidth -
    // width, 92).
    SetScroll(std::max(0, std::min(contentWidth() - width, f - 70)));
  }
}

void TimelineUI::FollowPlayback() {
  // x is the play position in window coordinates. A position left of the view scrolls back by
  // exactly the overshoot. Otherwise the scroll steps right more the less room is left: one
  // thumbnail width when the cursor is at or past the right edge, then 3, 2 or 1 pixel per
  // progress event. Example: right 800, x 760 gives room 40 and a step of 3.
  const int x = TimeToX(position_) - scroll_ + m_rcItem.left;
  if (x < m_rcItem.left) {
    SetScroll(scroll_ - (m_rcItem.left - x));
    return;
  }
  const int room = m_rcItem.right - x;
  if (room <= 0) {
    SetScroll(scroll_ + kThumbWidth);
  } else if (room < 53) {
    SetScroll(scroll_ + 3);
  } else if (room < 80) {
    SetScroll(scroll_ + 2);
  } else if (room < kThumbWidth) {
    SetScroll(scroll_ + 1);
  }
}

void TimelineUI::Select(int id) {
  // The order is set, seek and scroll, repaint, then notify, so the owner sees the final
  // selection.
  selection_ = id;
  ScrollToSelection();
  Invalidate();
  Notify(L"OnSelectedEntry", static_cast<WPARAM>(selection_));
}

void TimelineUI::DoEvent(DuiLib::TEventUI& event) {
  switch (event.Type) {
    case DuiLib::UIEVENT_KEYDOWN:
      // Space chooses pause or play from playing_, which only engine events update. Delete is left
      // to the owner, and other keys go to the label.
      if (event.chKey == static_cast<wchar_t>(VK_SPACE)) {
        if (workspace_) playing_ ? workspace_->pause(0) : workspace_->play();
        return;
      }
      if (event.chKey == static_cast<wchar_t>(VK_DELETE)) {
        Notify(L"OnDelete", 0);
        return;
      }
      break;
    case DuiLib::UIEVENT_MOUSEMOVE:
      OnMouseMove(event);
      return;
    case DuiLib::UIEVENT_BUTTONDOWN:
    case DuiLib::UIEVENT_DBLCLICK:
      OnButtonDown(event);
      return;
    case DuiLib::UIEVENT_BUTTONUP:
      OnButtonUp(event);
      return;
    case DuiLib::UIEVENT_SCROLLWHEEL:
      // SB_LINEDOWN scrolls right by kWheelStep; any other wheel value scrolls left.
      SetScroll(scroll_ + (event.wParam == DuiLib::SB_LINEDOWN ? kWheelStep : -kWheelStep));
      return;
    case DuiLib::UIEVENT_SETCURSOR:
      if (dragCursor_) {
        ::SetCursor(dragCursor_);
      } else {
        // The hand appears only over the subtitle button and only when there are elements.
        const bool hand = !elements_.empty() && HitTest(event.ptMouse) == kRegionSubtitle;
        ::SetCursor(::LoadCursor(nullptr, hand ? IDC_HAND : IDC_ARROW));
      }
      return;
    case DuiLib::UIEVENT_TIMER:
      if (event.wParam == kDragTimerId) {
        OnDragTimer();
        return;
      }
      break;
    case DuiLib::UIEVENT_MOUSELEAVE:
      // Hover is cleared only when no button is held. A repaint is needed only when leaving the
      // delete or subtitle button, since only those draw a hover state.
      if (pressRegion_ == kRegionNone && hover_ != kRegionNone) {
        const bool redraw = hover_ == kRegionDelete || hover_ == kRegionSubtitle;
        hover_ = kRegionNone;
        if (redraw) Invalidate();
      }
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void TimelineUI::OnMouseMove(const DuiLib::TEventUI& event) {
  const POINT point = event.ptMouse;
  // With no press, only the hover region is tracked.
  if (pressRegion_ == kRegionNone) {
    const int region = HitTest(point);
    const auto buttonLike = [](int r) { return r == kRegionDelete || r == kRegionSubtitle; };
    if (region != hover_) {
      const bool redraw = buttonLike(region) || buttonLike(hover_);
      hover_ = region;
      if (redraw) Invalidate();
    }
    return;
  }
  if (pressRegion_ == kRegionPictures) {
    if (!dragging_ && std::abs(point.x - pressPoint_.x) > kDragThreshold) StartDragCursor();
    if (dragCursor_) ::SetCursor(dragCursor_);
  } else if (pressRegion_ == kRegionScrollBar && GetWidth() > 0) {
    // Thumb drags map pointer movement to content by the content-to-width ratio. Example: moving
    // 60 px with content 1200 and width 600 adds 120 to the scroll saved at the press.
    SetScroll((point.x - pressPoint_.x) * contentWidth() / GetWidth() + pressScroll_);
  }
}

void TimelineUI::StartDragCursor() {
  // dragging_ is set even when the press point lies on no element, so the release still ends the
  // drag. The cursor shows the pressed thumbnail (or the placeholder), with its hotspot at the
  // press offset, so the image stays where it was grabbed. The context lives in its own block so
  // it is gone before the image is handed to CreateImageCursor. The timer drives edge scrolling.
  dragging_ = true;
  const int index = ElementAt(pressPoint_);
  if (index >= 0 && !dragCursor_) {
    if (auto image = Orvo::Image::Create(kThumbWidth, kThumbHeight)) {
      {
        Orvo::GraphicsContext context(*image);
        DrawThumbnail(context, elements_[index].thumbnail.get(),
                      Orvo::SkRect::MakeWH(kThumbWidth, kThumbHeight));
      }
      const RECT rect = ElementRect(index);
      dragCursor_ = DuiLib::CreateImageCursor(
          image, POINT{pressPoint_.x - rect.left, pressPoint_.y - rect.top});
    }
  }
  if (m_pManager) m_pManager->SetTimer(this, kDragTimerId, kDragTimerElapse);
}

void TimelineUI::EndDrag() {
  // The timer is stopped first; the drag cursor is replaced by the arrow before it is destroyed.
  if (m_pManager) m_pManager->KillTimer(this, kDragTimerId);
  if (dragCursor_) {
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    ::DestroyCursor(dragCursor_);
    dragCursor_ = nullptr;
  }
  dragging_ = false;
}

void TimelineUI::OnDragTimer() {
  POINT point{};
  ::GetCursorPos(&point);
  if (m_pManager) ::ScreenToClient(m_pManager->GetPaintWindow(), &point);
  const int left = m_rcItem.left;
  const int right = m_rcItem.right;
  // Inside an edge band the step grows with depth. Example: control left 0 and pointer x 10 give
  // (30 - 10) * 0.5 + 10 = 20 px to the left each tick.
  if (point.x < left + kEdgeZone) {
    SetScroll(scroll_ - static_cast<int>((left + kEdgeZone - point.x) * 0.5 + 10));
  } else if (point.x > right - kEdgeZone) {
    SetScroll(scroll_ + static_cast<int>((point.x - (right - kEdgeZone)) * 0.5 + 10));
  }
}

void TimelineUI::OnButtonDown(const DuiLib::TEventUI& event) {
  // Presses do nothing on an empty timeline.
  if (elements_.empty()) return;
  const POINT point = event.ptMouse;
  const int region = HitTest(point);
  switch (region) {
    case kRegionPictures: {
      if (m_pManager) m_pManager->SetCapture();
      pressRegion_ = region;
      pressPoint_ = point;
      const int index = ElementAt(point);
      // Pressing a different element pauses playback and selects it; pressing the selected one
      // keeps playing and can start a drag.
      if (index >= 0 && elements_[index].id != selection_) {
        if (workspace_) workspace_->pause(0);
        Select(elements_[index].id);
      }
      return;
    }
    case kRegionMusic:
      if (m_pManager) m_pManager->SetCapture();
      pressRegion_ = region;
      pressPoint_ = point;
      for (const MusicElement& music : musicElements_) {
        // Music is selected only when the press is inside the strip and it is not already
        // selected.
        if (Contains(MusicRect(), point) && selection_ != music.id) {
          selection_ = music.id;
          Notify(L"OnSelectedEntry", static_cast<WPARAM>(selection_));
          Invalidate();
        }
      }
      return;
    case kRegionScrollBar:
      // A press on the thumb starts a thumb drag from the current scroll; a press beside the thumb
      // pages by one control width.
      if (point.x >= thumbRect_.left && point.x < thumbRect_.right) {
        if (m_pManager) m_pManager->SetCapture();
        pressRegion_ = region;
        pressPoint_ = point;
        pressScroll_ = scroll_;
      } else if (point.x < thumbRect_.left) {
        SetScroll(scroll_ - GetWidth());
      } else {
        SetScroll(scroll_ + GetWidth());
      }
      return;
    case kRegionDelete:
      Notify(L"OnDelete", 0);
      return;
    default:
      return;
  }
}

void TimelineUI::OnButtonUp(const DuiLib::TEventUI& event) {
  // pressRegion_ is cleared before handling, so later moves go back to tracking hover.
  if (m_pManager && m_pManager->IsCaptured()) m_pManager->ReleaseCapture();
  const POINT point = event.ptMouse;
  const int pressed = pressRegion_;
  pressRegion_ = kRegionNone;
  // A drop moves only photo onto photo: the title and music are never moved or targets. Indices
  // are photo indices, and the target id is then selected. Example: dragging id 301 onto 303 calls
  // movePhoto(1, 3) and selects 303.
  if (pressed == kRegionPictures && dragging_) {
    EndDrag();
    const int target = HitTest(point) == kRegionPictures ? ElementAt(point) : -1;
    if (target >= 0 && workspace_ && selection_ >= kFirstPhotoEntryId) {
      const int targetId = elements_[target].id;
      if (targetId >= kFirstPhotoEntryId && targetId != selection_) {
        workspace_->movePhoto(static_cast<unsigned>(selection_ - kFirstPhotoEntryId),
                              static_cast<unsigned>(targetId - kFirstPhotoEntryId));
        Select(targetId);
      }
    }
    return;
  }
  // A release without a drag over the delete button only restores its hover state; over the
  // subtitle button it sends the id of the element found at the shifted point.
  const int region = HitTest(point);
  if (region == kRegionDelete) {
    hover_ = region;
    Invalidate();
  } else if (region == kRegionSubtitle) {
    const int index = ElementAt(POINT{point.x, point.y - (20 + margin_)});
    if (index >= 0) Notify(L"OnEditSubtitle", static_cast<WPARAM>(elements_[index].id));
  }
}

void TimelineUI::DoPaint(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) {
  // Painting is skipped when the control is outside the dirty rect. The scroll resets when the
  // content fits.
  const RECT rc = Offset(m_rcItem, offset);
  if (!DuiLib::CRenderEngine::ToSkRect(rc).intersects(info.rect)) return;
  if (contentWidth() <= GetWidth()) scroll_ = 0;
  info.context.save();
  info.context.clipRect(DuiLib::CRenderEngine::ToSkRect(rc));
  paintBackgroundColor(info, offset);
  paintBackgroundImage(info, offset);
  // These rects are rebuilt by this paint, so they stay empty when nothing is selected or no thumb
  // is drawn. Order matters: selection paint reads the rects that PaintElements stores.
  deleteRect_ = RECT{};
  subtitleRect_ = RECT{};
  thumbRect_ = RECT{};
  PaintElements(info, rc);
  PaintSelectionAndCursor(info, rc);
  PaintMusic(info, rc);
  const int width = GetWidth();
  if (contentWidth() > width && width > 0 && !thumbImage_.empty()) {
    // Thumb position and size scale with the view. Example: width 600, content 1200, scroll 300
    // give left + 150 and a width of 300.
    const int left = m_rcItem.left + scroll_ * width / contentWidth();
    thumbRect_ = RECT{left, m_rcItem.bottom - kScrollBarHeight,
                      left + width * width / contentWidth(), m_rcItem.bottom};
    PaintImageAt(info, thumbImage_, Offset(thumbRect_, offset));
  }
  info.context.restore();
  paintBorder(info, offset);
}

void TimelineUI::PaintImageAt(DuiLib::PaintInfo& info, const std::wstring& image,
                              const RECT& dest) {
  // Nothing is drawn for an empty image string or an empty rect; dest serves as both the
  // destination and the clip.
  if (image.empty() || IsEmpty(dest)) return;
  DuiLib::CRenderEngine::DrawImageString(info.context, m_pManager, dest, dest, image);
}

void TimelineUI::PaintElements(DuiLib::PaintInfo& info, const RECT& rc) {
  // dx and dy move window coordinates into paint coordinates, while element.rect stays in window
  // coordinates for hit tests. The elements run left to right, so the first one past the right
  // edge ends the loop.
  const int dx = rc.left - m_rcItem.left;
  const int dy = rc.top - m_rcItem.top;
  for (int i = 0; i < elementCount(); ++i) {
    Element& element = elements_[i];
    element.rect = ElementRect(i);
    RECT box = element.rect;
    ::OffsetRect(&box, dx, dy);
    if (box.left > rc.right) break;
    if (box.right <= rc.left) continue;
    if (element.missing)
      DrawMissing(info.context, DuiLib::CRenderEngine::ToSkRect(box));
    else
      DrawThumbnail(info.context, element.thumbnail.get(), DuiLib::CRenderEngine::ToSkRect(box));
    if (element.edited) {
      // The edited flag sits in the thumbnail's bottom-right corner.
      PaintImageAt(info, flagImage_,
                   RECT{box.right - kFlagSize, box.bottom - kFlagSize, box.right, box.bottom});
    }
  }
}

void TimelineUI::PaintSelectionAndCursor(DuiLib::PaintInfo& info, const RECT& rc) {
  // Reads the rects PaintElements just stored, so it must run after it. The title gets no delete
  // button. deleteRect_ and subtitleRect_ stay in window coordinates, and only dest is shifted for
  // drawing.
  const int dx = rc.left - m_rcItem.left;
  const int dy = rc.top - m_rcItem.top;
  for (int i = 0; i < elementCount(); ++i) {
    const Element& element = elements_[i];
    RECT box = element.rect;
    ::OffsetRect(&box, dx, dy);
    if (box.left > rc.right) break;
    if (box.right <= rc.left) continue;
    if (element.id == selection_) {
      const Orvo::SkRect area = DuiLib::CRenderEngine::ToSkRect(box);
      info.context.fillRect(area, kSelectionFill);
      info.context.strokeRect(
          Orvo::SkRect::MakeLTRB(area.fLeft + 1, area.fTop + 1, area.fRight - 1, area.fBottom - 1),
          kSelectionOutline, 3);
      if (!element.isTitle) {
        deleteRect_ = RECT{element.rect.right - kDeleteOverhang, element.rect.top - kDeleteOverhang,
                           element.rect.right - kDeleteOverhang + kDeleteSize,
                           element.rect.top - kDeleteOverhang + kDeleteSize};
        const bool hot = hover_ == kRegionDelete && !deleteHoverImage_.empty();
        RECT dest = deleteRect_;
        ::OffsetRect(&dest, dx, dy);
        PaintImageAt(info, hot ? deleteHoverImage_ : deleteImage_, dest);
      }
      const int top = element.rect.bottom - kSubtitleAboveBottom;
      subtitleRect_ =
          RECT{element.rect.left + kSubtitleLeft, top,
               element.rect.left + kSubtitleLeft + kSubtitleWidth, top + kSubtitleHeight};
      const bool hot = hover_ == kRegionSubtitle;
      RECT dest = subtitleRect_;
      ::OffsetRect(&dest, dx, dy);
      PaintImageAt(info, hot && !subtitleHoverImage_.empty() ? subtitleHoverImage_ : subtitleImage_,
                   dest);
      DuiLib::CRenderEngine::DrawText(
          info.context, m_pManager, dest, element.hasSubtitles ? L"编辑字幕" : L"添加字幕",
          hot ? kSubtitleHoverText : kSubtitleText, L"14",
          DuiLib::DT_CENTER | DuiLib::DT_VCENTER | DuiLib::DT_SINGLELINE);
    }
    const bool holds = position_ >= element.start && position_ < element.end;
    // The cursor is drawn on the element holding the position, or at the end of the element that
    // ends exactly at the duration. Example: element 0 to 4000, position 1000, box.left 10 gives x
    // = 50 and left = 42. It is pulled left so it never crosses the right edge.
    const bool endsHere = position_ == duration_ && element.end == position_ && element.end > 0;
    if ((holds || endsHere) && element.end > element.start) {
      const int x = box.left + static_cast<int>((position_ - element.start) * kThumbWidth /
                                                (element.end - element.start));
      int left = x - kSeekHalfWidth;
      if (left + 2 * kSeekHalfWidth > rc.right) left = rc.right - 2 * kSeekHalfWidth;
      PaintImageAt(info, seekImage_,
                   RECT{left, rc.top, left + 2 * kSeekHalfWidth, rc.top + kStripBottom + margin_});
    }
  }
}

void TimelineUI::PaintMusic(DuiLib::PaintInfo& info, const RECT& rc) {
  // The icon is inset 2 px from the left and 1 px from the top. The name fills the rest of the
  // strip with an ellipsis, and the strip is outlined when selected.
  const int dx = rc.left - m_rcItem.left;
  const int dy = rc.top - m_rcItem.top;
  for (const MusicElement& music : musicElements_) {
    RECT strip = MusicRect();
    ::OffsetRect(&strip, dx, dy);
    PaintImageAt(info, musicBackImage_, strip);
    const RECT icon{strip.left + 2, strip.top + 1, strip.left + 2 + kMusicIconSize,
                    strip.top + 1 + kMusicIconSize};
    PaintImageAt(info, musicIconImage_, icon);
    DuiLib::CRenderEngine::DrawText(
        info.context, m_pManager, RECT{icon.right + 2, strip.top, strip.right, strip.bottom},
        music.name, kMusicText, L"12",
        DuiLib::DT_LEFT | DuiLib::DT_VCENTER | DuiLib::DT_SINGLELINE | DuiLib::DT_END_ELLIPSIS);
    if (selection_ == music.id) {
      info.context.strokeRect(DuiLib::CRenderEngine::ToSkRect(strip), kMusicOutline, 1);
    }
  }
}
