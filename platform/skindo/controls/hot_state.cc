#include "platform/skindo/controls/hot_state.h"

namespace DuiLib {

bool UpdateHotState(CControlUI& control, UINT& state, int eventType) {
  if (eventType == UIEVENT_MOUSEENTER) {
    if (!control.IsEnabled()) return true;
    state |= UISTATE_HOT;
  } else if (eventType == UIEVENT_MOUSELEAVE) {
    state &= ~UISTATE_HOT;
  } else {
    return false;
  }
  control.Invalidate();
  return true;
}

}  // namespace DuiLib
