/*
 * Implements the UIComboHelper drop-down. AddGroup records the trigger, the pop-up, the
 * option-group name, the trigger's starting text and label colours and the choice callback, then
 * subscribes weak handlers for trigger clicks, focus loss and the destruction of either control. A
 * trigger click opens the pop-up below the trigger with the current choice selected. An option
 * click copies the option's text and tag to the trigger and runs the callback. Forget drops each
 * destroyed control from groups_ and optionTrigger_.
 */
#include "ZLUtils/CommonUI/UIComboHelperImpl.h"

#include <algorithm>
#include <cstdint>

#include "ZLUtils/CommonUI/UIComboOptionStyle.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/label.h"
#include "platform/skindo/controls/option.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/core/control.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"

namespace {

// Tags live in the control's pointer-sized tag; casting through intptr_t keeps the sign, so a tag
// of -5 written by SetTagOf reads back as -5 and not as a huge unsigned value.
int TagOf(const DuiLib::CControlUI* control) {
  return static_cast<int>(static_cast<intptr_t>(control->GetTag()));
}

void SetTagOf(DuiLib::CControlUI* control, int tag) {
  control->SetTag(static_cast<UINT_PTR>(static_cast<intptr_t>(tag)));
}

// Null for a null control or for one without the "Option" interface, so ForEachOption skips
// children that are not options.
DuiLib::COptionUI* AsOption(DuiLib::CControlUI* control) {
  return control ? static_cast<DuiLib::COptionUI*>(control->GetInterface(L"Option")) : nullptr;
}

// The pop-up's options in child order.
template <typename Visit>
void ForEachOption(DuiLib::CControlUI* popup, Visit visit) {
  // A pop-up that is null or is not a container visits nothing.
  auto* container =
      popup ? static_cast<DuiLib::CContainerUI*>(popup->GetInterface(L"Container")) : nullptr;
  if (!container) return;
  for (int i = 0; i < container->GetCount(); ++i) {
    if (DuiLib::COptionUI* option = AsOption(container->GetItemAt(i))) {
      // The visitor returns false to stop at this option and true to go on.
      if (!visit(option)) return;
    }
  }
}

// Puts the pop-up's fixed position at the trigger's left and bottom coordinates, so it opens right
// under the trigger, then shows it and asks for a relayout.
void ShowBelow(DuiLib::CControlUI* popup, DuiLib::CControlUI* trigger) {
  const RECT& at = trigger->GetPos();
  popup->SetFixedXY(SIZE{at.left, at.bottom});
  popup->SetVisible(true);
  popup->NeedUpdate();
}

}  // namespace

UIComboHelper* createUIComboHelper(DuiLib::CPaintManagerUI* pm) {
  return new UIComboHelperImpl(pm);
}

UIComboHelperImpl::Group* UIComboHelperImpl::FindGroup(DuiLib::CControlUI* trigger) {
  return FindComboGroup(groups_, trigger);
}

bool UIComboHelperImpl::AddGroup(DuiLib::CControlUI* trigger, DuiLib::CControlUI* popup,
                                 const std::wstring& group, base::Callback<void(int)> onChoice) {
  if (!trigger || !popup) {
    LOG(ERROR) << "found null control for combo group: " << base::WideToUTF8(group);
    return false;
  }
  // One group per trigger: a second AddGroup for the same trigger fails before anything is
  // subscribed.
  if (FindGroup(trigger)) {
    LOG(ERROR) << "found duplicate combo group: " << base::WideToUTF8(group);
    return false;
  }
  Group record;
  record.trigger = trigger;
  record.popup = popup;
  record.name = group;
  // SelectByTag restores this text when no option matches; the two colours are read only from a
  // label trigger and stay 0 otherwise.
  record.defaultText = trigger->GetText();
  if (auto* label = dynamic_cast<DuiLib::CLabelUI*>(trigger)) {
    record.textColor1 = label->GetTextColor1();
    record.textColor = label->GetTextColor();
  }
  record.onChoice = std::move(onChoice);
  groups_.push_back(std::move(record));

  // The lambdas capture the control and not the Group record, because groups_ can reallocate or
  // shrink; the weak pointer makes events arriving after the helper is gone do nothing.
  auto weak = weakFactory_.GetWeakPtr();
  trigger->Subscribe(DuiLib::DUI_MSGTYPE_CLICK,
                     WeakHandler(weak, [trigger](UIComboHelperImpl* self, void*) {
                       self->OnTriggerClick(trigger);
                     }));
  trigger->Subscribe(DuiLib::DUI_MSGTYPE_KILLFOCUS,
                     WeakHandler(weak, [trigger](UIComboHelperImpl* self, void*) {
                       self->OnTriggerKillFocus(trigger);
                     }));
  trigger->OnDestroy +=
      WeakHandler(weak, [trigger](UIComboHelperImpl* self, void*) { self->Forget(trigger); });
  popup->OnDestroy +=
      WeakHandler(weak, [popup](UIComboHelperImpl* self, void*) { self->Forget(popup); });
  return true;
}

bool UIComboHelperImpl::AddOption(DuiLib::CControlUI* trigger, DuiLib::COptionUI* option, int tag) {
  Group* group = FindGroup(trigger);
  // A group whose pop-up was destroyed (nulled by Forget) takes no more options.
  if (!group || !option || !group->popup) return false;
  if (tag == invalidTagId) {
    LOG(ERROR) << "found invalidTagId: " << tag;
    return false;
  }
  auto* container = static_cast<DuiLib::CContainerUI*>(group->popup->GetInterface(L"Container"));
  if (!container) return false;
  // The shared style also stores the tag on the option, where SelectByTag and OnOptionClick read
  // it back.
  StyleComboOption(option, tag, DuiLib::DT_VCENTER | DuiLib::DT_SINGLELINE);
  option->SetGroup(group->name);
  auto weak = weakFactory_.GetWeakPtr();
  option->Subscribe(
      DuiLib::DUI_MSGTYPE_CLICK,
      WeakHandler(weak, [option](UIComboHelperImpl* self, void*) { self->OnOptionClick(option); }));
  option->OnDestroy +=
      WeakHandler(weak, [option](UIComboHelperImpl* self, void*) { self->Forget(option); });
  if (!container->Add(option)) return false;
  // The option is mapped only once the pop-up has accepted it; OnOptionClick finds the group
  // through this map.
  optionTrigger_[option] = trigger;
  return true;
}

bool UIComboHelperImpl::SelectByTag(DuiLib::CControlUI* trigger, int tag) {
  Group* group = FindGroup(trigger);
  if (!group) return false;
  DuiLib::COptionUI* found = nullptr;
  // Stops at the first child with the tag, so among duplicate tags the earliest wins.
  ForEachOption(group->popup, [&](DuiLib::COptionUI* option) {
    if (TagOf(option) != tag) return true;
    found = option;
    return false;
  });
  auto* label = dynamic_cast<DuiLib::CLabelUI*>(trigger);
  if (found) {
    trigger->SetText(found->GetText());
    SetTagOf(trigger, tag);
    if (label) label->SetTextColor(group->textColor);
    return true;
  }
  // No match, tag -5 included: the trigger goes back to its recorded text and the "no option" tag.
  trigger->SetText(group->defaultText);
  SetTagOf(trigger, invalidTagId);
  if (label) label->SetTextColor(group->textColor1);
  return false;
}

void UIComboHelperImpl::OnTriggerClick(DuiLib::CControlUI* trigger) {
  Group* group = FindGroup(trigger);
  if (!group || !group->popup) return;
  DuiLib::CControlUI* popup = group->popup;
  if (popup->IsVisible()) {
    popup->SetVisible(false);
    return;
  }
  // Before opening, the selection is matched to the trigger's tag: a set tag selects its option,
  // while tag -5 clears the first selected option, so a highlight left from an earlier choice
  // disappears.
  const int tag = TagOf(trigger);
  ForEachOption(popup, [tag](DuiLib::COptionUI* option) {
    if (tag != invalidTagId) {
      if (TagOf(option) != tag) return true;
      option->Selected(true, false);
      return false;
    }
    if (!option->IsSelected()) return true;
    option->Selected(false, false);
    return false;
  });
  ShowBelow(popup, trigger);
}

void UIComboHelperImpl::OnTriggerKillFocus(DuiLib::CControlUI* trigger) {
  Group* group = FindGroup(trigger);
  if (!group || !group->popup || !group->popup->IsVisible()) return;
  // Losing focus to a click in the pop-up must not close it. The cursor is converted to client
  // coordinates of the paint window before the hit test; without pm_ it stays in screen
  // coordinates.
  POINT cursor{};
  ::GetCursorPos(&cursor);
  if (pm_) ::ScreenToClient(pm_->GetPaintWindow(), &cursor);
  if (!PtInRect(group->popup->GetPos(), cursor)) group->popup->SetVisible(false);
}

void UIComboHelperImpl::OnOptionClick(DuiLib::CControlUI* option) {
  auto it = optionTrigger_.find(option);
  if (it == optionTrigger_.end()) return;
  DuiLib::CControlUI* trigger = it->second;
  Group* group = FindGroup(trigger);
  if (!group) return;
  // The pop-up is hidden and the trigger updated before the callback runs, so the callback sees
  // the new choice.
  if (group->popup) group->popup->SetVisible(false);
  trigger->SetText(option->GetText());
  const int tag = TagOf(option);
  SetTagOf(trigger, tag);
  // The callback may delete this helper: copy it first.
  const base::Callback<void(int)> onChoice = group->onChoice;
  if (onChoice) onChoice.Run(tag);
}

void UIComboHelperImpl::Forget(DuiLib::CControlUI* control) {
  // The control may be an option, a trigger or a pop-up. The first erasure covers an option; the
  // second and third drop a trigger's option mappings and its group; a pop-up only has its pointer
  // nulled, which the other methods check.
  optionTrigger_.erase(control);
  std::erase_if(optionTrigger_, [control](const auto& entry) { return entry.second == control; });
  std::erase_if(groups_, [control](const Group& g) { return g.trigger == control; });
  for (Group& group : groups_)
    if (group.popup == control) group.popup = nullptr;
}
