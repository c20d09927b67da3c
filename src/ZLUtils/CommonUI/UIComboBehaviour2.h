// A pop-up of several options (for example check boxes) below a trigger,
// opened and closed by the page's left-button presses (OnMouse). It reports
// when the pop-up is about to show, when it hides (with the options then
// selected) and each option click.
//
// Controls are not owned; a control the toolkit deletes is forgotten, and
// the subscribed handlers hold the behaviour weakly. Groups are visited in
// the order they were added.
#pragma once

#include <vector>

#include "platform/fundo/callback.h"
#include "platform/skindo/core/ui_defs.h"

namespace DuiLib {
class CControlUI;
class COptionUI;
class CPaintManagerUI;
}  // namespace DuiLib

class UIComboBehaviour2 {
 public:
  // Each takes the group's trigger.
  using ShowCallback = base::Callback<void(DuiLib::CControlUI* trigger)>;
  using HideCallback = base::Callback<void(DuiLib::CControlUI* trigger,
                                           const std::vector<DuiLib::COptionUI*>& selected)>;
  using ClickCallback =
      base::Callback<void(DuiLib::CControlUI* trigger, DuiLib::COptionUI* option)>;

  virtual ~UIComboBehaviour2() = default;
  // False, logged, for a null control or a trigger that already has a group.
  virtual bool AddGroup(DuiLib::CControlUI* trigger, DuiLib::CControlUI* popup,
                        bool closeOnTrigger) = 0;
  virtual bool SetCallbacks(DuiLib::CControlUI* trigger, ShowCallback onShow, HideCallback onHide,
                            ClickCallback onClick) = 0;
  // groupIndex >= 0 puts the option into the option group "group_<index>";
  // below 0 it stays on its own (several can be selected).
  virtual bool AddOption(DuiLib::CControlUI* trigger, DuiLib::COptionUI* option, int tag,
                         int groupIndex) = 0;
  // Forgets the trigger's options; the controls stay with the caller.
  virtual bool RemoveOptions(DuiLib::CControlUI* trigger) = 0;
  // A left-button press at `point` (client coordinates) of the page.
  virtual void OnMouse(POINT* point) = 0;
};

UIComboBehaviour2* createUIComboBehaviour2(DuiLib::CPaintManagerUI* pm);
