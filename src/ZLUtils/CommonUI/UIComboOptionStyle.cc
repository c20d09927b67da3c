/*
 * Gives an option the shared look: floating, the tag stored with its sign, fixed normal, hot and
 * selected text colours, and the given text style.
 */
#include "ZLUtils/CommonUI/UIComboOptionStyle.h"

#include "platform/skindo/controls/option.h"

void StyleComboOption(DuiLib::COptionUI* option, int tag, UINT textStyle) {
  option->SetFloat(true);
  option->SetTag(static_cast<UINT_PTR>(static_cast<intptr_t>(tag)));
  option->SetTextColor(0xFF505050);
  option->SetHotTextColor(0xFF3FA900);
  option->SetSelectedTextColor(0xFF3FA900);
  option->SetTextStyle(textStyle);
}
