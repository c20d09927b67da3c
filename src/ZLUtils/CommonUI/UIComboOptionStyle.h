// What the drop-down builders share: the look of an option and the weakly
// bound handlers they subscribe on controls they do not own.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/fundo/weak_ptr.h"
#include "platform/orvo/delegate.h"
#include "platform/skindo/core/ui_defs.h"

namespace DuiLib {
class COptionUI;
}  // namespace DuiLib

// Floating, the tag, text colour 0xFF505050, hot and selected 0xFF3FA900.
void StyleComboOption(DuiLib::COptionUI* option, int tag, UINT textStyle);

// The group of `groups` (records with a `trigger` member) whose trigger is
// `trigger`; null for none.
template <typename Group>
Group* FindComboGroup(std::vector<Group>& groups, const void* trigger) {
  if (!trigger) return nullptr;
  for (Group& group : groups)
    if (group.trigger == trigger) return &group;
  return nullptr;
}

// A delegate that runs handler(owner, param) while `owner` lives and lets
// the event go on either way.
template <typename T, typename Handler>
Orvo::CDelegateFunction WeakHandler(base::WeakPtr<T> owner, Handler handler) {
  return Orvo::MakeDelegate(std::function<bool(void*)>(
      [owner = std::move(owner), handler = std::move(handler)](void* param) {
        if (T* self = owner.get()) handler(self, param);
        return true;
      }));
}
