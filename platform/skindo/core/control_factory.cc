/*
 * Maps the toolkit's stock skin tag names to functions that allocate the matching control type,
 * and answers a tag lookup with a fresh control or null. The table is built on first use and lives
 * for the rest of the process; the caller owns each control returned.
 */
#include "platform/skindo/core/control_factory.h"

#include <functional>
#include <map>

#include "platform/skindo/controls/button.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/controls/combo.h"
#include "platform/skindo/controls/edit.h"
#include "platform/skindo/controls/label.h"
#include "platform/skindo/controls/list.h"
#include "platform/skindo/controls/list_container_element.h"
#include "platform/skindo/controls/list_label_element.h"
#include "platform/skindo/controls/option.h"
#include "platform/skindo/controls/progress.h"
#include "platform/skindo/controls/rich_edit.h"
#include "platform/skindo/controls/scroll_bar.h"
#include "platform/skindo/controls/slider.h"
#include "platform/skindo/controls/text.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/layouts/child_layout.h"
#include "platform/skindo/layouts/horizontal_layout.h"
#include "platform/skindo/layouts/tab_layout.h"
#include "platform/skindo/layouts/tile_layout.h"
#include "platform/skindo/layouts/vertical_layout.h"
#include "platform/skindo/layouts/window_layout.h"

namespace DuiLib {

namespace {

// One instantiation per listed type; its address fits the table's plain function-pointer type, so
// the table holds no state beyond the pointers.
template <typename T>
CControlUI* Make() {
  return new T;
}

// Allocated once on first call and never freed. Keys compare as exact wide strings, so "button"
// finds nothing while "Button" does; "ChildSkin" is the one tag whose name differs from its class.
const std::map<std::wstring, CControlUI* (*)()>& Makers() {
  static const auto* makers = new std::map<std::wstring, CControlUI* (*)()>{
      {L"Control", &Make<CControlUI>},
      {L"Container", &Make<CContainerUI>},
      {L"VerticalLayout", &Make<CVerticalLayoutUI>},
      {L"HorizontalLayout", &Make<CHorizontalLayoutUI>},
      {L"TabLayout", &Make<CTabLayoutUI>},
      {L"TileLayout", &Make<CTileLayoutUI>},
      {L"ChildSkin", &Make<CChildLayoutUI>},
      {L"WindowLayout", &Make<CWindowLayoutUI>},
      {L"Label", &Make<CLabelUI>},
      {L"Text", &Make<CTextUI>},
      {L"Button", &Make<CButtonUI>},
      {L"Option", &Make<COptionUI>},
      {L"CheckBox", &Make<CCheckBoxUI>},
      {L"Edit", &Make<CEditUI>},
      {L"RichEdit", &Make<CRichEditUI>},
      {L"Progress", &Make<CProgressUI>},
      {L"Slider", &Make<CSliderUI>},
      {L"ScrollBar", &Make<CScrollBarUI>},
      {L"List", &Make<CListUI>},
      {L"ListLabelElement", &Make<CListLabelElementUI>},
      {L"ListContainerElement", &Make<CListContainerElementUI>},
      {L"Combo", &Make<CComboUI>},
  };
  return *makers;
}

}  // namespace

// Looks the tag up once and calls the stored maker; an unknown or empty tag gives null without
// allocating anything.
CControlUI* CControlFactory::CreateControl(const std::wstring& tag) {
  auto found = Makers().find(tag);
  return found == Makers().end() ? nullptr : found->second();
}

}  // namespace DuiLib
