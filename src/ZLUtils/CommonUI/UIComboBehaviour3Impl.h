// The trigger registry of UIComboBehaviour3.h.
#pragma once

#include <map>
#include <vector>

#include "ZLUtils/CommonUI/UIComboBehaviour3.h"
#include "platform/fundo/weak_ptr.h"

// The registry behind createUIComboBehaviour3, which the caller owns through the returned pointer.
class UIComboBehaviour3Impl : public UIComboBehaviour3 {
 public:
  explicit UIComboBehaviour3Impl(DuiLib::CPaintManagerUI* pm) : pm_(pm) {}
  ~UIComboBehaviour3Impl() override = default;

  bool AddGroup(DuiLib::CControlUI* trigger) override;
  bool SetCallbacks(DuiLib::CControlUI* trigger, TriggerCallback first,
                    TriggerCallback second) override;
  bool AddOption(DuiLib::CControlUI* trigger, DuiLib::COptionUI* option, int tag,
                 int groupIndex) override;
  bool RemoveOptions(DuiLib::CControlUI* trigger) override;
  void RunCallback1(DuiLib::CControlUI* trigger) override;
  void RunCallback2(DuiLib::CControlUI* trigger) override;

  // The options mapped to the trigger, for tests.
  size_t OptionCount(DuiLib::CControlUI* trigger) const;

 private:
  // One registered trigger with its callbacks. Either callback may be empty, and RunCallback1 or
  // RunCallback2 then does nothing.
  struct Group {
    DuiLib::CControlUI* trigger = nullptr;
    TriggerCallback first;
    TriggerCallback second;
  };

  Group* FindGroup(DuiLib::CControlUI* trigger);
  void Forget(DuiLib::CControlUI* control);

  DuiLib::CPaintManagerUI* pm_;
  std::vector<Group> groups_;  // in the order added
  // Each option maps to the trigger it was last added under.
  std::map<DuiLib::COptionUI*, DuiLib::CControlUI*> optionTrigger_;
  // Declared last, so it is destroyed first and invalidates its weak pointers before the other
  // members go.
  base::WeakPtrFactory<UIComboBehaviour3Impl> weakFactory_{this};
};
