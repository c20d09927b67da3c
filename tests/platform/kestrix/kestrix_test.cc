/*
 * Tests the plug-in loader, plug-in events and the default host. The service manager loads a
 * plug-in library by name, calls its entry to create the plug-in, and returns a scoped_pluginptr
 * that unloads the plug-in at most once and frees it when the pointer is reset or overwritten. The
 * test libraries keep lifecycle counts behind an exported function, which CountersOf reaches only
 * in a library that is already mapped. Plug-ins and the host are event sets whose FireEvent passes
 * data to the subscribers of a name, and the host's CallInLoop posts closures to the message loop
 * that existed when the host was made.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fundo/bind.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/kestrix/host.h"
#include "platform/kestrix/plugin.h"
#include "platform/kestrix/service_manager.h"
#include "platform/os/paths.h"
#include "tests/platform/kestrix/test_plugin_counters.h"
#include "tests/support/log_capture.h"

namespace {

// RTLD_NOLOAD returns null unless the library is already mapped, so this never loads it; dlclose
// drops only the reference taken here, and the counters pointer is used afterwards, relying on the
// service manager's handle to keep the library mapped.
PluginCounters* CountersOf(const char* library) {
  const std::string path = base::WideToUTF8(os::ProgramDir()) + "/" + library;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return nullptr;
  auto counters = reinterpret_cast<PluginCounters* (*)()>(dlsym(handle, "KxTestPluginCounters"));
  dlclose(handle);
  return counters ? counters() : nullptr;
}

class RecordingDelegate : public CPluginDelegateBase {
 public:
  // calls_ is not owned; the vector must outlive the delegate.
  explicit RecordingDelegate(std::vector<void*>* calls) : calls_(calls) {}
  void Invoke(void* data) override { calls_->push_back(data); }

 private:
  std::vector<void*>* calls_;
};

TEST(KestrixLoadTest, LoadsByNameGivesHostAndUnloadsOnceBeforeFreeing) {
  CPluginDefaultHost host;
  scoped_pluginptr plugin =
      KObjectCreator::GetServiceManager()->LoadPlugin("KxTestPlugin", &host, 0);
  ASSERT_TRUE(plugin);
  EXPECT_STREQ(plugin->GetName(), "KxTestPlugin");
  // The interface pointer is the plug-in object itself, so it can be cast to CDefaultPlugin to
  // read the host it was given.
  auto* with_ui = static_cast<IPluginWithUI*>(plugin->QueryInterface("IPluginWithUI"));
  ASSERT_NE(with_ui, nullptr);
  EXPECT_EQ(static_cast<CDefaultPlugin*>(with_ui)->host(), &host);

  PluginCounters* counters = CountersOf("libKxTestPlugin.so");
  ASSERT_NE(counters, nullptr);
  EXPECT_EQ(counters->created, 1);

  // The second Unload does nothing: unloaded stays 1, and nothing is destroyed until the pointer
  // is reset.
  plugin.Unload();
  plugin.Unload();
  EXPECT_EQ(counters->unloaded, 1);
  EXPECT_EQ(counters->destroyed, 0);
  // Reset frees the plug-in without unloading it a second time.
  plugin.reset();
  EXPECT_FALSE(plugin);
  EXPECT_EQ(counters->unloaded, 1);
  EXPECT_EQ(counters->destroyed, 1);

  // Released without an explicit unload: unloaded first, then freed; and the
  // library stayed mapped for the second load.
  scoped_pluginptr second =
      KObjectCreator::GetServiceManager()->LoadPlugin("KxTestPlugin", nullptr, 0);
  ASSERT_TRUE(second);
  // Moving empties the source; assigning an empty pointer then unloads and frees the plug-in, so
  // all three counts reach 2 in the same counters, which shows the library stayed mapped.
  scoped_pluginptr moved = std::move(second);
  EXPECT_FALSE(second);
  moved = scoped_pluginptr();
  EXPECT_EQ(counters->created, 2);
  EXPECT_EQ(counters->unloaded, 2);
  EXPECT_EQ(counters->destroyed, 2);
}

TEST(KestrixLoadTest, FailedLoadsGiveAnEmptyPointer) {
  for (const char* name :
       {"KxMissingPlugin", "KxNoEntry", "KxRefusingPlugin", "", "../KxTestPlugin"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(KObjectCreator::GetServiceManager()->LoadPlugin(name, nullptr, 0));
  }
  EXPECT_FALSE(KObjectCreator::GetServiceManager()->LoadPlugin(nullptr, nullptr, 0));
  // The refusing library was asked and created nothing.
  PluginCounters* counters = CountersOf("libKxRefusingPlugin.so");
  ASSERT_NE(counters, nullptr);
  EXPECT_EQ(counters->created, 0);
}

// A plug-in installed separately from the client: when its library is absent
// the load says so as information; anything else stays a warning.
TEST(KestrixLoadTest, AbsentSeparatePluginIsInformationNotAFault) {
  IServiceManager* services = KObjectCreator::GetServiceManager();
  // Registers the names as plug-ins installed separately from the client.
  services->AddSeparatePlugin("KxSeparatePlugin");
  services->AddSeparatePlugin("KxNoEntry");  // separate, but present and broken
  zl::test::LogCapture::Clear();
  // Whole lines are kept so that the severity tags can be matched.
  zl::test::LogCapture::Start(zl::test::LogCapture::Keep::kWholeLine);
  for (const char* name : {"KxSeparatePlugin", "KxNoEntry", "KxMissingPlugin"})
    EXPECT_FALSE(services->LoadPlugin(name, nullptr, 0)) << name;
  zl::test::LogCapture::Stop();

  const std::vector<std::string> lines = zl::test::LogCapture::Lines();
  // Collects every captured line that mentions `text`.
  const auto with = [&](const std::string& text) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos) found.push_back(line);
    return found;
  };
  const std::vector<std::string> separate = with("KxSeparatePlugin");
  // The absent separate plug-in logs exactly one line, at INFO.
  ASSERT_EQ(separate.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_NE(separate[0].find(":INFO:"), std::string::npos) << separate[0];
  EXPECT_NE(separate[0].find("not part of this client"), std::string::npos) << separate[0];
  // A broken separate library and a missing ordinary one each log one WARNING.
  for (const char* fault : {"KxNoEntry", "KxMissingPlugin"}) {
    const std::vector<std::string> found = with(fault);
    ASSERT_EQ(found.size(), 1u) << fault;
    EXPECT_NE(found[0].find(":WARNING:"), std::string::npos) << found[0];
  }
}

class TestDefaultPlugin : public CDefaultPlugin {
 public:
  // No host is given.
  TestDefaultPlugin() : CDefaultPlugin(nullptr) {}
};

TEST(KestrixPluginTest, QueryInterfaceAnswersThreeNamesInAnyCase) {
  TestDefaultPlugin plugin;
  struct Case {
    const char* name;
    bool found;
  };
  // Matching ignores case but needs the whole name, so prefixes, longer names, an empty string,
  // null and IUnknown all fail.
  for (const Case& c : {Case{"IPlugin", true}, Case{"iplugin", true}, Case{"IPLUGINWITHUI", true},
                        Case{"IThis", true}, Case{"IUnknown", false}, Case{"IPluginX", false},
                        Case{"IPlugi", false}, Case{"", false}, Case{nullptr, false}}) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    // A match returns the plug-in's own address.
    EXPECT_EQ(plugin.QueryInterface(c.name), c.found ? static_cast<void*>(&plugin) : nullptr);
  }
}

TEST(KestrixPluginTest, EventsReachEachSubscriberOnceAndStopAfterUnsubscribe) {
  TestDefaultPlugin plugin;
  std::vector<void*> first_calls, second_calls;
  RecordingDelegate first(&first_calls), second(&second_calls);
  int data = 7;
  // FireEvent reports whether the name had any subscriber.
  EXPECT_FALSE(plugin.FireEvent(L"Login", &data));
  plugin.Subscribe(L"Login", first);
  // Subscribing the same delegate twice still gives one call per firing.
  plugin.Subscribe(L"Login", first);
  plugin.Subscribe(L"Login", second);
  EXPECT_TRUE(plugin.FireEvent(L"Login", &data));
  EXPECT_FALSE(plugin.FireEvent(L"Other", &data));
  plugin.UnSubscribe(L"Login", first);
  // After first unsubscribes, only second receives the null data.
  EXPECT_TRUE(plugin.FireEvent(L"Login", nullptr));
  plugin.UnSubscribe(L"Login", second);
  // With no subscriber left, the name fires nothing.
  EXPECT_FALSE(plugin.FireEvent(L"Login", nullptr));
  EXPECT_EQ(first_calls, std::vector<void*>({&data}));
  EXPECT_EQ(second_calls, std::vector<void*>({&data, nullptr}));
}

// Removes itself while the event runs; the others are still called.
class SelfRemovingDelegate : public CPluginDelegateBase {
 public:
  // events_ is not owned.
  explicit SelfRemovingDelegate(IEventSet* events) : events_(events) {}
  void Invoke(void*) override {
    ++calls;
    // Unsubscribes itself while the host is dispatching to it.
    events_->UnSubscribe(L"E", *this);
  }
  int calls = 0;

 private:
  IEventSet* events_;
};

TEST(KestrixPluginTest, SubscriberMayUnsubscribeWhileFired) {
  CPluginDefaultHost host;
  SelfRemovingDelegate self(&host);
  std::vector<void*> calls;
  RecordingDelegate after(&calls);
  host.Subscribe(L"E", self);
  host.Subscribe(L"E", after);
  // The first firing reaches both delegates; the second reaches only `after`, so self.calls is 1
  // and `calls` holds 2 entries.
  EXPECT_TRUE(host.FireEvent(L"E", nullptr));
  EXPECT_TRUE(host.FireEvent(L"E", nullptr));
  EXPECT_EQ(self.calls, 1);
  EXPECT_EQ(calls.size(), 2u);
}

TEST(KestrixHostTest, CallInLoopRunsOnTheLoopThatMadeTheHost) {
  // The loop is made before the host, which takes the loop of its thread.
  base::MessageLoopForUI loop;
  CPluginDefaultHost host;
  int runs = 0;
  // CallInLoop only posts, so the closure runs at RunUntilIdle, not before.
  EXPECT_TRUE(host.CallInLoop(FROM_HERE, base::Closure([&runs] { ++runs; })));
  EXPECT_EQ(runs, 0);
  loop.RunUntilIdle();
  EXPECT_EQ(runs, 1);
  // The host answers its own interface name in any case, but not the plug-in's.
  EXPECT_EQ(host.QueryInterface("iPluginHost"), static_cast<void*>(&host));
  EXPECT_EQ(host.QueryInterface("IPlugin"), nullptr);
  EXPECT_EQ(host.GetHostWnd(), nullptr);
}

TEST(KestrixHostTest, CallInLoopWithoutALoopFails) {
  CPluginDefaultHost host;
  // No message loop exists on this thread, so the closure cannot be posted.
  EXPECT_FALSE(host.CallInLoop(FROM_HERE, base::Closure([] {})));
}

}  // namespace
