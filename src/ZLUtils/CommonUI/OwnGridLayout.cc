/*
 * Lays out a container's children in a fixed grid read from rowcount, colcount and autohideitem.
 * LayoutChildren makes two passes per row. The first measures the children's widths, and with
 * hiding on their heights and where the row overflows; the second places them left to right with
 * the centring offset and the scroll position applied. A placed flag per child lets a final loop
 * park every unplaced child in an empty rectangle. The returned size is the widest measured row by
 * the sum of the placed row heights.
 */
#include "ZLUtils/CommonUI/OwnGridLayout.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Null or non-numeric text gives 0, which turns the grid off.
int GridInt(const wchar_t* value) {
  return static_cast<int>(std::wcstol(value ? value : L"", nullptr, 10));
}

// Raised to the minimum, lowered to the maximum, never below 0.
float Clamp(float value, int min, int max) {
  if (value < static_cast<float>(min)) value = static_cast<float>(min);
  if (value > static_cast<float>(max)) value = static_cast<float>(max);
  return std::max(value, 0.0f);
}

// One row of the grid: where its children start and end in the child list,
// and what the measuring pass found.
struct Row {
  size_t first = 0;
  size_t end = 0;
  size_t overflow = 0;  // index of the first child that did not fit, else end
  float width = 0;
  // Measured only when autohide is on.
  float height = 0;
  // The number of children whose estimated width is 0; they share the row's spare cell width.
  int autos = 0;
};

}  // namespace

void OwnGridLayout::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const std::wstring key = name ? name : L"";
  if (key == L"rowcount") {
    rows_ = GridInt(value);
  } else if (key == L"colcount") {
    cols_ = GridInt(value);
  } else if (key == L"autohideitem") {
    autohide_ = value && std::wcscmp(value, L"true") == 0;
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

SIZE OwnGridLayout::LayoutChildren(const RECT& client) {
  // Every child starts unplaced; only the children given a position in this pass are marked.
  std::vector<bool> placed(m_items.size(), false);
  // With hiding on, the scroll bars are not taken out of the room.
  const RECT rect = autohide_
                        ? RECT{m_rcItem.left + m_rcInset.left, m_rcItem.top + m_rcInset.top,
                               m_rcItem.right - m_rcInset.right, m_rcItem.bottom - m_rcInset.bottom}
                        : client;
  const auto width = static_cast<float>(rect.right - rect.left);
  const auto height = static_cast<float>(rect.bottom - rect.top);
  // Positions are shifted back by the scroll offset so that scrolled content moves up and left.
  const SIZE scroll = GetScrollPos();
  float content_width = 0;
  float content_height = 0;
  if (rows_ > 0 && cols_ > 0) {
    const float cell_w = width / static_cast<float>(cols_);
    const float cell_h = height / static_cast<float>(rows_);
    // The cell size the children are first measured against, truncated to whole pixels.
    const SIZE cell{static_cast<LONG>(cell_w), static_cast<LONG>(cell_h)};
    // x_start is the first row's centring offset, computed once and reused for every row; -1 marks
    // it as not yet set.
    float x_start = -1;
    auto y = static_cast<float>(rect.top);
    size_t next = 0;
    for (int row_index = 0; next < m_items.size() && row_index < rows_; ++row_index) {
      Row row;
      row.first = next;
      // Each row takes the next colcount children, hidden and floating ones included, even when
      // fewer of them are visible.
      row.end = std::min(m_items.size(), next + static_cast<size_t>(cols_));
      row.overflow = row.end;
      // The measuring loop stops at the first child that overflows.
      for (size_t i = row.first; i < row.end && row.overflow == row.end; ++i) {
        DuiLib::CControlUI* child = m_items[i];
        if (!child->IsVisible() || child->IsFloat()) continue;
        const RECT margin = child->GetPadding();
        // inner is true for every column but the row's last, and only inner columns add the child
        // padding. Example: with cols 3 and first 0, i 0 and 1 are inner and i 2 is not.
        const bool inner = i + 1 - row.first < static_cast<size_t>(cols_);
        const SIZE size = child->EstimateSize(cell);
        float w = static_cast<float>(size.cx);
        if (size.cx == 0)
          ++row.autos;
        else
          w = Clamp(w, child->GetMinWidth(), child->GetMaxWidth());
        w += static_cast<float>(margin.left + margin.right + (inner ? m_iChildPadding : 0));
        // No child counts for more than one cell.
        w = std::min(w, cell_w);
        // Without hiding, every child adds to the row width, even past the content width.
        if (row.width + w < width || !autohide_)
          row.width += w;
        else
          row.overflow = i;
        if (autohide_) {
          float h = static_cast<float>(size.cy);
          // An estimated height of 0 is raised to the child's minimum height.
          if (size.cy == 0) h = Clamp(h, child->GetMinHeight(), child->GetMaxHeight());
          row.height = std::max(row.height, h + static_cast<float>(margin.top + margin.bottom +
                                                                   (inner ? m_iChildPadding : 0)));
        }
      }
      // The grid stops before a row whose measured height would pass the content bottom; that row
      // and every later one stay unplaced.
      if (autohide_ && y + row.height > static_cast<float>(rect.bottom)) break;
      // Example: a content width of 300 and a first row 200 wide give an x_start of 50 for every
      // row.
      if (x_start < 0) x_start = std::max(0.0f, (width - row.width) / 2);
      // Example: a cell width of 100 and a row width of 40 with 2 auto children give each of them
      // 30.
      const float auto_width =
          row.autos > 0 ? std::max(0.0f, (cell_w - row.width) / static_cast<float>(row.autos)) : 0;

      auto x = static_cast<float>(rect.left);
      float row_height = 0;
      for (size_t i = row.first; i < row.end; ++i) {
        DuiLib::CControlUI* child = m_items[i];
        if (!child->IsVisible()) continue;
        // Floating children before the overflow point take their position from the container's
        // float rules.
        if (child->IsFloat()) {
          SetFloatPos(static_cast<int>(i));
          placed[i] = true;
          continue;
        }
        // From the overflow point on, the rest of the row is left unplaced, floating children
        // after it included.
        if (i >= row.overflow) break;
        const RECT margin = child->GetPadding();
        const float room_w = cell_w - static_cast<float>(margin.left + margin.right);
        const SIZE size =
            child->EstimateSize(SIZE{static_cast<LONG>(room_w), static_cast<LONG>(cell_h)});
        float w = size.cx == 0 ? auto_width : static_cast<float>(size.cx);
        w = std::min(Clamp(w, child->GetMinWidth(), child->GetMaxWidth()), room_w);
        // A fixed height, clamped to the child's range, wins; otherwise the child gets half the
        // content height less its vertical margins, clamped.
        float h = static_cast<float>(std::max(0, child->GetFixedHeight()));
        if (h > 0)
          h = std::min(std::max(h, static_cast<float>(child->GetMinHeight())),
                       static_cast<float>(child->GetMaxHeight()));
        if (h == 0) {
          h = std::max(0.0f, height / 2 - static_cast<float>(margin.top + margin.bottom));
          h = Clamp(h, child->GetMinHeight(), child->GetMaxHeight());
        }
        const float left = x_start + x + static_cast<float>(margin.left);
        const float top = y + static_cast<float>(margin.top);
        const auto l = static_cast<LONG>(left) - scroll.cx;
        const auto t = static_cast<LONG>(top) - scroll.cy;
        child->SetPos(RECT{l, t, l + static_cast<LONG>(w), t + static_cast<LONG>(h)}, false);
        placed[i] = true;
        // The advance always adds the child padding, while the measured width adds it only for
        // inner columns.
        x += w + static_cast<float>(m_iChildPadding + margin.left + margin.right);
        row_height = std::max(row_height,
                              h + static_cast<float>(m_iChildPadding + margin.top + margin.bottom));
      }
      // The content width comes from the measuring pass and the height from the placed rows.
      content_width = std::max(content_width, row.width);
      y += row_height;
      content_height += row_height;
      next = row.end;
    }
  }
  // What did not fit is out of sight and out of reach.
  for (size_t i = 0; i < m_items.size(); ++i) {
    // Unplaced children, hidden ones included, are parked at the content's top-left with no size.
    if (!placed[i]) m_items[i]->SetPos(RECT{rect.left, rect.top, rect.left, rect.top}, false);
  }
  return SIZE{static_cast<LONG>(content_width), static_cast<LONG>(content_height)};
}
