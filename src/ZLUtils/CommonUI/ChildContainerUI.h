// A container whose content is another skin file ("xmlfile"), built once
// when the container is attached to a window, with the control creator that
// made the container, so custom tags work at every depth. A file that cannot
// be built is logged ("ChildLayout create fail: " and the file) and leaves
// the container empty. Skin tag "ChildLayout"; every other attribute is the
// container's.
#pragma once

#include <string>

#include "platform/skindo/core/container.h"
#include "platform/skindo/core/ui_interfaces.h"

class CChildContainerUI : public DuiLib::CContainerUI {
 public:
  // `creator` (not owned) makes the custom tags of the content.
  explicit CChildContainerUI(DuiLib::IDialogBuilderCallback* creator) : creator_(creator) {}

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  const std::wstring& GetXmlFile() const { return xmlfile_; }

  // Builds the content; the container's own initialisation is not run.
  void Init() override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;

 private:
  std::wstring xmlfile_;
  DuiLib::IDialogBuilderCallback* creator_;
  bool built_ = false;
};
