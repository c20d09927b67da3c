/*
 * Ties each trigger to a pop-up container, adds options into that container and maps each option
 * back to its trigger. OnMouse, fed the page's left-button presses, decides which pop-up to show
 * or hide. Show runs the show callback before placing the pop-up under the trigger, and Hide
 * gathers the trigger's selected options for the hide callback. An option click is routed through
 * the map to the click callback. OnDestroy handlers on triggers, pop-ups and options call Forget,
 * which drops a destroyed trigger's group and clears a destroyed pop-up from its group.
 */
#include "ZLUtils/CommonUI/UIComboBehaviourImpl.h"

#include <algorithm>
#include <string>

#include "ZLUtils/CommonUI/UIComboOptionStyle.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/option.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/core/control.h"

UIComboBehaviour2* createUIComboBehaviour2(DuiLib::CPaintManagerUI* pm) {
  return new UIComboBehaviourImpl(pm);
}

UIComboBehaviourImpl::Group* UIComboBehaviourImpl::FindGroup(DuiLib::CControlUI* trigger) {
  return FindComboGroup(groups_, trigger);
}

bool UIComboBehaviourImpl::AddGroup(DuiLib::CControlUI* trigger, DuiLib::CControlUI* popup,
                                    bool closeOnTrigger) {
  // The name is taken before the null checks so both error logs can include it; it is empty for a
  // null trigger.
  const std::string name = trigger ? base::WideToUTF8(trigger->GetName()) : std::string();
  if (!trigger || !popup) {
    LOG(ERROR) << "found null control for combo group: " << name;
    return false;
  }
  if (FindGroup(trigger)) {
    LOG(ERROR) << "found duplicate combo group: " << name;
    return false;
  }
  groups_.push_back(Group{trigger, popup, closeOnTrigger, {}, {}, {}});
  auto weak = weakFactory_.GetWeakPtr();
  trigger->OnDestroy +=
      WeakHandler(weak, [trigger](UIComboBehaviourImpl* self, void*) { self->Forget(trigger); });
  popup->OnDestroy +=
      WeakHandler(weak, [popup](UIComboBehaviourImpl* self, void*) { self->Forget(popup); });
  return true;
}

bool UIComboBehaviourImpl::SetCallbacks(DuiLib::CControlUI* trigger, ShowCallback onShow,
                                        HideCallback onHide, ClickCallback onClick) {
  Group* group = FindGroup(trigger);
  if (!group) return false;
  group->onShow = std::move(onShow);
  group->onHide = std::move(onHide);
  group->onClick = std::move(onClick);
  return true;
}

bool UIComboBehaviourImpl::AddOption(DuiLib::CControlUI* trigger, DuiLib::COptionUI* option,
                                     int tag, int groupIndex) {
  Group* group = FindGroup(trigger);
  // A group whose pop-up was destroyed takes no more options, and the pop-up must expose the
  // Container interface to hold them.
  if (!group || !option || !group->popup) return false;
  auto* container = static_cast<DuiLib::CContainerUI*>(group->popup->GetInterface(L"Container"));
  if (!container) return false;
  StyleComboOption(option, tag, DuiLib::DT_CENTER | DuiLib::DT_VCENTER | DuiLib::DT_SINGLELINE);
  if (groupIndex >= 0) option->SetGroup(L"group_" + std::to_wstring(groupIndex));
  auto weak = weakFactory_.GetWeakPtr();
  option->Subscribe(DuiLib::DUI_MSGTYPE_CLICK,
                    WeakHandler(weak, [option](UIComboBehaviourImpl* self, void*) {
                      self->OnOptionClick(option);
                    }));
  option->OnDestroy +=
      WeakHandler(weak, [option](UIComboBehaviourImpl* self, void*) { self->Forget(option); });
  if (!container->Add(option)) return false;
  // The mapping is made only after the container accepts the option, so an option it refuses is
  // never routed to a callback.
  optionTrigger_[option] = trigger;
  return true;
}

bool UIComboBehaviourImpl::RemoveOptions(DuiLib::CControlUI* trigger) {
  if (!FindGroup(trigger)) return false;
  std::erase_if(optionTrigger_, [trigger](const auto& entry) { return entry.second == trigger; });
  return true;
}

bool UIComboBehaviourImpl::Show(DuiLib::CControlUI* trigger) {
  Group* group = FindGroup(trigger);
  // Showing a pop-up that is already visible returns false.
  if (!group || !group->popup || group->popup->IsVisible()) return false;
  if (group->onShow) {
    const ShowCallback onShow = group->onShow;
    auto weak = weakFactory_.GetWeakPtr();
    // The callback may delete this behaviour or the group. The weak pointer and a fresh lookup
    // catch both cases, and the pop-up is then not shown, yet true is returned.
    onShow.Run(trigger);
    if (!weak) return true;
    group = FindGroup(trigger);
    if (!group || !group->popup) return true;
  }
  const RECT& at = trigger->GetPos();
  // Placed at the trigger's bottom-left corner.
  group->popup->SetFixedXY(SIZE{at.left, at.bottom});
  group->popup->SetVisible(true);
  group->popup->NeedUpdate();
  return true;
}

bool UIComboBehaviourImpl::Hide(DuiLib::CControlUI* trigger) {
  Group* group = FindGroup(trigger);
  if (!group || !group->popup || !group->popup->IsVisible()) return false;
  // Hidden before the callback runs, so the hide callback sees the pop-up closed.
  group->popup->SetVisible(false);
  std::vector<DuiLib::COptionUI*> selected;
  // Selected options come in the map's pointer order, not the order they were added.
  for (const auto& [option, owner] : optionTrigger_)
    if (owner == trigger && option->IsSelected()) selected.push_back(option);
  if (group->onHide) {
    const HideCallback onHide = group->onHide;
    onHide.Run(trigger, selected);
  }
  return true;
}

void UIComboBehaviourImpl::OnMouse(POINT* point) {
  if (!point) return;
  // A callback may change the groups: walk a copy of the triggers.
  std::vector<DuiLib::CControlUI*> triggers;
  for (const Group& group : groups_) triggers.push_back(group.trigger);
  // Checked before each trigger, since a callback may delete the behaviour.
  auto weak = weakFactory_.GetWeakPtr();
  for (DuiLib::CControlUI* trigger : triggers) {
    if (!weak) return;
    Group* group = FindGroup(trigger);
    // Disabled triggers are skipped entirely, and their pop-ups keep their state.
    if (!group || !trigger->IsEnabled()) continue;
    DuiLib::CControlUI* popup = group->popup;
    if (!popup) continue;
    // A hidden trigger closes its pop-up, and the walk goes on.
    if (!trigger->IsVisible()) {
      Hide(trigger);
      continue;
    }
    // A press on the trigger opens its pop-up, or closes an open one when closeOnTrigger is set,
    // and either ends the walk. For example, with the second group's pop-up open, a press on the
    // first trigger shows the first pop-up and returns before the second is checked, so the second
    // stays open.
    if (PtInRect(trigger->GetPos(), *point)) {
      if (!popup->IsVisible()) {
        Show(trigger);
        return;
      }
      if (group->closeOnTrigger) {
        Hide(trigger);
        return;
      }
      continue;
    }
    // A press outside an open pop-up closes it and ends the walk, so only the first such pop-up
    // closes on this press.
    if (popup->IsVisible() && !PtInRect(popup->GetPos(), *point)) {
      Hide(trigger);
      return;
    }
  }
}

void UIComboBehaviourImpl::OnOptionClick(DuiLib::COptionUI* option) {
  auto it = optionTrigger_.find(option);
  if (it == optionTrigger_.end()) return;
  DuiLib::CControlUI* trigger = it->second;
  Group* group = FindGroup(trigger);
  if (!group || !group->onClick) return;
  // Copied before running so that a callback which forgets the group does not run from freed
  // storage.
  const ClickCallback onClick = group->onClick;
  onClick.Run(trigger, option);
}

void UIComboBehaviourImpl::Forget(DuiLib::CControlUI* control) {
  std::erase_if(optionTrigger_, [control](const auto& entry) {
    return static_cast<DuiLib::CControlUI*>(entry.first) == control || entry.second == control;
  });
  std::erase_if(groups_, [control](const Group& g) { return g.trigger == control; });
  // A destroyed pop-up leaves its group with a null pop-up. Show, Hide, AddOption and OnMouse then
  // skip the group, while its callbacks and option mappings stay.
  for (Group& group : groups_)
    if (group.popup == control) group.popup = nullptr;
}
