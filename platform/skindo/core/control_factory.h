// The toolkit's own controls by skin tag ("Button", "VerticalLayout", ...).
#pragma once

#include <string>

namespace DuiLib {

class CControlUI;

class CControlFactory {
 public:
  // A new control for a stock tag (exact, case-sensitive), or null.
  static CControlUI* CreateControl(const std::wstring& tag);
};

}  // namespace DuiLib
