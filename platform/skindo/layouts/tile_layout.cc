/*
 * Places visible, non-floating children in a grid row by row and returns the grid's size. The
 * column count is m_nColumns unless an item width is set; then it is as many cells as fit the
 * width.
 */
#include "platform/skindo/layouts/tile_layout.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "platform/skindo/core/draw_info.h"

namespace DuiLib {

const wchar_t* CTileLayoutUI::GetClass() const { return L"TileLayoutUI"; }

void* CTileLayoutUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"TileLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

void CTileLayoutUI::SetColumns(int columns) {
  // At least one column, so the divisions by columns in layout never divide by zero.
  m_nColumns = std::max(1, columns);
  NeedUpdate();
}

void CTileLayoutUI::SetItemSize(SIZE size) {
  m_szItem = size;
  NeedUpdate();
}

void CTileLayoutUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const std::wstring key = name ? name : L"";
  if (key == L"columns") {
    SetColumns(static_cast<int>(std::wcstol(value, nullptr, 10)));
  } else if (key == L"itemsize") {
    SetItemSize(ParseSize(value));
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

SIZE CTileLayoutUI::LayoutChildren(const RECT& rect) {
  const SIZE scroll = GetScrollPos();
  const int width = rect.right - rect.left;
  int columns = m_nColumns;
  if (m_szItem.cx > 0)
    columns = std::max(1, (width + m_iChildPadding) / (m_szItem.cx + m_iChildPadding));
  const int cell_width = m_szItem.cx > 0
                             ? m_szItem.cx
                             : std::max(0, (width - (columns - 1) * m_iChildPadding) / columns);
  std::vector<int> placed;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* child = GetItemAt(i);
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    placed.push_back(i);
  }
  // Positions are shifted back by the scroll position, so scrolled content moves up and left.
  int y = rect.top - scroll.cy;
  const int top = y;
  const int rows = static_cast<int>((placed.size() + columns - 1) / columns);
  // Rows whose children ask for no height share the height equally.
  const int shared_height =
      rows > 0 ? std::max(0, (rect.bottom - rect.top - (rows - 1) * m_iChildPadding) / rows) : 0;
  for (size_t row = 0; row * columns < placed.size(); ++row) {
    const size_t first = row * columns;
    const size_t last = std::min(placed.size(), first + static_cast<size_t>(columns));
    int row_height = m_szItem.cy;
    if (row_height <= 0) {
      for (size_t k = first; k < last; ++k) {
        CControlUI* child = GetItemAt(placed[k]);
        const RECT padding = child->GetPadding();
        const SIZE size = child->EstimateSize(SIZE{cell_width, 0});
        if (size.cy > 0)
          row_height = std::max<int>(row_height, size.cy + padding.top + padding.bottom);
      }
      // No child in the row asked for a height, so the row takes an equal share of the layout's
      // height.
      if (row_height <= 0) row_height = shared_height;
    }
    for (size_t k = first; k < last; ++k) {
      CControlUI* child = GetItemAt(placed[k]);
      const RECT padding = child->GetPadding();
      const SIZE size = child->EstimateSize(SIZE{cell_width, row_height});
      const int x =
          rect.left - scroll.cx + static_cast<int>(k - first) * (cell_width + m_iChildPadding);
      // A child without its own size fills the cell or row minus its padding; negative results are
      // clamped to zero below.
      const int cx = size.cx > 0 ? size.cx : cell_width - padding.left - padding.right;
      const int cy = size.cy > 0 ? size.cy : row_height - padding.top - padding.bottom;
      child->SetPos(RECT{x + padding.left, y + padding.top, x + padding.left + std::max(0, cx),
                         y + padding.top + std::max(0, cy)},
                    false);
    }
    y += row_height + m_iChildPadding;
  }
  if (!placed.empty()) y -= m_iChildPadding;
  // The padding added after the last row has been taken back; the height is measured from the
  // scrolled top, so it is the content height whatever the scroll position.
  return SIZE{columns * cell_width + (columns - 1) * m_iChildPadding, y - top};
}

}  // namespace DuiLib
