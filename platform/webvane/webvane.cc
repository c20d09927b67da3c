// The library's entry points: one creator per process, by the window backend.
#include "platform/webvane/webvane.h"

#include <cstring>
#include <memory>

#include "platform/skindo/window/window_backend.h"
#include "platform/webvane/headless_page.h"
#include "platform/webvane/internal/gtk_creator.h"
#include "platform/webvane/internal/headless_creator.h"

namespace {

// One creator for the whole process; it also holds, and frees with itself, every browser it made.
std::unique_ptr<kavowebvane::IBrowserCreator> g_creator;

}  // namespace

extern "C" __attribute__((visibility("default"))) kavowebvane::IBrowserCreator*
CreateBrowserCreator(int, int) {
  // Later calls return the first creator whatever their arguments, even if the window backend has
  // changed since.
  if (g_creator) return g_creator.get();
  if (std::strcmp(DuiLib::GetWindowBackend().GetName(), "gtk") == 0)
    g_creator = std::make_unique<kavowebvane::internal::GtkCreator>();
  else
    g_creator = std::make_unique<kavowebvane::internal::HeadlessCreator>();
  return g_creator.get();
}

extern "C" __attribute__((visibility("default"))) void DestroyBrowserCreator() {
  // After a reset, the next CreateBrowserCreator makes a new creator.
  g_creator.reset();
}

extern "C" __attribute__((visibility("default"))) kavowebvane::IHeadlessPage* WebvaneHeadlessPage(
    void* host) {
  // Under the gtk creator, or before any creator exists, the cast gives null and no page is found.
  auto* headless = dynamic_cast<kavowebvane::internal::HeadlessCreator*>(g_creator.get());
  return headless ? headless->FindPage(host) : nullptr;
}
