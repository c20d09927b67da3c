// The control factory of the shared library: makes its custom skin controls
// by skin tag for the skin builder of every plug-in.
#pragma once

#include "platform/skindo/core/ui_interfaces.h"

namespace DuiLib {
class CControlUI;
}

class CCommonCreator final : public DuiLib::IDialogBuilderCallback {
 public:
  // A new control for a tag of the shared library (exact, case-sensitive
  // comparison), not yet attached to any paint manager; null for any other
  // tag. The caller owns the control.
  DuiLib::CControlUI* CreateControl(const wchar_t* tag) override;
};

// The process-wide factory, created on first use.
DuiLib::IDialogBuilderCallback* get_default_control_creator();
// Deletes the factory when it exists (shut-down); the next
// get_default_control_creator makes a new one.
void release_default_control_creator();
