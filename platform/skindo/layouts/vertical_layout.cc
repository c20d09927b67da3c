#include "platform/skindo/layouts/vertical_layout.h"

#include <cwchar>

namespace DuiLib {

const wchar_t* CVerticalLayoutUI::GetClass() const { return L"VerticalLayoutUI"; }

void* CVerticalLayoutUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"VerticalLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

SIZE CVerticalLayoutUI::LayoutChildren(const RECT& rect) { return LayoutInLine(rect, false); }

}  // namespace DuiLib
