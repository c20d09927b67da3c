/*
 * Builds a container's content from a separate skin file on the first Init that has a paint
 * manager. It passes on the factory that made the container, so tags in the nested file resolve
 * the same way.
 */
#include "ZLUtils/CommonUI/ChildContainerUI.h"

#include <cwchar>

#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/core/dialog_builder.h"

const wchar_t* CChildContainerUI::GetClass() const { return L"ChildLayoutUI"; }

void* CChildContainerUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"ChildLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

void CChildContainerUI::Init() {
  // Without a file or a manager nothing is built, and a later Init can still try. built_ is set
  // before building, so a failed build is not retried.
  if (built_ || xmlfile_.empty() || !m_pManager) return;
  built_ = true;
  DuiLib::CDialogBuilder builder;
  DuiLib::CControlUI* content = builder.Create(xmlfile_, nullptr, creator_, m_pManager);
  if (!content) {
    LOG(ERROR) << "ChildLayout create fail: " << base::WideToUTF8(xmlfile_);
    return;
  }
  Add(content);
}

void CChildContainerUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (name && std::wcscmp(name, L"xmlfile") == 0) {
    xmlfile_ = value ? value : L"";
    return;
  }
  CContainerUI::SetAttribute(name, value);
}
