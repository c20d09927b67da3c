/*
 * Keeps listeners per id in a mutex-guarded map inside a shared State, which stays alive while a
 * delivery still holds it. FireEvent copies the id's registrations under the lock. It then either
 * delivers them at once or posts the copy to the UI loop with only a weak reference to the State.
 * Deliver rechecks each registration (listener and serial) under the lock just before calling it,
 * and calls OnEvent with no lock held.
 */
#include "platform/trimora/listener_manager.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/fundo/callback.h"
#include "platform/fundo/location.h"
#include "platform/fundo/single_thread_task_runner.h"

namespace trimora {

namespace {

// One registration; the serial tells a re-added listener (or a new object at
// the address of a removed one) from the registration an event was fired for.
struct Registration {
  EventListener* listener;
  uint64_t serial;
};

struct Event {
  int id;
  int64_t position;
  int64_t duration;
  int type;
  int value;
};

}  // namespace

struct ListenerManager::State {
  std::mutex mutex;
  // Only grows. Each AddListener that adds a registration takes the next value, so two
  // registrations of one listener never share a serial.
  uint64_t next_serial = 1;
  std::map<int, std::vector<Registration>> listeners;

  std::vector<Registration> Snapshot(int id) {
    const std::lock_guard lock(mutex);
    const auto found = listeners.find(id);
    return found == listeners.end() ? std::vector<Registration>() : found->second;
  }

  // Example: A is added with serial 3, and an event fired off the UI thread queues {A, 3}. A is
  // then removed and re-added with serial 4, so this returns false and the queued event skips A.
  bool IsRegistered(int id, const Registration& registration) {
    const std::lock_guard lock(mutex);
    const auto found = listeners.find(id);
    if (found == listeners.end()) return false;
    return std::any_of(found->second.begin(), found->second.end(), [&](const Registration& r) {
      return r.listener == registration.listener && r.serial == registration.serial;
    });
  }

  void Deliver(const Event& event, const std::vector<Registration>& targets) {
    for (const Registration& target : targets) {
      if (!IsRegistered(event.id, target)) continue;
      target.listener->OnEvent(event.position, event.duration, event.type, event.value, event.id);
    }
  }
};

ListenerManager::ListenerManager(std::shared_ptr<base::SingleThreadTaskRunner> ui_task_runner)
    : ui_task_runner_(std::move(ui_task_runner)), state_(std::make_shared<State>()) {}

ListenerManager::~ListenerManager() {
  // A delivery still running (or queued) finds nobody registered any more.
  const std::lock_guard lock(state_->mutex);
  state_->listeners.clear();
}

void ListenerManager::AddListener(int id, EventListener* listener) {
  if (!listener) return;
  const std::lock_guard lock(state_->mutex);
  // operator[] creates an empty list for a new id. A duplicate leaves the list, its serials and
  // its order unchanged.
  std::vector<Registration>& set = state_->listeners[id];
  const bool present = std::any_of(set.begin(), set.end(),
                                   [&](const Registration& r) { return r.listener == listener; });
  if (!present) set.push_back({listener, state_->next_serial++});
}

void ListenerManager::RemoveListener(int id, EventListener* listener) {
  const std::lock_guard lock(state_->mutex);
  const auto found = state_->listeners.find(id);
  if (found == state_->listeners.end()) return;
  std::erase_if(found->second, [&](const Registration& r) { return r.listener == listener; });
  // Dropping an id that is left empty keeps the map to ids that still have listeners.
  if (found->second.empty()) state_->listeners.erase(found);
}

void ListenerManager::FireEvent(int id, int64_t position, int64_t duration, int type, int value) {
  const Event event{id, position, duration, type, value};
  std::vector<Registration> targets = state_->Snapshot(id);
  if (targets.empty()) return;
  if (!ui_task_runner_ || ui_task_runner_->BelongsToCurrentThread()) {
    // A listener may destroy this manager; the state stays until the loop ends.
    const std::shared_ptr<State> state = state_;
    state->Deliver(event, targets);
    return;
  }
  // The posted task holds only a weak reference, so a task run after the manager is gone finds no
  // State and does nothing.
  const std::weak_ptr<State> weak_state = state_;
  ui_task_runner_->PostTask(FROM_HERE,
                            base::Closure([weak_state, event, targets = std::move(targets)] {
                              if (const auto state = weak_state.lock()) {
                                state->Deliver(event, targets);
                              }
                            }));
}

}  // namespace trimora
