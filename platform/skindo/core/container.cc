/*
 * Holds an ordered list of owned child controls plus two optional scroll bars, and lays them out,
 * paints them and hit-tests them. Adding and removing keep each child's paint manager and
 * inherited visibility in step with the container and mark it for update. SetPos runs Relayout,
 * which alternates LayoutChildren and ProcessScrollBar up to three times because showing or hiding
 * a bar changes the client area. LayoutChildren overlays every non-floating child at the client
 * origin, while LayoutInLine with ShareSpace places them one after another along an axis. The
 * scroll offset is read from visible bars and subtracted from child positions.
 */
#include "platform/skindo/core/container.h"

#include <algorithm>
#include <cwchar>

#include "platform/skindo/controls/scroll_bar.h"
#include "platform/skindo/core/draw_info.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/core/render_engine.h"

namespace DuiLib {

namespace {

// When low exceeds high, low wins because max is applied last: Clamp(5, 10, 8) gives 10.
int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

}  // namespace

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
  // Children first; each forgets itself in the paint manager.
  std::vector<CControlUI*> items = std::move(m_items);
  m_items.clear();
  for (CControlUI* item : items) delete item;
}

const wchar_t* CContainerUI::GetClass() const { return L"ContainerUI"; }

void* CContainerUI::GetInterface(const wchar_t* name) {
  if (name && (std::wcscmp(name, L"Container") == 0 || std::wcscmp(name, L"IContainer") == 0))
    return this;
  return CControlUI::GetInterface(name);
}

CControlUI* CContainerUI::GetItemAt(int index) const {
  if (index < 0 || index >= static_cast<int>(m_items.size())) return nullptr;
  return m_items[static_cast<size_t>(index)];
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
  auto found = std::find(m_items.begin(), m_items.end(), control);
  return found == m_items.end() ? -1 : static_cast<int>(found - m_items.begin());
}

bool CContainerUI::SetItemIndex(CControlUI* control, int index) {
  const int current = GetItemIndex(control);
  // The index must be below the current count; after the erase the list is one shorter, so
  // inserting at that index is still in range and at worst makes the control the last item.
  if (current < 0 || index < 0 || index >= static_cast<int>(m_items.size())) return false;
  m_items.erase(m_items.begin() + current);
  m_items.insert(m_items.begin() + index, control);
  NeedUpdate();
  return true;
}

int CContainerUI::GetCount() const { return static_cast<int>(m_items.size()); }

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CContainerUI::AddAt(CControlUI* control, int index) {
  // Rejects null and a control already in this container, so a control is never listed twice here.
  if (!control || GetItemIndex(control) >= 0) return false;
  // Out-of-range indexes are clamped, so -1 inserts first and a large value appends.
  index = Clamp(index, 0, GetCount());
  m_items.insert(m_items.begin() + index, control);
  // Passes the container's resulting visibility, so a child added to a hidden container is hidden
  // too.
  control->SetInternVisible(IsVisible());
  // With a manager the child is initialised through it; without one only the parent link is set,
  // and the manager arrives later through SetManager.
  if (m_pManager)
    m_pManager->InitControls(control, this);
  else
    control->SetManager(nullptr, this, false);
  NeedUpdate();
  return true;
}

void CContainerUI::ReleaseChild(CControlUI* control, bool doNotDestroy) {
  // Unregisters the control from the manager before it is detached or destroyed.
  if (m_pManager) m_pManager->ReapObjects(control);
  if (doNotDestroy) {
    // Detached but kept alive: the caller now owns the control.
    control->SetManager(nullptr, nullptr, false);
    return;
  }
  // While the paint manager is dispatching, deletion is handed to its delayed cleanup instead of
  // happening here.
  if (CPaintManagerUI::IsDispatching()) {
    CPaintManagerUI::AddDelayedCleanup(control, m_pManager);
    return;
  }
  delete control;
}

bool CContainerUI::Remove(CControlUI* control, bool doNotDestroy) {
  const int index = GetItemIndex(control);
  if (index < 0) return false;
  return RemoveAt(index, doNotDestroy);
}

bool CContainerUI::RemoveAt(int index, bool doNotDestroy) {
  CControlUI* control = GetItemAt(index);
  if (!control) return false;
  // Erased before release, so the list no longer holds the control when it is deleted.
  m_items.erase(m_items.begin() + index);
  // The old area is invalidated while the control still exists and its position can be read.
  if (m_pManager && IsVisible()) m_pManager->Invalidate(control->GetPos());
  ReleaseChild(control, doNotDestroy);
  NeedUpdate();
  return true;
}

void CContainerUI::RemoveAll() {
  std::vector<CControlUI*> items = std::move(m_items);
  m_items.clear();
  // Released with doNotDestroy false, so each child is destroyed or queued for delayed cleanup.
  for (CControlUI* item : items) ReleaseChild(item, false);
  // The content is gone, so scrolling goes back to the origin.
  SetScrollPos(SIZE{0, 0});
  NeedUpdate();
  Invalidate();
}

void CContainerUI::SetInset(RECT inset) {
  m_rcInset = inset;
  NeedUpdate();
}

void CContainerUI::SetChildPadding(int padding) {
  m_iChildPadding = padding;
  NeedUpdate();
}

// The client area is the item rect minus the inset and the thickness of each visible bar, and it
// is never inverted: a 30-pixel-wide item with 20-pixel insets on both sides gets a zero-width
// rect.
RECT CContainerUI::GetClientRect() const {
  RECT rect{m_rcItem.left + m_rcInset.left, m_rcItem.top + m_rcInset.top,
            m_rcItem.right - m_rcInset.right, m_rcItem.bottom - m_rcInset.bottom};
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible())
    rect.right -= m_pVerticalScrollBar->GetFixedWidth();
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible())
    rect.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
  if (rect.right < rect.left) rect.right = rect.left;
  if (rect.bottom < rect.top) rect.bottom = rect.top;
  return rect;
}

void CContainerUI::EnableScrollBar(bool enableVertical, bool enableHorizontal) {
  // Bars are created hidden; ProcessScrollBar shows them only when the content overflows.
  if (enableVertical && !m_pVerticalScrollBar) {
    m_pVerticalScrollBar = std::make_unique<CScrollBarUI>();
    m_pVerticalScrollBar->SetOwner(this);
    m_pVerticalScrollBar->SetVisible(false);
    m_pVerticalScrollBar->SetManager(m_pManager, this, false);
  } else if (!enableVertical && m_pVerticalScrollBar) {
    // Unregistered from the manager before the bar object is freed.
    if (m_pManager) m_pManager->ReapObjects(m_pVerticalScrollBar.get());
    m_pVerticalScrollBar.reset();
  }
  if (enableHorizontal && !m_pHorizontalScrollBar) {
    m_pHorizontalScrollBar = std::make_unique<CScrollBarUI>();
    m_pHorizontalScrollBar->SetHorizontal(true);
    m_pHorizontalScrollBar->SetOwner(this);
    m_pHorizontalScrollBar->SetVisible(false);
    m_pHorizontalScrollBar->SetManager(m_pManager, this, false);
  } else if (!enableHorizontal && m_pHorizontalScrollBar) {
    if (m_pManager) m_pManager->ReapObjects(m_pHorizontalScrollBar.get());
    m_pHorizontalScrollBar.reset();
  }
  NeedUpdate();
}

SIZE CContainerUI::GetScrollPos() const {
  SIZE pos;
  // Only a visible bar's position is read.
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible())
    pos.cy = m_pVerticalScrollBar->GetScrollPos();
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible())
    pos.cx = m_pHorizontalScrollBar->GetScrollPos();
  return pos;
}

SIZE CContainerUI::GetScrollRange() const {
  SIZE range;
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible())
    range.cy = m_pVerticalScrollBar->GetScrollRange();
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible())
    range.cx = m_pHorizontalScrollBar->GetScrollRange();
  return range;
}

void CContainerUI::SetScrollPos(SIZE pos) {
  const SIZE old = GetScrollPos();
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible())
    m_pVerticalScrollBar->SetScrollPos(pos.cy, false);
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible())
    m_pHorizontalScrollBar->SetScrollPos(pos.cx, false);
  // Relayout and repaint are skipped when the position read back is unchanged, as with a scroll
  // request on a container without visible bars.
  if (GetScrollPos() == old) return;
  Relayout();
  Invalidate();
}

void CContainerUI::LineUp() {
  SetScrollPos(SIZE{GetScrollPos().cx, GetScrollPos().cy - m_nScrollStepSize});
}
void CContainerUI::LineDown() {
  SetScrollPos(SIZE{GetScrollPos().cx, GetScrollPos().cy + m_nScrollStepSize});
}
void CContainerUI::LineLeft() {
  SetScrollPos(SIZE{GetScrollPos().cx - m_nScrollStepSize, GetScrollPos().cy});
}
void CContainerUI::LineRight() {
  SetScrollPos(SIZE{GetScrollPos().cx + m_nScrollStepSize, GetScrollPos().cy});
}

void CContainerUI::PageUp() {
  const RECT client = GetClientRect();
  SetScrollPos(
      SIZE{GetScrollPos().cx,
           GetScrollPos().cy -
               std::max<int>(client.bottom - client.top - m_nScrollStepSize, m_nScrollStepSize)});
}

void CContainerUI::PageDown() {
  const RECT client = GetClientRect();
  SetScrollPos(
      SIZE{GetScrollPos().cx,
           GetScrollPos().cy +
               std::max<int>(client.bottom - client.top - m_nScrollStepSize, m_nScrollStepSize)});
}

void CContainerUI::HomeUp() { SetScrollPos(SIZE{GetScrollPos().cx, 0}); }
// Scrolls to the bottom by asking for the vertical bar's full scroll range.
void CContainerUI::EndDown() { SetScrollPos(SIZE{GetScrollPos().cx, GetScrollRange().cy}); }

void CContainerUI::EnsureVisible(CControlUI* control) {
  // Only children of this container are scrolled into view.
  if (GetItemIndex(control) < 0) return;
  const RECT client = GetClientRect();
  const RECT item = control->GetPos();
  SIZE pos = GetScrollPos();
  // Only the distance needed to bring the overflowing edge inside is applied, and the bottom edge
  // wins when the item is taller than the client. Example: client bottom 300 and an item spanning
  // 280 to 340 scroll down by 40.
  if (item.bottom > client.bottom)
    pos.cy += item.bottom - client.bottom;
  else if (item.top < client.top)
    pos.cy -= client.top - item.top;
  if (item.right > client.right)
    pos.cx += item.right - client.right;
  else if (item.left < client.left)
    pos.cx -= client.left - item.left;
  SetScrollPos(pos);
}

void CContainerUI::SetVisible(bool visible) {
  // Returns early when nothing changes, so the children are not touched.
  if (m_bVisible == visible) return;
  CControlUI::SetVisible(visible);
  // Children receive this container's resulting IsVisible(), not the raw argument.
  for (CControlUI* item : m_items) item->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool visible) {
  CControlUI::SetInternVisible(visible);
  for (CControlUI* item : m_items) item->SetInternVisible(IsVisible());
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  // Children and bars move to the new manager before the container itself, with this container as
  // their parent.
  for (CControlUI* item : m_items) item->SetManager(manager, this, init);
  if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetManager(manager, this, init);
  if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->SetManager(manager, this, init);
  CControlUI::SetManager(manager, parent, init);
}

void CContainerUI::SetAttribute(const wchar_t* name_in, const wchar_t* value) {
  const std::wstring name = name_in ? name_in : L"";
  if (name == L"inset") {
    SetInset(ParseRect(value));
  } else if (name == L"childpadding") {
    SetChildPadding(static_cast<int>(std::wcstol(value, nullptr, 10)));
  } else if (name == L"mousechild") {
    SetMouseChildEnabled(ParseBool(value));
  } else if (name == L"vscrollbar") {
    // Keeps the other bar as it is while switching this one on or off.
    EnableScrollBar(ParseBool(value), m_pHorizontalScrollBar != nullptr);
  } else if (name == L"hscrollbar") {
    EnableScrollBar(m_pVerticalScrollBar != nullptr, ParseBool(value));
  } else if (name == L"vscrollbarstyle") {
    // A style attribute creates the bar if needed, then hands the attribute list to it.
    EnableScrollBar(true, m_pHorizontalScrollBar != nullptr);
    m_pVerticalScrollBar->ApplyAttributeList(value);
  } else if (name == L"hscrollbarstyle") {
    EnableScrollBar(m_pVerticalScrollBar != nullptr, true);
    m_pHorizontalScrollBar->ApplyAttributeList(value);
  } else if (name == L"scrollstepsize") {
    // Parsed step sizes below 1, including unparsable text that wcstol reads as 0, become 1.
    m_nScrollStepSize = std::max(1, static_cast<int>(std::wcstol(value, nullptr, 10)));
  } else {
    CControlUI::SetAttribute(name_in, value);
  }
}

void CContainerUI::SetPos(RECT rect, bool needInvalidate) {
  CControlUI::SetPos(rect, needInvalidate);
  // Children are laid out again after every position change of the container.
  Relayout();
}

void CContainerUI::Relayout() {
  // Each pass lays out with the current client rect, then updates the bars. If a bar appeared or
  // vanished the client rect changed, so the layout repeats, at most three times.
  for (int pass = 0; pass < 3; ++pass) {
    const SIZE required = LayoutChildren(GetClientRect());
    if (!ProcessScrollBar(m_rcItem, required.cx, required.cy)) break;
  }
}

// Places every visible non-floating child at the client's top-left, shifted by its padding and the
// scroll offset, each sized on its own. The result is the largest extent any child needs, which
// feeds the scroll ranges.
SIZE CContainerUI::LayoutChildren(const RECT& rect) {
  const SIZE scroll = GetScrollPos();
  SIZE required;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* child = m_items[static_cast<size_t>(i)];
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    const RECT padding = child->GetPadding();
    const int room_x = rect.right - rect.left - padding.left - padding.right;
    const int room_y = rect.bottom - rect.top - padding.top - padding.bottom;
    SIZE size = child->EstimateSize(SIZE{room_x, room_y});
    // An estimate of 0 in either direction means fill: the child takes all the room left after its
    // padding.
    if (size.cx == 0) size.cx = room_x;
    if (size.cy == 0) size.cy = room_y;
    size.cx = Clamp(size.cx, child->GetMinWidth(), child->GetMaxWidth());
    size.cy = Clamp(size.cy, child->GetMinHeight(), child->GetMaxHeight());
    // Scrolling moves children up and left by the scroll offset.
    RECT pos{rect.left + padding.left - scroll.cx, rect.top + padding.top - scroll.cy, 0, 0};
    pos.right = pos.left + std::max<LONG>(0, size.cx);
    pos.bottom = pos.top + std::max<LONG>(0, size.cy);
    child->SetPos(pos, false);
    // The required size includes padding: a child 100 wide with padding 5 on each side needs 110.
    required.cx = std::max<LONG>(required.cx, size.cx + padding.left + padding.right);
    required.cy = std::max<LONG>(required.cy, size.cy + padding.top + padding.bottom);
  }
  return required;
}

namespace {

// A size or padding seen along a line (main) and across it (cross).
struct LineSpan {
  int main;
  int cross;
};

// Padding edges: before and after along the line, cross_before and cross_after across it.
struct LineEdges {
  int before;
  int after;
  int cross_before;
  int cross_after;
};

// An upper limit below the lower one is raised to it, so the lower limit wins: limits (50, 20)
// turn any value into 50.
int ClampToLimits(int value, std::pair<int, int> limits) {
  return std::clamp<int>(value, limits.first, std::max(limits.first, limits.second));
}

}  // namespace

// Lays children one after another along the main axis. Sized children take their clamped estimate,
// and children estimating 0 share what is left through ShareSpace. The lambdas map width and
// height onto main and cross, so one body serves both rows and columns.
SIZE CContainerUI::LayoutInLine(const RECT& rect, bool horizontal) {
  const auto split = [horizontal](SIZE size) {
    return horizontal ? LineSpan{static_cast<int>(size.cx), static_cast<int>(size.cy)}
                      : LineSpan{static_cast<int>(size.cy), static_cast<int>(size.cx)};
  };
  const auto join = [horizontal](int main, int cross) {
    return horizontal ? SIZE{main, cross} : SIZE{cross, main};
  };
  const auto edges = [horizontal](const RECT& p) {
    return horizontal ? LineEdges{static_cast<int>(p.left), static_cast<int>(p.right),
                                  static_cast<int>(p.top), static_cast<int>(p.bottom)}
                      : LineEdges{static_cast<int>(p.top), static_cast<int>(p.bottom),
                                  static_cast<int>(p.left), static_cast<int>(p.right)};
  };
  const auto main_limits = [horizontal](const CControlUI* child) {
    return horizontal ? std::pair{child->GetMinWidth(), child->GetMaxWidth()}
                      : std::pair{child->GetMinHeight(), child->GetMaxHeight()};
  };
  const auto cross_limits = [horizontal](const CControlUI* child) {
    return horizontal ? std::pair{child->GetMinHeight(), child->GetMaxHeight()}
                      : std::pair{child->GetMinWidth(), child->GetMaxWidth()};
  };

  const LineSpan scroll = split(GetScrollPos());
  const LineSpan room = split(SIZE{rect.right - rect.left, rect.bottom - rect.top});
  const auto estimate = [&](CControlUI* child, const LineEdges& pad) {
    return split(
        child->EstimateSize(join(room.main, room.cross - pad.cross_before - pad.cross_after)));
  };
  int fixed = 0;
  int count = 0;
  std::vector<std::pair<int, int>> limits;
  for (CControlUI* child : m_items) {
    if (!child->IsVisible() || child->IsFloat()) continue;
    const LineEdges pad = edges(child->GetPadding());
    const LineSpan size = estimate(child, pad);
    // A zero estimate marks an auto-sized child, whose limits are queued in order for ShareSpace.
    if (size.main == 0)
      limits.push_back(main_limits(child));
    else
      fixed += ClampToLimits(size.main, main_limits(child));
    // Padding along the line counts as fixed for every child, auto-sized or not.
    fixed += pad.before + pad.after;
    ++count;
  }
  // Gaps sit only between children: three children with padding 4 add 8.
  if (count > 1) fixed += (count - 1) * m_iChildPadding;
  const std::vector<int> shares = ShareSpace(room.main - fixed, limits);

  // Positions start at the rect's leading edge, shifted back by the scroll offset.
  int pos = static_cast<int>(horizontal ? rect.left : rect.top) - scroll.main;
  const int first = pos;
  const int cross_start = static_cast<int>(horizontal ? rect.top : rect.left);
  int need_cross = 0;
  int placed = 0;
  int autos_seen = 0;
  // This pass must skip the same children in the same order as the first, so that autos_seen
  // indexes shares correctly.
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* child = m_items[static_cast<size_t>(i)];
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    const LineEdges pad = edges(child->GetPadding());
    const LineSpan size = estimate(child, pad);
    int main = size.main;
    // An auto-sized child takes the next share in order.
    if (main == 0) main = shares[static_cast<size_t>(autos_seen++)];
    main = ClampToLimits(main, main_limits(child));
    // A zero cross estimate fills the cross room left after padding.
    int cross = size.cross == 0 ? room.cross - pad.cross_before - pad.cross_after : size.cross;
    cross = std::max(0, ClampToLimits(cross, cross_limits(child)));
    const int lead = pos + pad.before;
    const int at = cross_start + pad.cross_before - scroll.cross;
    child->SetPos(horizontal ? RECT{lead, at, lead + main, at + cross}
                             : RECT{at, lead, at + cross, lead + main},
                  false);
    // Advance past this child, its padding and one gap.
    pos += pad.before + main + pad.after + m_iChildPadding;
    need_cross = std::max(need_cross, cross + pad.cross_before + pad.cross_after);
    ++placed;
  }
  // The gap added after the last child is taken back, so the returned main extent covers only the
  // children, their padding and the inner gaps.
  if (placed > 0) pos -= m_iChildPadding;
  return join(pos - first, need_cross);
}

// Divides space among auto-sized children. It computes an even share; the first child whose limits
// exclude that share is fixed at the limit it breaks and leaves the pool, and the share is
// computed again. The remaining children get the final even share. Example: 300 among limits
// (0,50), (0,1000), (0,1000) gives share 100, the first is fixed at 50, and the other two get 125
// each.
std::vector<int> CContainerUI::ShareSpace(int space,
                                          const std::vector<std::pair<int, int>>& limits) {
  std::vector<int> sizes(limits.size(), -1);
  // Negative space is treated as zero, so the auto children then get their lower limits or zero.
  int left = std::max(0, space);
  int open = static_cast<int>(limits.size());
  // Children whose limits bind take them; the others share again.
  for (bool changed = true; changed && open > 0;) {
    changed = false;
    const int share = left / open;
    // Stops at the first change so the share is recomputed before the others are checked.
    for (size_t i = 0; i < limits.size() && !changed; ++i) {
      if (sizes[i] >= 0) continue;
      const auto [low, high] = limits[i];
      if (share < low || share > std::max(low, high)) {
        sizes[i] = share < low ? low : std::max(low, high);
        left = std::max(0, left - sizes[i]);
        --open;
        changed = true;
      }
    }
  }
  if (open > 0) {
    const int share = left / open;
    int last = -1;
    for (size_t i = 0; i < sizes.size(); ++i) {
      if (sizes[i] >= 0) continue;
      sizes[i] = share;
      last = static_cast<int>(i);
    }
    // The remainder of the integer division goes to the last open child: 100 among 3 gives 33, 33,
    // 34.
    if (last >= 0) sizes[static_cast<size_t>(last)] += left - share * open;
  }
  return sizes;
}

// Decides which bars are needed by comparing the required content size with the inset area, then
// sets each bar's visibility, range and position. Answers whether either bar's visibility changed,
// which tells Relayout to lay out again.
bool CContainerUI::ProcessScrollBar(const RECT& rect, int cxRequired, int cyRequired) {
  const RECT inner{rect.left + m_rcInset.left, rect.top + m_rcInset.top,
                   rect.right - m_rcInset.right, rect.bottom - m_rcInset.bottom};
  const int width = inner.right - inner.left;
  const int height = inner.bottom - inner.top;
  const int bar_width = m_pVerticalScrollBar ? m_pVerticalScrollBar->GetFixedWidth() : 0;
  const int bar_height = m_pHorizontalScrollBar ? m_pHorizontalScrollBar->GetFixedHeight() : 0;
  bool need_v = false;
  bool need_h = false;
  // Two rounds settle how the bars depend on each other: a horizontal bar shortens the height and
  // may make the vertical bar needed, which in turn narrows the width.
  for (int i = 0; i < 2; ++i) {
    need_v = m_pVerticalScrollBar && cyRequired > height - (need_h ? bar_height : 0);
    need_h = m_pHorizontalScrollBar && cxRequired > width - (need_v ? bar_width : 0);
  }
  bool changed = false;
  if (m_pVerticalScrollBar) {
    changed |= m_pVerticalScrollBar->IsVisible() != need_v;
    m_pVerticalScrollBar->SetVisible(need_v);
    const int visible = height - (need_h ? bar_height : 0);
    // The range is the overflow beyond the visible length: 500 required in a visible height of 300
    // gives a range of 200.
    m_pVerticalScrollBar->SetScrollRange(need_v ? cyRequired - visible : 0);
    // A hidden bar goes back to 0, so GetScrollPos-based layout starts from the origin when the
    // bar shows again.
    if (!need_v) m_pVerticalScrollBar->SetScrollPos(0, false);
    m_pVerticalScrollBar->SetPos(RECT{inner.right - bar_width, inner.top, inner.right,
                                      inner.bottom - (need_h ? bar_height : 0)},
                                 false);
  }
  if (m_pHorizontalScrollBar) {
    changed |= m_pHorizontalScrollBar->IsVisible() != need_h;
    m_pHorizontalScrollBar->SetVisible(need_h);
    const int visible = width - (need_v ? bar_width : 0);
    m_pHorizontalScrollBar->SetScrollRange(need_h ? cxRequired - visible : 0);
    if (!need_h) m_pHorizontalScrollBar->SetScrollPos(0, false);
    m_pHorizontalScrollBar->SetPos(RECT{inner.left, inner.bottom - bar_height,
                                        inner.right - (need_v ? bar_width : 0), inner.bottom},
                                   false);
  }
  return changed;
}

void CContainerUI::Move(SIZE offset, bool needInvalidate) {
  CControlUI::Move(offset, needInvalidate);
  // Children and bars shift by the same offset without invalidating one by one; only the
  // container's own move may invalidate.
  for (CControlUI* item : m_items) item->Move(offset, false);
  if (m_pVerticalScrollBar) m_pVerticalScrollBar->Move(offset, false);
  if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->Move(offset, false);
}

// A floating child is placed at its fixed x/y relative to the container's item rect, ignoring
// inset and scroll. A 0 estimate fills the rest of the container from that point.
void CContainerUI::SetFloatPos(int index) {
  CControlUI* child = GetItemAt(index);
  if (!child || !child->IsVisible() || !child->IsFloat()) return;
  const SIZE xy = child->GetFixedXY();
  const int room_x = std::max<int>(0, GetWidth() - xy.cx);
  const int room_y = std::max<int>(0, GetHeight() - xy.cy);
  SIZE size = child->EstimateSize(SIZE{room_x, room_y});
  if (size.cx == 0) size.cx = room_x;
  if (size.cy == 0) size.cy = room_y;
  size.cx = Clamp(size.cx, child->GetMinWidth(), child->GetMaxWidth());
  size.cy = Clamp(size.cy, child->GetMinHeight(), child->GetMaxHeight());
  const RECT pos{m_rcItem.left + xy.cx, m_rcItem.top + xy.cy, m_rcItem.left + xy.cx + size.cx,
                 m_rcItem.top + xy.cy + size.cy};
  child->SetPos(pos, false);
}

void CContainerUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SCROLLWHEEL) {
    // Any wheel value other than SB_LINEDOWN scrolls up or left.
    const bool down = event.wParam == SB_LINEDOWN;
    // The vertical bar has priority; the horizontal bar takes the wheel only when no usable
    // vertical bar is shown.
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() &&
        m_pVerticalScrollBar->IsEnabled()) {
      down ? LineDown() : LineUp();
      return;
    }
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible() &&
        m_pHorizontalScrollBar->IsEnabled()) {
      down ? LineRight() : LineLeft();
      return;
    }
  }
  // Unhandled events, including the wheel when no bar can use it, go to the base class.
  CControlUI::DoEvent(event);
}

void CContainerUI::DoPaint(PaintInfo& info, const SkPoint& offset) {
  SkRect item = CRenderEngine::ToSkRect(m_rcItem);
  item.offset(offset.fX, offset.fY);
  // Skips the whole subtree when the container lies outside the area being painted.
  if (!item.intersects(info.rect)) return;
  CControlUI::DoPaint(info, offset);
  SkRect client = CRenderEngine::ToSkRect(GetClientRect());
  client.offset(offset.fX, offset.fY);
  info.context.save();
  // Non-floating children are clipped to the client area, so scrolled content does not draw over
  // the inset or the bars.
  info.context.clipRect(client);
  SkRect clipped_client = client;
  clipped_client.intersect(info.rect);
  for (CControlUI* child : m_items) {
    if (!child->IsVisible() || child->IsFloat()) continue;
    SkRect child_rect = CRenderEngine::ToSkRect(child->GetPos());
    child_rect.offset(offset.fX, offset.fY);
    // Children outside the visible part of the client area are skipped.
    if (!child_rect.intersects(clipped_client)) continue;
    child->DoPaint(info, offset);
  }
  info.context.restore();
  info.context.save();
  // Floating children are clipped to the full item rect instead and drawn after the others, so
  // they appear on top.
  info.context.clipRect(item);
  for (CControlUI* child : m_items) {
    if (child->IsVisible() && child->IsFloat()) child->DoPaint(info, offset);
  }
  info.context.restore();
  // Bars paint last, over the children.
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible())
    m_pVerticalScrollBar->DoPaint(info, offset);
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible())
    m_pHorizontalScrollBar->DoPaint(info, offset);
}

CControlUI* CContainerUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
  if ((flags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
  if ((flags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
  const bool hit_test = flags & UIFIND_HITTEST;
  const POINT* point = static_cast<POINT*>(data);
  // For hit tests data must point to a POINT; a point outside the container ends the search here.
  if (hit_test && !PtInRect(m_rcItem, *point)) return nullptr;
  // With UIFIND_ME_FIRST the container is tested before its children, and the final test below is
  // skipped.
  if (flags & UIFIND_ME_FIRST) {
    if (CControlUI* found = CControlUI::FindControl(proc, data, flags)) return found;
  }
  // Scroll bars are searched before the children.
  for (CScrollBarUI* bar : {m_pVerticalScrollBar.get(), m_pHorizontalScrollBar.get()}) {
    if (!bar) continue;
    if (CControlUI* found = bar->FindControl(proc, data, flags)) return found;
  }
  // When mouse children are disabled, hit tests skip the children so the container itself can
  // answer.
  if (!hit_test || m_bMouseChildEnabled) {
    if (flags & UIFIND_TOP_FIRST) {
      // Floating children are painted last, so they are on top.
      for (int pass = 0; pass < 2; ++pass) {
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
          if ((*it)->IsFloat() != (pass == 0)) continue;
          // Non-floating children are hit only inside the client area, matching their clipped
          // painting; floating children may be hit anywhere in the container.
          if (hit_test && !(*it)->IsFloat() && !PtInRect(GetClientRect(), *point)) continue;
          if (CControlUI* found = (*it)->FindControl(proc, data, flags)) return found;
        }
      }
    } else {
      for (CControlUI* item : m_items) {
        if (CControlUI* found = item->FindControl(proc, data, flags)) return found;
      }
    }
  }
  if (flags & UIFIND_ME_FIRST) return nullptr;
  // Without UIFIND_ME_FIRST the container is tested last, after its children.
  return CControlUI::FindControl(proc, data, flags);
}

}  // namespace DuiLib
