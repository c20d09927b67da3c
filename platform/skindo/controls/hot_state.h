// The hot look of controls that light up under the pointer.
#pragma once

#include "platform/skindo/core/control.h"

namespace DuiLib {

// Follows the pointer into and out of `control`: entering it while it is
// enabled sets UISTATE_HOT in `state`, leaving it clears the flag, and
// either redraws it. False for every other event type.
bool UpdateHotState(CControlUI& control, UINT& state, int eventType);

}  // namespace DuiLib
