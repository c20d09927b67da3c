// Children in a fixed grid of "rowcount" rows and "colcount" columns
// (decimal integers, default 1 each), filled row by row, colcount children
// to a row, hidden and floating ones included. Cells are the content width
// over colcount and the content height over rowcount; all rows are shifted
// right by the first row's centring offset. With "autohideitem" ("true"
// exactly) a child that would make its row reach the content width ends the
// row, and a row that would pass the content bottom ends the grid. Children
// not placed (past the last row, or after the end of their row) get an
// empty rectangle: they are neither painted nor hit. A rowcount or colcount
// of 0 or less places nothing. Skin tag "OwnGridLayout"; every other
// attribute is the container's.
#pragma once

#include "platform/skindo/core/container.h"

class OwnGridLayout : public DuiLib::CContainerUI {
 public:
  int GetRowCount() const { return rows_; }
  int GetColCount() const { return cols_; }
  bool IsAutoHideItem() const { return autohide_; }

  void SetAttribute(const wchar_t* name, const wchar_t* value) override;

 protected:
  SIZE LayoutChildren(const RECT& rect) override;

 private:
  int rows_ = 1;
  int cols_ = 1;
  bool autohide_ = false;
};
