// Receiver of the engine's events (players, output jobs, the worker program).
#pragma once

#include <cstdint>

namespace trimora {

// Event types the engine raises. Callers may fire their own types (100 and up)
// through the same listener sets.
enum EventType : int {
  kEventStarted = 0,   // playing or output started
  kEventEnded = 1,     // ended; a negative value: the end was reached
  kEventProgress = 2,  // position and duration are current
  kEventStopped = 3,   // stopped, or an output cancelled
  kEventPaused = 4,
  kEventSceneReady = 5,   // the scene script has built its scene
  kEventWorkerBusy = 6,   // the worker program asks not to be timed for a while
  kEventWorkerEnded = 7,  // the worker program ended without a finish
  // Why an output failed, sent just before its end (7):
  kEventOutputWriteFailed = 8,  // its files could not be written; value: the errno
  kEventOutputMusicFailed = 9,  // its music could not be read; value: the errno
};

class EventListener {
 public:
  virtual ~EventListener() = default;

  // Called on the engine's UI thread. `id` says who sent the event: the id
  // the listener was added under.
  virtual void OnEvent(int64_t position, int64_t duration, int type, int value, int id) = 0;
};

}  // namespace trimora
