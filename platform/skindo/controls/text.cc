/*
 * Names the text control "TextUI", turns word wrapping on, and answers the "Text" interface query.
 */
#include "platform/skindo/controls/text.h"

#include <cwchar>

namespace DuiLib {

CTextUI::CTextUI() { m_uTextStyle = DT_WORDBREAK; }

const wchar_t* CTextUI::GetClass() const { return L"TextUI"; }

void* CTextUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"Text") == 0) return this;
  return CLabelUI::GetInterface(name);
}

}  // namespace DuiLib
