// A container whose content is another skin file ("xmlfile"), built once when
// the container is attached to a window, with the builder callback and skin
// group of the skin that contained it (so custom tags work at every depth).
// Skin tag "ChildSkin".
#pragma once

#include <string>

#include "platform/skindo/core/container.h"

namespace DuiLib {

class CChildLayoutUI : public CContainerUI {
 public:
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;

  const std::wstring& GetChildLayoutXML() const { return m_sXmlFile; }
  void SetChildLayoutXML(const std::wstring& file) { m_sXmlFile = file; }
  void SetBuilderCallback(IDialogBuilderCallback* callback) { m_pCallback = callback; }
  void SetResourceGroup(const std::wstring& group) { m_sGroup = group; }

  void Init() override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;

 private:
  std::wstring m_sXmlFile;
  std::wstring m_sGroup;
  IDialogBuilderCallback* m_pCallback = nullptr;
  bool m_bBuilt = false;
};

}  // namespace DuiLib
