#include "platform/webvane/internal/gtk_creator.h"

#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fundo/bind.h"
#include "platform/fundo/location.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"

namespace kavowebvane::internal {
namespace {

// How long the shut-down waits for the web engine's processes to end.
constexpr std::chrono::milliseconds kHelperGrace{1500};
constexpr std::chrono::milliseconds kHelperPoll{10};

// The state letter and the parent of a process; nullopt when it is gone.
std::optional<std::pair<char, pid_t>> StateAndParent(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(name_end + 1));
  char state = 0;
  pid_t parent = 0;
  if (!(fields >> state >> parent)) return std::nullopt;
  return std::make_pair(state, parent);
}

// A child of this process, reaped or not.
bool IsChild(pid_t pid) {
  const auto process = StateAndParent(pid);
  return process && process->second == getpid();
}

// A running child of this process that runs a program of the web engine.
bool IsHelper(pid_t pid) {
  const auto process = StateAndParent(pid);
  if (!process || process->second != getpid() || process->first == 'Z' || process->first == 'X')
    return false;
  std::error_code error;
  const std::filesystem::path program =
      std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  return !error && program.filename().string().rfind("WebKit", 0) == 0;
}

// The web engine's processes (web, network) this process started.
std::vector<pid_t> Helpers() {
  std::vector<pid_t> helpers;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (IsHelper(pid)) helpers.push_back(pid);
  }
  return helpers;
}

// Asks the helpers to end and waits (bounded) until they are gone: ended
// and reaped by the engine, so that none is left to the system. The ones
// still running then are killed.
void EndHelpers(const std::vector<pid_t>& helpers) {
  std::vector<pid_t> running;
  for (const pid_t pid : helpers)
    if (IsHelper(pid) && kill(pid, SIGTERM) == 0) running.push_back(pid);
  const auto deadline = std::chrono::steady_clock::now() + kHelperGrace;
  while (!running.empty()) {
    std::erase_if(running, [](pid_t pid) { return !IsChild(pid); });
    if (running.empty()) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      for (const pid_t pid : running) {
        if (!IsHelper(pid)) continue;  // ended, not yet reaped
        LOG(WARNING) << "webvane helper process " << pid << " killed at shut-down";
        kill(pid, SIGKILL);
      }
      break;
    }
    std::this_thread::sleep_for(kHelperPoll);
  }
}

void OnDownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
  LOG(WARNING) << "webvane download refused";
  webkit_download_cancel(download);
}

}  // namespace

GtkCreator::GtkCreator() {
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_FAIL);
  webkit_cookie_manager_set_accept_policy(webkit_website_data_manager_get_cookie_manager(data),
                                          WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  g_signal_connect(context_, "download-started", G_CALLBACK(&OnDownload), nullptr);
}

GtkCreator::~GtkCreator() {
  const std::vector<pid_t> helpers = Helpers();
  browsers_.clear();
  g_signal_handlers_disconnect_by_data(context_, nullptr);
  g_object_unref(context_);
  // The engine's processes would outlive the program by a second or two.
  EndHelpers(helpers);
}

void GtkCreator::Init(const char* version) {
  LOG(INFO) << "webvane web views ready for " << (version ? version : "");
}

void GtkCreator::CreateBrowser(WindowInfo window, BrowserInfo info, MaxFlashInfo,
                               const base::Callback<void(IBrowser*)>& created,
                               IBrowserCallBack* callback) {
  auto browser = std::make_unique<GtkBrowser>(context_, window, callback);
  if (!browser->Start(info.url, created)) {
    LOG(ERROR) << "webvane cannot show a view in its host window";
    base::MessageLoop::current()->PostTask(
        FROM_HERE,
        base::Bind([](base::Callback<void(IBrowser*)> created) { created.Run(nullptr); }, created));
    return;
  }
  GtkBrowser* raw = browser.get();
  browsers_[raw] = std::move(browser);
}

void GtkCreator::DestroyBrowser(IBrowser* browser) { browsers_.erase(browser); }

}  // namespace kavowebvane::internal
