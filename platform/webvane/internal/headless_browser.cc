/*
 * Implements IBrowser without drawing anything. Navigations are posted to the message loop,
 * offered to the host and checked, then loaded from about:blank, from disk for file URLs, or
 * fetched through a netvane client. Commit parses the text into an HtmlPage, builds a new
 * ScriptContext with the host's call list, runs the page's scripts and posts OnLoadEnd. A
 * generation counter ties each fetch to the navigation that started it, so answers for superseded
 * navigations are dropped. Posted work holds a weak pointer, and the destructor stops the client
 * before invalidating them.
 */
#include "platform/webvane/internal/headless_browser.h"

#include <fstream>
#include <iterator>

#include "platform/fundo/bind.h"
#include "platform/fundo/location.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/netvane/netvane.h"
#include "platform/webvane/internal/page_policy.h"

namespace kavowebvane::internal {
namespace {

// Larger pages are not loaded.
constexpr int64_t kMaxPageBytes = 4 * 1024 * 1024;
constexpr int kFetchTimeoutSeconds = 30;
// ShowWindow treats only this command as showing; every other value hides.
constexpr int kShow = 5;

// An empty content type counts as HTML. Matches are prefixes, so "text/html; charset=utf-8" also
// passes.
bool IsHtmlType(const std::string& content_type) {
  return content_type.empty() || content_type.rfind("text/html", 0) == 0 ||
         content_type.rfind("application/xhtml", 0) == 0;
}

// Only the last dot counts and the match is case-sensitive: page.tar.html is HTML, while
// page.html.txt and PAGE.HTML are not.
bool HasHtmlExtension(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = path.substr(dot);
  return ext == ".html" || ext == ".htm";
}

// Reads in 64 KiB pieces and fails once the text exceeds kMaxPageBytes, so a file of exactly 4 MiB
// is read but one byte more is not. The loop also takes the short final piece, where read fails
// but gcount is positive.
bool ReadSmallFile(const std::string& path, std::string* text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  text->clear();
  char piece[64 * 1024];
  while (file.read(piece, sizeof(piece)) || file.gcount() > 0) {
    text->append(piece, static_cast<size_t>(file.gcount()));
    if (static_cast<int64_t>(text->size()) > kMaxPageBytes) return false;
  }
  return true;
}

void PostToLoop(base::Closure task) {
  base::MessageLoop::current()->PostTask(FROM_HERE, std::move(task));
}

}  // namespace

HeadlessBrowser::HeadlessBrowser(const WindowInfo& window, IBrowserCallBack* callback)
    : host_(window.host),
      callback_(callback),
      client_(nvane::GetNetvaneFactory()->CreateClient("webvane")),
      width_(window.right - window.left),
      height_(window.bottom - window.top) {}

HeadlessBrowser::~HeadlessBrowser() {
  // No fetch answer reaches this object once the client has stopped.
  client_->Stop();
  weak_factory_.InvalidateWeakPtrs();
}

void HeadlessBrowser::Start(const std::string& url,
                            const base::Callback<void(IBrowser*)>& created) {
  auto weak = weak_factory_.GetWeakPtr();
  PostToLoop(base::Bind(
      [](base::WeakPtr<HeadlessBrowser> self, base::Callback<void(IBrowser*)> created) {
        if (self) created.Run(self.get());
      },
      weak, created));
  PostToLoop(base::Bind(&HeadlessBrowser::ReportShow, weak));
  PostToLoop(base::Bind(&HeadlessBrowser::ReportPlace, weak));
  // The navigation is queued after the three reports, so it runs after them.
  PostNavigation(url);
}

void HeadlessBrowser::ReportShow() { callback_->OnShow(this); }
void HeadlessBrowser::ReportPlace() { callback_->OnPlace(this); }

void HeadlessBrowser::Navigate(const char* utf8Url, int, int) {
  PostNavigation(utf8Url ? utf8Url : "");
}

void HeadlessBrowser::ExecuteScript(const char* script,
                                    const base::Callback<void(const bool&)>& done) {
  PostToLoop(base::Bind(&HeadlessBrowser::RunPostedScript, weak_factory_.GetWeakPtr(),
                        std::string(script ? script : ""), done));
}

void HeadlessBrowser::RunPostedScript(const std::string& script,
                                      const base::Callback<void(const bool&)>& done) {
  std::string error;
  // Before the first commit there is no context, so the script counts as failed.
  const bool ok = context_ && context_->Run(script, nullptr, &error);
  if (!ok) VLOG(3) << "webvane script failed: " << error;
  if (done) done.Run(ok);
}

// Only the size is kept; x, y and the flags are dropped.
void HeadlessBrowser::SetWindowPos(int, int, int, int width, int height, int) {
  width_ = width;
  height_ = height;
}

void HeadlessBrowser::ShowWindow(int showCommand) { shown_ = showCommand == kShow; }

void HeadlessBrowser::GetSize(int* width, int* height) {
  if (width) *width = width_;
  if (height) *height = height_;
}

bool HeadlessBrowser::RunScript(const std::string& script, std::string* result) {
  return context_ && context_->Run(script, result);
}

// A relative URL resolves against url_, which during a fetch already names the page being loaded.
void HeadlessBrowser::FollowLink(const std::string& url) { PostNavigation(ResolveUrl(url_, url)); }

void HeadlessBrowser::Go(const std::string& url) { PostNavigation(ResolveUrl(url_, url)); }

std::string HeadlessBrowser::Call(const std::string& json) {
  const char* answer = callback_->OnExternalCall(json.c_str(), url_.c_str());
  return answer ? answer : "";
}

void HeadlessBrowser::PostNavigation(const std::string& url) {
  PostToLoop(base::Bind(&HeadlessBrowser::BeginNavigation, weak_factory_.GetWeakPtr(), url));
}

void HeadlessBrowser::BeginNavigation(const std::string& url) {
  bool cancel = false;
  const char* list = callback_->OnBeforeNavigate(url.c_str(), &cancel);
  if (cancel) return;
  if (!IsLoadable(url)) {
    LOG(WARNING) << "webvane refused a page of " << OriginOf(url);
    return;
  }
  call_list_ = list ? list : "";
  // Raising the generation makes any late answer or progress report of the old task fail the check
  // in OnFetched and OnProgress.
  ++generation_;
  if (pending_) {
    pending_->Cancel();
    pending_ = nullptr;
  }
  loading_ = true;
  if (url == "about:blank") {
    Commit(url, "", true);
    return;
  }
  const std::string path = FilePathOf(url);
  if (!path.empty()) {
    std::string text;
    if (!ReadSmallFile(path, &text)) {
      LOG(WARNING) << "webvane could not read a page of file:";
      // A failed read ends the load without OnLoadEnd, and the previous page stays committed.
      loading_ = false;
      return;
    }
    Commit(url, text, HasHtmlExtension(path));
    return;
  }
  nvane::Task* task = client_->CreateTask(url, {});
  task->SetTimeout(kFetchTimeoutSeconds);
  auto weak = weak_factory_.GetWeakPtr();
  task->SetProgressCallback(
      nvane::ProgressHandler(base::Bind(&HeadlessBrowser::OnProgress, weak, generation_)), 1);
  task->SetCallbackOnLoop(
      nvane::CompletionHandler(base::Bind(&HeadlessBrowser::OnFetched, weak, generation_)),
      base::MessageLoop::current());
  // If the send fails, the task is deleted here. If it succeeds, OnFetched takes ownership.
  if (!client_->Send(task)) {
    delete task;
    loading_ = false;
    return;
  }
  pending_ = task;
  // url_ names the fetch target while loading. Commit sets it again from the task's URL.
  url_ = url;
}

void HeadlessBrowser::OnProgress(int generation, nvane::Task* task, int64_t done, int64_t) {
  // Stops the fetch once more than kMaxPageBytes have arrived, and only for the current
  // navigation.
  if (generation == generation_ && done > kMaxPageBytes) task->Cancel();
}

void HeadlessBrowser::OnFetched(int generation, nvane::Task* task) {
  // Ownership is taken before the generation check, so a stale task is deleted as well.
  std::unique_ptr<nvane::Task> owned(task);
  if (generation != generation_) return;
  pending_ = nullptr;
  loading_ = false;
  // The reader must be a ResponseAsString. If the same reader is also a ResponseContentType, its
  // type decides whether the page is HTML; otherwise the page counts as HTML.
  auto* text = dynamic_cast<nvane::ResponseAsString*>(task->GetReader());
  if (task->GetError() != nvane::kOk || !text) {
    LOG(WARNING) << "webvane page of " << OriginOf(task->GetUrl())
                 << " failed: " << nvane::ErrorText(task->GetError());
    return;
  }
  auto* type = dynamic_cast<nvane::ResponseContentType*>(task->GetReader());
  Commit(task->GetUrl(), text->GetString(), IsHtmlType(type ? type->GetContentType() : ""));
}

void HeadlessBrowser::Commit(const std::string& url, const std::string& text, bool html) {
  url_ = url;
  page_ = HtmlPage(text, html);
  // Each page gets a fresh context, so nothing from earlier scripts carries over. The context gets
  // the call list set when this navigation began.
  context_ = std::make_unique<ScriptContext>(this, call_list_);
  for (const std::string& script : page_.scripts()) {
    std::string error;
    if (!context_->Run(script, nullptr, &error)) VLOG(3) << "webvane page script failed: " << error;
  }
  loading_ = false;
  // OnLoadEnd is posted, so it reaches the host after Commit returns. loads_ rises only after that
  // call, and only if the browser survived it.
  PostToLoop(base::Bind(
      [](base::WeakPtr<HeadlessBrowser> self, std::string url) {
        if (!self) return;
        self->callback_->OnLoadEnd(url.c_str());
        if (self) ++self->loads_;
      },
      weak_factory_.GetWeakPtr(), url));
}

}  // namespace kavowebvane::internal
