// The host program: brings up the common environment, loads the main plug-in
// and runs the UI loop. One client runs per user: it holds the instance lock;
// a later start hands its command line to it, or says why not and ends.
#include <glib-unix.h>
#include <signal.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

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
// The transcoder plug-in is installed separately; this client does not include it.
constexpr char kSeparateTranscoder[] = "ZLTranscode";
// How long a later start keeps trying to reach the running client.
constexpr std::chrono::seconds kHandOverPatience{10};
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
    LOG(WARNING) << "instance message of an unknown kind (" << message.kind.size() << " bytes)";
    return;
  }
  if (g_main_plugin) g_main_plugin->OnCommandLine(base::UTF8ToWide(message.text).c_str());
}

int RunFirstInstance(base::MessageLoopForUI& loop, const std::wstring& arguments) {
  zl_common_init();
  CPluginDefaultHost host;
  IServiceManager* services = KObjectCreator::GetServiceManager();
  services->AddSeparatePlugin(kSeparateTranscoder);
  scoped_pluginptr plugin = services->LoadPlugin(kMainPlugin, &host, 0);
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

// Takes the instance lock, or hands the command line to the client that holds
// it. Null with `handed_over` set when the running client took the message;
// null without it when this start must end unheard.
std::unique_ptr<kvuploader::InstanceLock> LockOrHandOver(const std::string& lock_path,
                                                         const std::string& socket_path,
                                                         const kvuploader::InstanceMessage& forward,
                                                         bool* handed_over) {
  *handed_over = false;
  const bool fits = kvuploader::FitsInFrame(forward);
  const auto deadline = std::chrono::steady_clock::now() + kHandOverPatience;
  for (;;) {
    if (auto lock = kvuploader::InstanceLock::TryAcquire(lock_path)) return lock;
    // The running client may still be starting, ending, or busy with other
    // peers: try again for a while.
    if (fits && kvuploader::SendToRunningInstance(socket_path, forward)) {
      *handed_over = true;
      return nullptr;
    }
    if (!fits || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const char* why = fits ? "it did not take this start's command line"
                         : "this start's command line is too long to hand over";
  LOG(ERROR) << "KVUploader already runs for this user; " << why;
  std::fprintf(stderr, "KVUploader already runs for this user; %s.\n", why);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  base::CommandLine::Init(argc, argv);
  const std::wstring arguments = base::CommandLine::ForCurrentProcess()->GetArgumentsString();
  const std::string socket_path = kvuploader::DefaultInstanceSocketPath();
  const std::string lock_path = kvuploader::DefaultInstanceLockPath();
  const kvuploader::InstanceMessage forward{"cmdline", base::WideToUTF8(arguments)};
  std::unique_ptr<kvuploader::InstanceLock> lock;
  if (lock_path.empty()) {
    LOG(WARNING) << "no runtime folder: this start runs without the single-instance lock";
  } else {
    bool handed_over = false;
    lock = LockOrHandOver(lock_path, socket_path, forward, &handed_over);
    if (!lock) return handed_over ? 0 : 1;
  }
  base::MessageLoopForUI loop;
  auto listener = kvuploader::InstanceListener::Listen(socket_path, OnInstanceMessage);
  if (!listener) LOG(WARNING) << "later starts cannot reach this instance";
  return RunFirstInstance(loop, arguments);
}
