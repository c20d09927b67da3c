// The mouse-driven pop-up of UIComboBehaviour2.h.
#pragma once

#include <map>
#include <vector>

#include "ZLUtils/CommonUI/UIComboBehaviour2.h"
#include "platform/fundo/weak_ptr.h"

// Implements the UIComboBehaviour2 pop-up over a paint manager pointer. Each group joins a trigger
// to its pop-up, a close-on-trigger flag and its show, hide and click callbacks; groups are kept
// in groups_ in the order added and are found by trigger. optionTrigger_ maps each option to the
// trigger it was added under, so an option leads back to its group. weakFactory_ hands out weak
// pointers that lapse when the object is destroyed.
class UIComboBehaviourImpl : public UIComboBehaviour2 {
 public:
  explicit UIComboBehaviourImpl(DuiLib::CPaintManagerUI* pm) : pm_(pm) {}
  ~UIComboBehaviourImpl() override = default;

  bool AddGroup(DuiLib::CControlUI* trigger, DuiLib::CControlUI* popup,
                bool closeOnTrigger) override;
  bool SetCallbacks(DuiLib::CControlUI* trigger, ShowCallback onShow, HideCallback onHide,
                    ClickCallback onClick) override;
  bool AddOption(DuiLib::CControlUI* trigger, DuiLib::COptionUI* option, int tag,
                 int groupIndex) override;
  bool RemoveOptions(DuiLib::CControlUI* trigger) override;
  void OnMouse(POINT* point) override;

 private:
  struct Group {
    DuiLib::CControlUI* trigger = nullptr;
    DuiLib::CControlUI* popup = nullptr;
    bool closeOnTrigger = false;
    ShowCallback onShow;
    HideCallback onHide;
    ClickCallback onClick;
  };

  Group* FindGroup(DuiLib::CControlUI* trigger);
  // Each answers whether it changed the pop-up.
  bool Show(DuiLib::CControlUI* trigger);
  bool Hide(DuiLib::CControlUI* trigger);
  void OnOptionClick(DuiLib::COptionUI* option);
  void Forget(DuiLib::CControlUI* control);

  DuiLib::CPaintManagerUI* pm_;
  std::vector<Group> groups_;  // in the order added
  std::map<DuiLib::COptionUI*, DuiLib::CControlUI*> optionTrigger_;
  base::WeakPtrFactory<UIComboBehaviourImpl> weakFactory_{this};
};
