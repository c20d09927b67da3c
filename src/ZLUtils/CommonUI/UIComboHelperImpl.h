// The single-choice drop-down of UIComboHelper.h.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZLUtils/CommonUI/UIComboHelper.h"
#include "platform/fundo/weak_ptr.h"
#include "platform/skindo/core/ui_defs.h"

// Keeps one Group per trigger in groups_, in the order added. A group holds the pop-up, the
// option-group name given to its options, the trigger's starting text and label colours, and the
// choice callback. optionTrigger_ leads a clicked option back to its trigger and so to its group.
// The event handlers are private and are reached through weak pointers from weakFactory_, which
// stop them once the helper is destroyed.
class UIComboHelperImpl : public UIComboHelper {
 public:
  explicit UIComboHelperImpl(DuiLib::CPaintManagerUI* pm) : pm_(pm) {}
  ~UIComboHelperImpl() override = default;

  bool AddGroup(DuiLib::CControlUI* trigger, DuiLib::CControlUI* popup, const std::wstring& group,
                base::Callback<void(int)> onChoice) override;
  bool AddOption(DuiLib::CControlUI* trigger, DuiLib::COptionUI* option, int tag) override;
  bool SelectByTag(DuiLib::CControlUI* trigger, int tag) override;

 private:
  struct Group {
    DuiLib::CControlUI* trigger = nullptr;
    DuiLib::CControlUI* popup = nullptr;
    std::wstring name;
    std::wstring defaultText;
    DuiLib::ARGB textColor1 = 0;
    DuiLib::ARGB textColor = 0;
    base::Callback<void(int)> onChoice;
  };

  Group* FindGroup(DuiLib::CControlUI* trigger);
  void OnTriggerClick(DuiLib::CControlUI* trigger);
  void OnTriggerKillFocus(DuiLib::CControlUI* trigger);
  void OnOptionClick(DuiLib::CControlUI* option);
  void Forget(DuiLib::CControlUI* control);

  DuiLib::CPaintManagerUI* pm_;
  std::vector<Group> groups_;  // in the order added
  std::map<DuiLib::CControlUI*, DuiLib::CControlUI*> optionTrigger_;
  base::WeakPtrFactory<UIComboHelperImpl> weakFactory_{this};
};
