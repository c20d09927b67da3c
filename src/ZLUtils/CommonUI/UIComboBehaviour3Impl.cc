/*
 * Keeps a list of triggers with two callbacks each and a map from each option to its trigger.
 * Options are styled and joined to an option group but never subscribed to clicks or added to a
 * container. Every registered trigger and option gets an OnDestroy handler, bound through a weak
 * pointer to the registry, that calls Forget. Forget removes the control from both the list and
 * the map.
 */
#include "ZLUtils/CommonUI/UIComboBehaviour3Impl.h"

#include <algorithm>
#include <string>

#include "ZLUtils/CommonUI/UIComboOptionStyle.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/option.h"
#include "platform/skindo/core/control.h"

UIComboBehaviour3* createUIComboBehaviour3(DuiLib::CPaintManagerUI* pm) {
  return new UIComboBehaviour3Impl(pm);
}

UIComboBehaviour3Impl::Group* UIComboBehaviour3Impl::FindGroup(DuiLib::CControlUI* trigger) {
  return FindComboGroup(groups_, trigger);
}

bool UIComboBehaviour3Impl::AddGroup(DuiLib::CControlUI* trigger) {
  if (!trigger) {
    LOG(ERROR) << "found null control for combo group: ";
    return false;
  }
  if (FindGroup(trigger)) {
    LOG(ERROR) << "found duplicate combo group: " << base::WideToUTF8(trigger->GetName());
    return false;
  }
  // Both callbacks start empty until SetCallbacks fills them.
  groups_.push_back(Group{trigger, {}, {}});
  trigger->OnDestroy +=
      WeakHandler(weakFactory_.GetWeakPtr(),
                  [trigger](UIComboBehaviour3Impl* self, void*) { self->Forget(trigger); });
  return true;
}

bool UIComboBehaviour3Impl::SetCallbacks(DuiLib::CControlUI* trigger, TriggerCallback first,
                                         TriggerCallback second) {
  Group* group = FindGroup(trigger);
  if (!group) return false;
  group->first = std::move(first);
  group->second = std::move(second);
  return true;
}

bool UIComboBehaviour3Impl::AddOption(DuiLib::CControlUI* trigger, DuiLib::COptionUI* option,
                                      int tag, int groupIndex) {
  if (!FindGroup(trigger) || !option) return false;
  StyleComboOption(option, tag, DuiLib::DT_CENTER | DuiLib::DT_VCENTER | DuiLib::DT_SINGLELINE);
  if (groupIndex >= 0) option->SetGroup(L"group_" + std::to_wstring(groupIndex));
  option->OnDestroy +=
      WeakHandler(weakFactory_.GetWeakPtr(),
                  [option](UIComboBehaviour3Impl* self, void*) { self->Forget(option); });
  // The map keeps one trigger per option, so adding an option again moves it to the newer trigger.
  optionTrigger_[option] = trigger;
  return true;
}

bool UIComboBehaviour3Impl::RemoveOptions(DuiLib::CControlUI* trigger) {
  if (!FindGroup(trigger)) return false;
  // Only map entries are erased; the options' OnDestroy handlers remain and later find nothing to
  // erase.
  std::erase_if(optionTrigger_, [trigger](const auto& entry) { return entry.second == trigger; });
  return true;
}

size_t UIComboBehaviour3Impl::OptionCount(DuiLib::CControlUI* trigger) const {
  return static_cast<size_t>(
      std::count_if(optionTrigger_.begin(), optionTrigger_.end(),
                    [trigger](const auto& e) { return e.second == trigger; }));
}

void UIComboBehaviour3Impl::RunCallback1(DuiLib::CControlUI* trigger) {
  Group* group = FindGroup(trigger);
  if (!group || !group->first) return;
  // Copied before running, so a callback that destroys its trigger, which erases the group from
  // the vector, does not run from freed storage.
  const TriggerCallback first = group->first;
  first.Run(trigger);
}

void UIComboBehaviour3Impl::RunCallback2(DuiLib::CControlUI* trigger) {
  Group* group = FindGroup(trigger);
  if (!group || !group->second) return;
  const TriggerCallback second = group->second;
  second.Run(trigger);
}

void UIComboBehaviour3Impl::Forget(DuiLib::CControlUI* control) {
  std::erase_if(optionTrigger_, [control](const auto& entry) {
    // Erases entries where the control is the option or the trigger, so destroying a trigger also
    // drops its options' mappings.
    return static_cast<DuiLib::CControlUI*>(entry.first) == control || entry.second == control;
  });
  std::erase_if(groups_, [control](const Group& g) { return g.trigger == control; });
}
