// A list item showing one text in the owner's item look; its tag carries the
// caller's value (combo boxes use it for "tag" items).
#pragma once

#include "platform/skindo/controls/list_element.h"

namespace DuiLib {

class CListLabelElementUI : public CListElementUI {
 public:
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;

  SIZE EstimateSize(SIZE available) override;
  void paintText(PaintInfo& info, const SkPoint& offset) override;
};

}  // namespace DuiLib
