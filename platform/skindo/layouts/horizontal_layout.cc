/*
 * Names the row layout's class and interface; the placing itself is the container's shared in-line
 * layout, called with true for the horizontal direction.
 */
#include "platform/skindo/layouts/horizontal_layout.h"

#include <cwchar>

namespace DuiLib {

const wchar_t* CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayoutUI"; }

void* CHorizontalLayoutUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"HorizontalLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

SIZE CHorizontalLayoutUI::LayoutChildren(const RECT& rect) { return LayoutInLine(rect, true); }

}  // namespace DuiLib
