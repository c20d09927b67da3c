/*
 * Hosts one browser view in a child window over a BrowserControlUI and answers the browser
 * library's callbacks. CreateBrowser asks the library for a view, and OnCreated stores the answer;
 * browser() hands that view out only while the loader that made it is still current, by comparing
 * serials. After each main-frame load, OnLoadEnd runs the stored start script and, on service
 * pages, a probe that passes a JSON body to returnJson. Script calls go through OnExternalCall,
 * which refuses any origin that does not match a configured service host. When the handle is
 * destroyed, OnFinalMessage releases the view, unlinks the control and deletes the window on a
 * later task.
 */
#include "ZLUtils/CommonUI/BrowserControlWnd.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "ZLUtils/CommonUI/BrowserControlUI.h"
#include "ZLUtils/CommonUI/BrowserDelegate.h"
#include "ZLUtils/CommonUI/BrowserLibraryLoader.h"
#include "ZLUtils/CommonUI/OneParamVoidReturnDelegate.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/bind.h"
#include "platform/fundo/json_writer.h"
#include "platform/fundo/location.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/values.h"
#include "platform/skindo/window/window_api.h"

namespace {

constexpr int kShow = 5;
constexpr int kResizeFlags = 4;

// Hands a page whose body text is a JSON object to returnJson and empties
// the body. The text is read as text, so & < > arrive as they are.
constexpr char kProbeScript[] =
    "(function() { var b = document.body; if (!b) return; var v = b.textContent;"
    " if (v.charAt(0) == '{') { b.textContent = ''; window.external.returnJson(v); } })();";

struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
};

// Each byte is passed to tolower as unsigned char, as tolower requires for values above 127.
std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Scheme, host and port of an http(s) address; empty scheme for anything else.
Origin ParseOrigin(const std::string& url) {
  Origin origin;
  const size_t sep = url.find("://");
  if (sep == std::string::npos) return origin;
  const std::string scheme = Lowered(url.substr(0, sep));
  if (scheme != "http" && scheme != "https") return origin;
  const size_t end = url.find_first_of("/?#", sep + 3);
  std::string authority = url.substr(sep + 3, end == std::string::npos ? end : end - sep - 3);
  if (authority.find('@') != std::string::npos) return origin;  // no credentials in trusted pages
  // A colon after the last ']' starts the port. A colon inside brackets belongs to an IPv6 host,
  // so "[::1]" keeps its brackets and gets the default port, while "[::1]:8080" gives port "8080".
  const size_t bracket = authority.rfind(']');
  const size_t colon = authority.rfind(':');
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    origin.port = authority.substr(colon + 1);
    authority = authority.substr(0, colon);
  }
  // A bare trailing colon, as in "host:", also leaves the port empty, so it gets the default as
  // well.
  if (origin.port.empty()) origin.port = scheme == "https" ? "443" : "80";
  origin.scheme = scheme;
  origin.host = Lowered(authority);
  return origin;
}

bool IsLoopback(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// A main-frame page of a service host may hand answers to the program.
bool IsServicePage(const std::string& url) {
  const Origin page = ParseOrigin(url);
  if (page.scheme.empty() || page.host.empty()) return false;
  // Plain http is accepted only for loopback hosts; any other page must use https.
  if (page.scheme != "https" && !IsLoopback(page.host)) return false;
  auto* config = GetSharedObject<ZLPersistConfig>("ZLPersistConfig");
  if (!config) return false;
  // Each configured address is parsed the same way. A page matches when its scheme, lower-cased
  // host and port agree with either service; an unset or non-http(s) setting parses to an empty
  // scheme and matches nothing.
  for (const char* key : {"AccountService", "VerifyCenter"}) {
    const Origin service = ParseOrigin(config->GetFixedString("service", key));
    if (!service.scheme.empty() && service == page) return true;
  }
  return false;
}

// Only the origin is logged, never the path or query. For a non-http(s) address only the text
// before the first ':' is kept, for example "file", or the whole text when there is no colon.
std::string LoggedOrigin(const std::string& url) {
  const Origin origin = ParseOrigin(url);
  if (origin.scheme.empty()) return url.substr(0, url.find(':'));
  return origin.scheme + "://" + origin.host + ":" + origin.port;
}

// Script results are not used; this empty function only fills the callback type that ExecuteScript
// takes.
void IgnoreScriptResult(const bool&) {}

}  // namespace

BrowserControlWnd::BrowserControlWnd(BrowserControlUI* control) : control_(control) {}

BrowserControlWnd::~BrowserControlWnd() = default;

kavowebvane::IBrowser* BrowserControlWnd::browser() const {
  BrowserLibraryLoader* loader = BrowserLibraryLoader::Current();
  // After Release and a new Get the serial differs, so a pointer from the earlier loader is
  // reported as null instead of being handed out.
  if (!browser_ || !loader || !loader->creator() || loader->serial() != loader_serial_)
    return nullptr;
  return browser_;
}

void BrowserControlWnd::CreateBrowser(const RECT& rect, const std::string& url,
                                      const std::string& startScript) {
  BrowserLibraryLoader* loader = BrowserLibraryLoader::Current();
  if (!loader || !loader->creator()) {
    ReportFailure();
    return;
  }
  loader_serial_ = loader->serial();
  // Stays set until OnCreated runs. A Navigate arriving in the meantime is dropped without a
  // failure report, and its start script is not kept.
  creating_ = true;
  start_script_ = startScript;
  kavowebvane::WindowInfo window;
  window.left = rect.left;
  window.top = rect.top;
  window.right = rect.right;
  window.bottom = rect.bottom;
  window.host = m_hWnd;
  kavowebvane::BrowserInfo info;
  info.url = url;
  // Opaque white background, with every channel at 255.
  info.background.r = info.background.g = info.background.b = info.background.a = 255;
  info.reserved5 = true;
  // The answer is bound to a weak pointer, so it is dropped if it arrives after the window's weak
  // pointers were invalidated.
  loader->creator()->CreateBrowser(window, info, kavowebvane::MaxFlashInfo(),
                                   base::Callback<void(kavowebvane::IBrowser*)>(base::Bind(
                                       &BrowserControlWnd::OnCreated, weak_factory_.GetWeakPtr())),
                                   this);
}

void BrowserControlWnd::OnCreated(kavowebvane::IBrowser* browser) {
  creating_ = false;
  browser_ = browser;
  // A null answer reaches the delegate directly here, whereas failures found in CreateBrowser or
  // Navigate are posted.
  if (!browser_) TellFailure();
}

void BrowserControlWnd::ReportFailure() {
  // Posting lets navigateUrl return before the delegate hears of the failure; the weak pointer
  // drops the task if the window is gone first.
  base::MessageLoop::current()->PostTask(
      FROM_HERE, base::Bind(&BrowserControlWnd::TellFailure, weak_factory_.GetWeakPtr()));
}

void BrowserControlWnd::TellFailure() {
  if (control_ && control_->delegate()) control_->delegate()->OnBrowserFailed();
}

void BrowserControlWnd::Navigate(const std::string& url, const std::string& startScript) {
  kavowebvane::IBrowser* view = browser();
  if (!view) {
    if (!creating_) ReportFailure();
    return;
  }
  // The new start script replaces the old one and runs after this load and every later one.
  start_script_ = startScript;
  view->Navigate(url.c_str(), 0, 0);
}

void BrowserControlWnd::Place(const RECT& rect) {
  if (!m_hWnd) return;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  ::SetWindowPos(m_hWnd, nullptr, rect.left, rect.top, width, height, SWP_NOZORDER);
  if (kavowebvane::IBrowser* view = browser())
    view->SetWindowPos(0, 0, 0, width, height, kResizeFlags);
}

void BrowserControlWnd::OnShow(kavowebvane::IBrowser*) {
  kavowebvane::IBrowser* view = browser();
  if (!view) return;
  // The weak pointer is taken before the delegate runs and checked after it, and browser() is
  // asked again. The view is shown only if both the window and its view outlived the delegate's
  // call.
  auto weak = weak_factory_.GetWeakPtr();
  if (control_ && control_->delegate()) control_->delegate()->OnBrowserShow();
  if (weak && (view = browser())) view->ShowWindow(kShow);
}

const char* BrowserControlWnd::OnBeforeNavigate(const char* url, bool* cancel) {
  // When the delegate returns true, the library is told to cancel. Without a delegate, the cancel
  // flag stays as the library set it.
  if (control_ && control_->delegate() && cancel)
    *cancel = control_->delegate()->OnBeforeNavigate(url ? url : "");
  // Builds, once, a JSON object that maps each registered call name to [parameter type, result
  // type], for example "returnJson":["std::string",""]. It is cached in call_list_ so the returned
  // pointer stays valid after return.
  if (call_list_.empty()) {
    base::DictionaryValue list;
    const auto delegates = GetDelegateMap();
    const auto parameters = GetParameterTypeMap();
    const auto results = GetReturnTypeMap();
    for (const auto& [name, delegate] : delegates) {
      auto entry = std::make_unique<base::ListValue>();
      const auto parameter = parameters.find(name);
      const auto result = results.find(name);
      entry->AppendString(parameter == parameters.end() ? "" : parameter->second);
      entry->AppendString(result == results.end() ? "" : result->second);
      list.SetWithoutPathExpansion(name, std::move(entry));
    }
    base::JSONWriter::Write(list, &call_list_);
  }
  return call_list_.c_str();
}

void BrowserControlWnd::OnPlace(kavowebvane::IBrowser*) {
  // Does nothing before the view exists or after the control has detached; otherwise it moves the
  // window onto the control's current position.
  if (!browser() || !control_) return;
  auto weak = weak_factory_.GetWeakPtr();
  Place(control_->GetPos());
  if (weak && control_ && control_->delegate()) control_->delegate()->OnBrowserPlaced();
}

void BrowserControlWnd::OnAllowQuery(kavowebvane::IBrowser*, bool* answer) {
  // Every query is answered yes.
  if (answer) *answer = true;
}

void BrowserControlWnd::OnLoadEnd(const char* url) {
  kavowebvane::IBrowser* view = browser();
  if (!view) return;
  const base::Callback<void(const bool&)> ignore(&IgnoreScriptResult);
  // The start script runs on every page, whatever its origin; the probe runs only on service
  // pages.
  if (!start_script_.empty()) view->ExecuteScript(start_script_.c_str(), ignore);
  if (IsServicePage(url ? url : "")) view->ExecuteScript(kProbeScript, ignore);
  // The delegate hears of the load after both scripts have been handed to the view.
  if (control_ && control_->delegate()) control_->delegate()->OnBrowserLoaded();
}

const char* BrowserControlWnd::OnExternalCall(const char* json, const char* url) {
  const std::string page = url ? url : "";
  if (!IsServicePage(page)) {
    LOG(WARNING) << "browser call refused from a page of " << LoggedOrigin(page);
    // A refused call gets an empty string, kept in last_result_ so its buffer stays valid after
    // return until the next call.
    last_result_.clear();
    return last_result_.c_str();
  }
  // The result text is stored in last_result_ so that its c_str outlives this call.
  last_result_ = InvokeByJsonString(json ? json : "");
  return last_result_.c_str();
}

void BrowserControlWnd::FillJSCallbackDelegateMap() {
  // Registers the base class's calls first, then returnJson, with one std::string parameter and no
  // result type.
  DelegateBase::FillJSCallbackDelegateMap();
  RegisterDelegate("returnJson",
                   std::make_unique<OneParamVoidReturnDelegate<BrowserControlWnd, std::string>>(
                       this, &BrowserControlWnd::returnJson),
                   "std::string", "");
}

void BrowserControlWnd::returnJson(std::string json) {
  // The JSON is dropped when the control has detached or has no delegate.
  if (control_ && control_->delegate()) control_->delegate()->OnReturnJson(std::move(json));
}

void BrowserControlWnd::OnFinalMessage(HWND) {
  BrowserLibraryLoader* loader = BrowserLibraryLoader::Current();
  // The view is destroyed through the creator only while its loader is current; a released loader
  // has already taken its browsers with it.
  if (kavowebvane::IBrowser* view = browser()) loader->creator()->DestroyBrowser(view);
  browser_ = nullptr;
  // The control's pointer is cleared before this object is deleted, so the control cannot reach a
  // freed window.
  if (control_) control_->OnWindowGone(this);
  control_ = nullptr;
  // Drops any pending OnCreated answer or posted failure that is aimed at this window.
  weak_factory_.InvalidateWeakPtrs();
  // A library callback may still be running on this object: it goes once
  // that has returned (or with the loop).
  std::unique_ptr<BrowserControlWnd> self(this);
  // Without a message loop, the unique_ptr deletes the window right here.
  if (base::MessageLoop* loop = base::MessageLoop::current())
    loop->PostTask(FROM_HERE, base::Bind([](std::unique_ptr<BrowserControlWnd>) {},
                                         base::Passed(std::move(self))));
}
