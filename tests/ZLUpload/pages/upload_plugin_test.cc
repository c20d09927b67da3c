// The upload plug-in's entry: its exact name only, and the interfaces it
// answers for.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/fundo/message_loop.h"
#include "platform/kestrix/plugin.h"

namespace {

using CreateFunction = IPlugin* (*)(const char*);

TEST(UploadPluginTest, AnswersOnlyItsNameAndItsInterfaces) {
  base::MessageLoopForUI loop;
  // Loaded as the framework loads it: the main plug-in's entry has the same name.
  void* library =
      dlopen((std::string(ZL_STAGE_DIR) + "/bin/libZLUpload.so").c_str(), RTLD_NOW | RTLD_NODELETE);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto create = reinterpret_cast<CreateFunction>(dlsym(library, "CreatePlugin"));
  ASSERT_NE(create, nullptr);
  for (const char* name : {"zlupload", "ZLUPLOAD", "ZLUpload ", "ZLMain", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(create(name), nullptr);
  }
  EXPECT_EQ(create(nullptr), nullptr);
  IPlugin* plugin = create("ZLUpload");
  ASSERT_NE(plugin, nullptr);
  EXPECT_STREQ(plugin->GetName(), "ZLUpload");
  for (const char* name : {"IPlugin", "iplugin", "IPluginWithUI", "ithis"})
    EXPECT_EQ(plugin->QueryInterface(name), static_cast<void*>(plugin)) << name;
  for (const char* name : {"IUnknown", ""})
    EXPECT_EQ(plugin->QueryInterface(name), nullptr) << name;
  auto* withUi = static_cast<IPluginWithUI*>(plugin->QueryInterface("IPluginWithUI"));
  EXPECT_EQ(withUi->CreateControl(L"FloatTooltip"), nullptr);
  plugin->OnCommandLine(L"--upload=W10=");
  plugin->OnUnload();
  plugin->DestoryPluginEntry();
  dlclose(library);
}

}  // namespace
