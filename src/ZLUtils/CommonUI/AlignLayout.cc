/*
 * A container that lays out its visible children that are not floating in one line and centres
 * each of them across that line. This is a column by default, or a row when the "center" attribute
 * starts with "vert". LayoutLine first sums the fixed sizes, margins and child padding, then
 * shares the leftover equally among children that estimate 0. It then places each child, shifted
 * by the scroll position, and returns the content extent.
 */
#include "ZLUtils/CommonUI/AlignLayout.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// A size, a padding or limits seen along the line (main) and across it.
struct Axis {
  // Axis maps main and cross onto x and y, so that one LayoutLine serves both rows and columns.
  bool down;  // the line runs top to bottom
  int Main(SIZE s) const { return down ? s.cy : s.cx; }
  int Cross(SIZE s) const { return down ? s.cx : s.cy; }
  int Before(const RECT& r) const { return down ? r.top : r.left; }
  int After(const RECT& r) const { return down ? r.bottom : r.right; }
  int CrossBefore(const RECT& r) const { return down ? r.left : r.top; }
  int CrossAfter(const RECT& r) const { return down ? r.right : r.bottom; }
  SIZE Join(int main, int cross) const { return down ? SIZE{cross, main} : SIZE{main, cross}; }
  int MainMin(const DuiLib::CControlUI* c) const {
    return down ? c->GetMinHeight() : c->GetMinWidth();
  }
  int MainMax(const DuiLib::CControlUI* c) const {
    return down ? c->GetMaxHeight() : c->GetMaxWidth();
  }
  int CrossMin(const DuiLib::CControlUI* c) const {
    return down ? c->GetMinWidth() : c->GetMinHeight();
  }
  int CrossMax(const DuiLib::CControlUI* c) const {
    return down ? c->GetMaxWidth() : c->GetMaxHeight();
  }
};

// Raised to the minimum, lowered to the maximum, never below 0.
int Clamp(int value, int min, int max) {
  if (value < min) value = min;
  if (value > max) value = max;
  return std::max(value, 0);
}

}  // namespace

void AlignLayout::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const std::wstring key = name ? name : L"";
  if (key == L"center") {
    // A value starting with "vert", such as "vertical", selects a row; any other value, or null,
    // selects a column.
    vertical_center_ = std::wstring(value ? value : L"").rfind(L"vert", 0) == 0;
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

SIZE AlignLayout::LayoutChildren(const RECT& rect) {
  if (m_items.empty()) return SIZE{};
  if (!vertical_center_) return LayoutLine(rect, true);
  // In a row the scroll bars are not taken out of the room.
  const RECT inner{m_rcItem.left + m_rcInset.left, m_rcItem.top + m_rcInset.top,
                   m_rcItem.right - m_rcInset.right, m_rcItem.bottom - m_rcInset.bottom};
  return LayoutLine(inner, false);
}

SIZE AlignLayout::LayoutLine(const RECT& rect, bool down) {
  const Axis axis{down};
  const SIZE room{rect.right - rect.left, rect.bottom - rect.top};
  const int room_main = axis.Main(room);
  const int room_cross = axis.Cross(room);

  int fixed = 0;
  int count = 0;
  int autos = 0;
  for (DuiLib::CControlUI* child : m_items) {
    if (!child->IsVisible() || child->IsFloat()) continue;
    const RECT margin = child->GetPadding();
    int main = axis.Main(child->EstimateSize(room));
    // An estimate of 0 marks an auto child, which adds only its margins to the fixed total and
    // gets a share of the leftover later.
    if (main == 0)
      ++autos;
    else
      main = Clamp(main, axis.MainMin(child), axis.MainMax(child));
    fixed += main + axis.Before(margin) + axis.After(margin);
    ++count;
  }
  if (count > 0) fixed += (count - 1) * m_iChildPadding;
  // For example, room 300, fixed 100 and two auto children give each child 100; a negative
  // leftover gives 0.
  const int auto_main =
      autos > 0
          ? std::max(0,
                     static_cast<int>(std::floor(static_cast<double>(room_main - fixed) / autos)))
          : 0;

  const SIZE scroll = GetScrollPos();
  int pos = axis.Before(rect);
  int remaining = room_main;
  int content_main = 0;
  int content_cross = 0;
  for (int i = 0; i < GetCount(); ++i) {
    DuiLib::CControlUI* child = m_items[static_cast<size_t>(i)];
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    const RECT margin = child->GetPadding();
    remaining -= axis.Before(margin);
    // Each child estimates against what is left after the children before it, not against the
    // whole room.
    const SIZE estimate = child->EstimateSize(axis.Join(remaining, room_cross));
    int main = axis.Main(estimate);
    if (main == 0) main = auto_main;
    main = Clamp(main, axis.MainMin(child), axis.MainMax(child));
    int cross = axis.Cross(estimate);
    // A cross estimate of 0 fills the room, less the child's own cross margins.
    if (cross == 0) cross = room_cross - axis.CrossBefore(margin) - axis.CrossAfter(margin);
    cross = Clamp(cross, axis.CrossMin(child), axis.CrossMax(child));
    // Centred across; the margin is not added on that axis.
    const int lead = pos + axis.Before(margin);
    // For example, room_cross 40 and cross 20 place the child 10 past the start of the rect; a
    // child wider than the room gets a negative offset.
    const int across = axis.CrossBefore(rect) + (room_cross - cross) / 2;
    const RECT place = down ? RECT{across, lead, across + cross, lead + main}
                            : RECT{lead, across, lead + main, across + cross};
    child->SetPos(RECT{place.left - scroll.cx, place.top - scroll.cy, place.right - scroll.cx,
                       place.bottom - scroll.cy},
                  false);
    // The leading margin was already taken from remaining when this child began, so only the
    // padding and the trailing margin are taken here.
    pos += main + m_iChildPadding + axis.Before(margin) + axis.After(margin);
    remaining -= main + m_iChildPadding + axis.After(margin);
    content_main += main + axis.Before(margin) + axis.After(margin);
    content_cross = std::max(content_cross, cross);
  }
  // Child padding counts in the extent of a column, not of a row.
  if (down && count > 0) content_main += (count - 1) * m_iChildPadding;
  return axis.Join(content_main, content_cross);
}
