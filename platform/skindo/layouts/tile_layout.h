// Children in a grid, row by row: "columns" fixes the number of columns, or
// "itemsize" the cell size (the columns then follow the width). A row is as
// high as the item height, else as its highest child; rows of children
// without a height share the layout's height.
#pragma once

#include "platform/skindo/core/container.h"

namespace DuiLib {

class CTileLayoutUI : public CContainerUI {
 public:
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;

  int GetColumns() const { return m_nColumns; }
  void SetColumns(int columns);
  SIZE GetItemSize() const { return m_szItem; }
  void SetItemSize(SIZE size);

  void SetAttribute(const wchar_t* name, const wchar_t* value) override;

 protected:
  SIZE LayoutChildren(const RECT& rect) override;

 private:
  int m_nColumns = 1;
  SIZE m_szItem;
};

}  // namespace DuiLib
