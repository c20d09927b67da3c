#include "platform/skindo/layouts/horizontal_layout.h"

#include <algorithm>
#include <cwchar>
#include <utility>
#include <vector>

namespace DuiLib {

const wchar_t* CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayoutUI"; }

void* CHorizontalLayoutUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"HorizontalLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

SIZE CHorizontalLayoutUI::LayoutChildren(const RECT& rect) {
  const SIZE scroll = GetScrollPos();
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  int fixed = 0;
  int count = 0;
  std::vector<std::pair<int, int>> limits;
  for (CControlUI* child : m_items) {
    if (!child->IsVisible() || child->IsFloat()) continue;
    const RECT padding = child->GetPadding();
    const SIZE size = child->EstimateSize(SIZE{width, height - padding.top - padding.bottom});
    if (size.cx == 0)
      limits.emplace_back(child->GetMinWidth(), child->GetMaxWidth());
    else
      fixed += std::clamp<int>(size.cx, child->GetMinWidth(),
                               std::max(child->GetMinWidth(), child->GetMaxWidth()));
    fixed += padding.left + padding.right;
    ++count;
  }
  if (count > 1) fixed += (count - 1) * m_iChildPadding;
  const std::vector<int> shares = ShareSpace(width - fixed, limits);

  int x = rect.left - scroll.cx;
  const int left = x;
  int need_y = 0;
  int placed = 0;
  int autos_seen = 0;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* child = m_items[static_cast<size_t>(i)];
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    const RECT padding = child->GetPadding();
    const SIZE size = child->EstimateSize(SIZE{width, height - padding.top - padding.bottom});
    int cx = size.cx;
    if (cx == 0) cx = shares[static_cast<size_t>(autos_seen++)];
    cx = std::clamp<int>(cx, child->GetMinWidth(),
                         std::max(child->GetMinWidth(), child->GetMaxWidth()));
    int cy = size.cy == 0 ? height - padding.top - padding.bottom : size.cy;
    cy = std::clamp<int>(cy, child->GetMinHeight(),
                         std::max(child->GetMinHeight(), child->GetMaxHeight()));
    cy = std::max(0, cy);
    const int y = rect.top + padding.top - scroll.cy;
    child->SetPos(RECT{x + padding.left, y, x + padding.left + cx, y + cy}, false);
    x += padding.left + cx + padding.right + m_iChildPadding;
    need_y = std::max<int>(need_y, cy + padding.top + padding.bottom);
    ++placed;
  }
  if (placed > 0) x -= m_iChildPadding;
  return SIZE{x - left, need_y};
}

}  // namespace DuiLib
