// A registry of triggers with two callbacks that their user runs on request
// (the category selector opens on callback 1 and hands its choice back
// through callback 2). Options are styled and remembered, never added to a
// container or subscribed.
//
// Controls are not owned; a control the toolkit deletes is forgotten.
#pragma once

#include "platform/fundo/callback.h"

namespace DuiLib {
class CControlUI;
class COptionUI;
class CPaintManagerUI;
}  // namespace DuiLib

class UIComboBehaviour3 {
 public:
  using TriggerCallback = base::Callback<void(DuiLib::CControlUI* trigger)>;

  virtual ~UIComboBehaviour3() = default;
  virtual bool AddGroup(DuiLib::CControlUI* trigger) = 0;
  virtual bool SetCallbacks(DuiLib::CControlUI* trigger, TriggerCallback first,
                            TriggerCallback second) = 0;
  virtual bool AddOption(DuiLib::CControlUI* trigger, DuiLib::COptionUI* option, int tag,
                         int groupIndex) = 0;
  virtual bool RemoveOptions(DuiLib::CControlUI* trigger) = 0;
  // Run that callback with the trigger when its group has one.
  virtual void RunCallback1(DuiLib::CControlUI* trigger) = 0;
  virtual void RunCallback2(DuiLib::CControlUI* trigger) = 0;
};

UIComboBehaviour3* createUIComboBehaviour3(DuiLib::CPaintManagerUI* pm);
