// A plug-in library for the loader tests. It answers the name it was built
// with and counts its lifecycle calls where the test can read them.
#include "platform/kestrix/plugin.h"

#include <cstring>

#include "tests/platform/kestrix/test_plugin_counters.h"

namespace {

PluginCounters g_counters;

class TestPlugin : public CDefaultPlugin {
 public:
  TestPlugin() : CDefaultPlugin(nullptr) { ++g_counters.created; }
  ~TestPlugin() override { ++g_counters.destroyed; }
  const char* GetName() override { return KX_TEST_PLUGIN_NAME; }
  void OnUnload() override { ++g_counters.unloaded; }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) PluginCounters* KxTestPluginCounters() {
  return &g_counters;
}

extern "C" __attribute__((visibility("default"))) IPlugin* CreatePlugin(const char* name) {
  if (!name || std::strcmp(name, KX_TEST_PLUGIN_NAME) != 0) return nullptr;
  return new TestPlugin();
}
