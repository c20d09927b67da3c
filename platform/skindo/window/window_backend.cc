/*
 * Keeps a process-wide list of registered window backends and builds one of them the first time
 * GetWindowBackend is called. A non-empty ZL_UI_BACKEND selects by name, regardless of
 * availability or priority. Otherwise, or if no name matches, the available entry with the highest
 * priority is used. An entry without an `available` callback counts as available. No candidate at
 * all is fatal.
 */
#include "platform/skindo/window/window_backend.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fundo/logging.h"

namespace DuiLib {

namespace {

struct Registration {
  std::string name;
  int priority;
  std::function<bool()> available;
  WindowBackendFactory factory;
};

std::vector<Registration>& Registrations() {
  static auto* registrations = new std::vector<Registration>;
  return *registrations;
}

std::unique_ptr<IWindowBackend> SelectBackend() {
  const char* wanted = std::getenv("ZL_UI_BACKEND");
  const Registration* choice = nullptr;
  for (const Registration& entry : Registrations()) {
    if (wanted && *wanted) {
      // With a name given, the last registration with that name wins, and `available` is not
      // consulted.
      if (entry.name == wanted) choice = &entry;
      continue;
    }
    if (entry.available && !entry.available()) continue;
    // The comparison is strict, so on equal priority the earlier registration is kept.
    if (!choice || entry.priority > choice->priority) choice = &entry;
  }
  if (!choice && wanted && *wanted) {
    LOG(ERROR) << "unknown window backend " << wanted << ", choosing another";
    for (const Registration& entry : Registrations()) {
      if (entry.available && !entry.available()) continue;
      if (!choice || entry.priority > choice->priority) choice = &entry;
    }
  }
  if (!choice) {
    LOG(FATAL) << "no window backend";
  }
  VLOG(3) << "window backend: " << choice->name;
  return choice->factory();
}

}  // namespace

void RegisterWindowBackend(const char* name, int priority, std::function<bool()> available,
                           WindowBackendFactory factory) {
  Registrations().push_back(Registration{name, priority, std::move(available), std::move(factory)});
}

IWindowBackend& GetWindowBackend() {
  // Selected once, on first use, and never destroyed; backends registered after that are never
  // chosen.
  static IWindowBackend* backend = SelectBackend().release();
  return *backend;
}

}  // namespace DuiLib
