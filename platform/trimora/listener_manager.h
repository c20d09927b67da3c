// A set of event listeners, each added under an integer id. The engine's
// "GlobalListenerManager" service is one; every graph has its own.
//
// Delivery always happens on the UI thread:
// - FireEvent on the UI thread calls the listeners at once, in the order they
//   were added, over a copy of the set taken at the call;
// - FireEvent on any other thread posts the event to the UI loop; events are
//   delivered in the order each thread fired them, to the listeners that were
//   added when the event was fired.
// Either way a listener is called only while it is still added, so a listener
// removed (for instance by another listener's OnEvent, or by a page that
// closes while events are queued) gets nothing more. Listeners are never
// called with the set's lock held: OnEvent may add, remove and fire.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/trimora/edit_engine.h"
#include "platform/trimora/event_listener.h"

namespace base {
class SingleThreadTaskRunner;
}  // namespace base

namespace trimora {

class ListenerManager : public Service {
 public:
  static constexpr char kServiceName[] = "GlobalListenerManager";

  // `ui_task_runner` is the UI loop. Without one every event is delivered at
  // once on the thread that fires it.
  explicit ListenerManager(std::shared_ptr<base::SingleThreadTaskRunner> ui_task_runner);
  ~ListenerManager() override;

  // Adding a listener twice under one id keeps the first registration.
  void AddListener(int id, EventListener* listener);
  void RemoveListener(int id, EventListener* listener);
  // Calls OnEvent(position, duration, type, value, id) of each listener added
  // under `id`. Safe from any thread.
  void FireEvent(int id, int64_t position, int64_t duration, int type, int value);

 private:
  struct State;

  const std::shared_ptr<base::SingleThreadTaskRunner> ui_task_runner_;
  // Shared with queued deliveries, which find it gone after destruction.
  const std::shared_ptr<State> state_;
};

}  // namespace trimora
