#include "ZLMain/ZLPlugin.h"

#include <dlfcn.h>

#include <cstring>
#include <cwctype>
#include <map>
#include <utility>
#include <vector>

#include "ZLMain/IMainOperation.h"
#include "ZLMain/MainEventCenter.h"
#include "ZLMain/MainLogin.h"
#include "ZLMain/MainOperation.h"
#include "ZLMain/MainThread.h"
#include "ZLMain/Page/PageHostWnd.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/CommonUI/CommonCreator.h"
#include "ZLUtils/LostAtQuit.h"
#include "ZLUtils/Pingback.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/thread.h"
#include "platform/os/system.h"
#include "platform/skindo/core/singleton.h"
#include "platform/skindo/core/ui_system.h"
#include "platform/trimora/edit_engine.h"

namespace {

// What the last run could not keep at its end (no window was left to say
// so), told once the main window is up.
void TellWhatTheLastQuitLost() {
  base::MessageLoop* loop = base::MessageLoop::current();
  if (!loop) return;
  loop->PostTask(FROM_HERE, base::Closure([] {
                   auto* op = GetSharedObject<IMainOperation>("MainOperation");
                   if (!op || is_application_quiting()) return;
                   const std::wstring lost = lost_at_quit::Take(get_app_data_root_path());
                   if (lost.empty()) return;
                   op->ShowMessageBox(static_cast<HWND>(getShareDataManager()->Get("MainWnd")),
                                      lost, L"", MsgBoxButtons{kMsgBoxOk}, false, nullptr, nullptr);
                 }));
}

constexpr wchar_t kCommandLineKey[] = L"PLUGIN_CMDLINE_KEY";

std::vector<std::wstring> SplitSkippingEmpty(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::wstring::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// The module's own load address stands for its instance handle.
HINSTANCE ModuleInstance() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&ModuleInstance), &info) == 0) return nullptr;
  return static_cast<HINSTANCE>(info.dli_fbase);
}

// Takes a service's name out of the registry when the name still stands for
// it (a second plug-in object finds the names taken and registers nothing).
void UnregisterIfHeld(const char* name, const void* service) {
  IShareDataManager* registry = getShareDataManager();
  if (service && registry->Get(name) == service) registry->Unregister(name);
}

template <typename T>
void UnregisterAndDelete(const char* name, std::unique_ptr<T>& service) {
  UnregisterIfHeld(name, service.get());
  service.reset();
}

constexpr wchar_t kMainPageName[] = L"main.xml";

}  // namespace

int StartTypeOf(const std::wstring& launchText) {
  const auto pieces = SplitSkippingEmpty(launchText, L'&');
  if (pieces.empty()) return 0;
  const auto parts = SplitSkippingEmpty(pieces.front(), L'=');
  if (parts.size() < 3) return 0;
  int value = 0;
  for (wchar_t c : parts[2]) {
    if (c < L'0' || c > L'9') break;
    if (value > 100000000) break;  // keeps the number in range
    value = value * 10 + (c - L'0');
  }
  return value;
}

ZLPlugin::ZLPlugin() : CDefaultPlugin(nullptr) {
  IShareDataManager* registry = getShareDataManager();
  login_ = MainLogin::Create();
  registry->Register("MainLogin", login_.get());
  eventCenter_ = std::make_unique<MainEventCenter>();
  registry->Register("MainEventCenter", eventCenter_.get());
  operation_ = std::make_unique<MainOperation>();
  registry->Register("MainOperation", operation_.get());
  thread_ = CreateMainThread([](base::Thread& thread) { return thread.Start(); });
  thread_->Start();
  registry->Register("MainThread", thread_.get());
}

ZLPlugin::~ZLPlugin() {
  launchText_.clear();
  // The pages go while the task threads still run.
  ReleaseServices();
  UnregisterAndDelete("MainThread", thread_);
}

void ZLPlugin::ReleaseServices() {
  // Pages and the plug-ins they hold go first, while every service exists.
  if (operation_) operation_->CloseAllPages();
  pageWithoutWindow_.reset();
  UnregisterAndDelete("MainEventCenter", eventCenter_);
  UnregisterAndDelete("MainLogin", login_);
  UnregisterAndDelete("MainOperation", operation_);
}

bool ZLPlugin::OnLoad() {
  if (!operation_) return false;  // unloaded before
  GetEditEngineFactory()->Init(trimora::EditEngineFactory::kInitDefault);
  engineStarted_ = true;
  LOG(INFO) << "entering ZLPlugin::OnLoad";
  loadTick_ = os::TickCount();
  auto* ui = DuiLib::CSingletonBase<DuiLib::CUISystem>::GetInstance();
  ui->SetInstance(ModuleInstance());
  auto page = std::make_unique<PageHostWnd>(launchText_);
  const bool created = operation_->CreateMainWindow(L"ZLMain", kMainPageName, page.get());
  // The page manager owns the page only when the window was made.
  if (created)
    page.release();
  else
    pageWithoutWindow_ = std::move(page);
  SendStartPing(created);
  if (!created) return false;
  ui->RegisterControlCreator(L"ZLMain", get_default_control_creator(), true);
  TellWhatTheLastQuitLost();
  return true;
}

void ZLPlugin::SendStartPing(bool created) const {
  std::map<std::string, std::string> keys = {
      {"t", "3"},
      {"r", "1"},
      {"starttype", std::to_string(StartTypeOf(launchText_))},
      {"result", created ? "ok" : "fail"}};
  if (created) keys["td"] = std::to_string(os::TickCount() - loadTick_);
  send_pingback(keys);
}

void ZLPlugin::OnCommandLine(const wchar_t* text) {
  // The page manager frees the main page when its window goes: ask each time.
  IPageHostWnd* page = pageWithoutWindow_.get();
  if (operation_ && !page) page = dynamic_cast<IPageHostWnd*>(operation_->GetPage(kMainPageName));
  if (page) page->OnCommandLine(text);
}

void ZLPlugin::SetAttribute(const wchar_t* key, const wchar_t* value) {
  if (key && std::wcscmp(key, kCommandLineKey) == 0) launchText_ = value ? value : L"";
}

void* ZLPlugin::QueryInterface(const char* name) { return CDefaultPlugin::QueryInterface(name); }

void ZLPlugin::OnUnload() {
  ReleaseServices();
  // The IO thread may still decode through the engine's image cache: it
  // finishes what was posted and stops before the engine goes.
  if (thread_) thread_->Stop();
  if (std::exchange(engineStarted_, false)) GetEditEngineFactory()->Release();
}

DuiLib::CControlUI* ZLPlugin::CreateControl(const wchar_t* className) {
  DuiLib::IDialogBuilderCallback* creator = get_default_control_creator();
  return creator && className ? creator->CreateControl(className) : nullptr;
}

extern "C" __attribute__((visibility("default"))) IPlugin* CreatePlugin(const char* name) {
  if (!name || std::strcmp(name, "ZLMain") != 0) return nullptr;
  return new ZLPlugin();
}
