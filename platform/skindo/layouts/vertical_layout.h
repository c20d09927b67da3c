// Children stacked top to bottom. A child with a fixed (or estimated) height
// keeps it; children without one share what is left equally (within their
// min and max); every child fills the width unless it has a width of its own.
// Child padding separates the children, each child's padding surrounds it,
// floating children are placed at their fixed offsets.
#pragma once

#include "platform/skindo/core/container.h"

namespace DuiLib {

class CVerticalLayoutUI : public CContainerUI {
 public:
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;

 protected:
  SIZE LayoutChildren(const RECT& rect) override;
};

}  // namespace DuiLib
