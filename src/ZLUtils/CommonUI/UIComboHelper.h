// A single-choice drop-down built from plain skin controls: a trigger (a
// label or button the user clicks), a floating pop-up container and option
// controls added to it at run time. Choosing an option copies its text and
// tag into the trigger and reports the tag.
//
// Controls are not owned. A control the toolkit deletes is forgotten (its
// OnDestroy), and the handlers the helper subscribes hold it weakly, so the
// helper and the controls may go in either order.
#pragma once

#include <string>

#include "platform/fundo/callback.h"

namespace DuiLib {
class CControlUI;
class COptionUI;
class CPaintManagerUI;
}  // namespace DuiLib

// The tag of "no option".
inline constexpr int invalidTagId = -5;

class UIComboHelper {
 public:
  virtual ~UIComboHelper() = default;
  // Subscribes the trigger's "click" (open or close) and "killfocus" (close
  // unless the pointer is over the pop-up). False, logged, for a null control
  // or a trigger that already has a group.
  virtual bool AddGroup(DuiLib::CControlUI* trigger, DuiLib::CControlUI* popup,
                        const std::wstring& group, base::Callback<void(int)> onChoice) = 0;
  // Styles the option, puts it into the group's option group, adds it to the
  // pop-up. False for a trigger without group, a null option or tag -5.
  virtual bool AddOption(DuiLib::CControlUI* trigger, DuiLib::COptionUI* option, int tag) = 0;
  // The trigger shows the option of that tag (true) or its default text and
  // tag -5 (false).
  virtual bool SelectByTag(DuiLib::CControlUI* trigger, int tag) = 0;
};

UIComboHelper* createUIComboHelper(DuiLib::CPaintManagerUI* pm);
