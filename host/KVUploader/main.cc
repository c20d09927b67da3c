// The host program: brings up the common environment, loads the main plug-in
// and runs the UI loop. A second start hands its command line to the first.
#include <glib-unix.h>
#include <signal.h>

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>

#include "host/KVUploader/single_instance.h"
#include "platform/fundo/command_line.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/kestrix/host.h"
#include "platform/kestrix/service_manager.h"
#include "platform/skindo/window/win_defs.h"
#include "platform/skindo/window/window_api.h"
#include "src/ZLUtils/ComDef.h"
#include "src/ZLUtils/ShareDataManager.h"

namespace {

constexpr char kMainPlugin[] = "ZLMain";
constexpr wchar_t kCommandLineKey[] = L"PLUGIN_CMDLINE_KEY";

// Messages reach the plug-in only while the UI loop runs, after it is loaded.
IPlugin* g_main_plugin = nullptr;

// The forced update: the flag goes to the main window as WM_COPYDATA's dwData.
void ForwardUpdateFlag(const std::string& text) {
  uintptr_t flag = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), flag);
  if (error != std::errc() || end != text.data() + text.size()) {
    LOG(WARNING) << "update message without a flag";
    return;
  }
  const HWND main_window = static_cast<HWND>(getShareDataManager()->Get("MainWnd"));
  if (!main_window || !::IsWindow(main_window)) return;
  COPYDATASTRUCT data;
  data.dwData = flag;
  ::SendMessage(main_window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

void OnInstanceMessage(const kvuploader::InstanceMessage& message) {
  if (message.kind == "update") {
    ForwardUpdateFlag(message.text);
    return;
  }
  if (message.kind != "cmdline") {
    LOG(WARNING) << "instance message of unknown kind \"" << message.kind << "\"";
    return;
  }
  if (g_main_plugin) g_main_plugin->OnCommandLine(base::UTF8ToWide(message.text).c_str());
}

int RunFirstInstance(base::MessageLoopForUI& loop, const std::wstring& arguments) {
  zl_common_init();
  CPluginDefaultHost host;
  scoped_pluginptr plugin = KObjectCreator::GetServiceManager()->LoadPlugin(kMainPlugin, &host, 0);
  if (!plugin) {
    LOG(ERROR) << "the main plug-in could not be loaded";
    zl_common_uninit();
    return 1;
  }
  IPlugin* main_plugin = plugin.get();
  g_main_plugin = main_plugin;
  main_plugin->SetAttribute(kCommandLineKey, arguments.c_str());
  int exit_code = 1;
  if (main_plugin->OnLoad()) {
    // A request to end the process closes the client as the exit command does.
    for (int signal_number : {SIGTERM, SIGINT}) {
      g_unix_signal_add(
          signal_number,
          [](gpointer) -> gboolean {
            application_quit(0);
            return G_SOURCE_REMOVE;
          },
          nullptr);
    }
    loop.Run();
    exit_code = get_application_exit_code();
  } else {
    LOG(ERROR) << "the main plug-in failed to load";
  }
  g_main_plugin = nullptr;
  plugin.Unload();
  plugin.reset();
  zl_common_uninit();
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  base::CommandLine::Init(argc, argv);
  const std::wstring arguments = base::CommandLine::ForCurrentProcess()->GetArgumentsString();
  const std::string socket_path = kvuploader::DefaultInstanceSocketPath();
  const kvuploader::InstanceMessage forward{"cmdline", base::WideToUTF8(arguments)};
  if (!socket_path.empty() && kvuploader::SendToRunningInstance(socket_path, forward)) return 0;
  base::MessageLoopForUI loop;
  auto listener = kvuploader::InstanceListener::Listen(socket_path, OnInstanceMessage);
  if (!listener) {
    // Another start may have won the race to listen: hand over to it.
    if (!socket_path.empty() && kvuploader::SendToRunningInstance(socket_path, forward)) return 0;
    LOG(WARNING) << "later starts cannot reach this instance";
  }
  return RunFirstInstance(loop, arguments);
}
