// Children in a row, left to right. A child with a fixed (or estimated)
// width keeps it; children without one share what is left equally (within
// their min and max); every child fills the height unless it has a height
// of its own. Child padding separates the children, each child's padding
// surrounds it, floating children are placed at their fixed offsets.
#pragma once

#include "platform/skindo/core/container.h"

namespace DuiLib {

class CHorizontalLayoutUI : public CContainerUI {
 public:
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;

 protected:
  SIZE LayoutChildren(const RECT& rect) override;
};

}  // namespace DuiLib
