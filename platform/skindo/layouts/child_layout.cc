/*
 * Builds another skin file into this container the first time Init runs with a manager attached,
 * passing on the callback and resource group it was given so nested skins resolve the same custom
 * tags. The "xmlfile" attribute only records the path.
 */
#include "platform/skindo/layouts/child_layout.h"

#include <cwchar>

#include "platform/fundo/logging.h"
#include "platform/skindo/core/dialog_builder.h"

namespace DuiLib {

const wchar_t* CChildLayoutUI::GetClass() const { return L"ChildSkinUI"; }

void* CChildLayoutUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"ChildSkin") == 0) return this;
  return CContainerUI::GetInterface(name);
}

void CChildLayoutUI::Init() {
  if (!m_bBuilt && !m_sXmlFile.empty() && m_pManager) {
    // Set before building, so a failed build is not tried again on a later Init.
    m_bBuilt = true;
    CDialogBuilder builder;
    CControlUI* content =
        builder.Create(m_sXmlFile, nullptr, m_pCallback, m_pManager, nullptr, m_sGroup);
    if (content)
      Add(content);
    else
      LOG(ERROR) << "child skin " << m_sXmlFile << " not built: " << builder.GetLastError();
  }
  CContainerUI::Init();
}

void CChildLayoutUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (name && std::wcscmp(name, L"xmlfile") == 0) {
    SetChildLayoutXML(value);
    return;
  }
  CContainerUI::SetAttribute(name, value);
}

}  // namespace DuiLib
