/*
 * Names this control "CheckBoxUI" and answers the "CheckBox" interface query itself, passing every
 * other name to the option base.
 */
#include "platform/skindo/controls/check_box.h"

#include <cwchar>

namespace DuiLib {

const wchar_t* CCheckBoxUI::GetClass() const { return L"CheckBoxUI"; }

void* CCheckBoxUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"CheckBox") == 0) return this;
  return COptionUI::GetInterface(name);
}

}  // namespace DuiLib
