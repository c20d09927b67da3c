/*
 * Runs the feedback dialog. The commit button is enabled only while both the content and the
 * contact have non-blank text. Send first asks the feedback service for a ticket of 36 characters,
 * and OnTicket then posts the report form built around it. busy_ blocks a second send while either
 * request is outstanding. OnReport accepts the report only when the JSON "code" is "A00000"; it
 * then shows the confirmation page modally and closes the dialog through Finish, which closes it
 * once.
 */
#include "ZLMain/Page/PageFeedback.h"

#include <algorithm>
#include <fstream>
#include <memory>

#include "ZLMain/IMainOperation.h"
#include "ZLMain/Page/PageFeedbackOK.h"
#include "ZLMain/Page/SupportGroup.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/bind.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/fundo/values.h"
#include "platform/netvane/netvane.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_wnd.h"

namespace {

// The ticket path and the report path are both appended to the "FeedbackService" setting.
constexpr char kTicketPath[] = "/f/b/p.html";
constexpr char kReportPath[] = "/f/b/s.html";
// The ticket must be exactly this long to be accepted.
constexpr std::size_t kTicketLength = 36;
// An escaped log of this many characters or more is left out of the report.
constexpr std::size_t kLogLimit = 524288;
// The close results for a sent report and for a cancel.
constexpr UINT kSentResult = 1;
constexpr UINT kCancelResult = 2;

// Trims spaces, tabs and newlines from both ends of the UTF-8 text. Text that is entirely blank
// becomes empty.
std::string Trimmed(const std::wstring& text) {
  const std::string utf8 = base::WideToUTF8(text);
  const std::size_t first = utf8.find_first_not_of(" \t\n");
  if (first == std::string::npos) return {};
  return utf8.substr(first, utf8.find_last_not_of(" \t\n") - first + 1);
}

// Without the shared config the service is empty, and each address is then just its path.
std::string FeedbackService() {
  auto* config = GetSharedObject<ZLPersistConfig>("ZLPersistConfig");
  return config ? config->GetFixedString("service", "FeedbackService") : std::string();
}

}  // namespace

PageFeedback::PageFeedback(const std::string& userId, const std::string& userName)
    : userId_(userId), userName_(userName) {}

// Drops the client even if the host never called OnClose.
PageFeedback::~PageFeedback() { OnClose(); }

bool PageFeedback::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
                          DuiLib::CControlUI*) {
  pm_ = pm;
  wnd_ = wnd;
  commit_ = pm->FindControl(std::wstring(L"btn_commit"));
  join_ = pm->FindControl(std::wstring(L"btn_join"));
  content_ = pm->FindControl(std::wstring(L"content"));
  contact_ = pm->FindControl(std::wstring(L"contact"));
  client_.reset(nvane::GetNetvaneFactory()->CreateClient(""));
  UpdateCommit();
  wnd->CenterWindow();
  return true;
}

void PageFeedback::OnClose() {
  // Stopping the client ends an outstanding request without its handler.
  client_.reset();
}

// No window message is handled here.
bool PageFeedback::HandleMessage(UINT, WPARAM, LPARAM) { return false; }

void PageFeedback::Notify(DuiLib::TNotifyUI& msg) {
  // Without the report text the skin is not this dialog's: nothing is handled.
  if (!content_ || !msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  if (msg.sType == DuiLib::DUI_MSGTYPE_TEXTCHANGED) {
    // Only edits to the content or the contact re-evaluate the commit button.
    if (msg.pSender == content_ || msg.pSender == contact_) UpdateCommit();
    return;
  }
  if (msg.sType != DuiLib::DUI_MSGTYPE_CLICK) return;
  if (name == L"btn_commit") {
    Send();
  } else if (name == L"btn_cancel") {
    Finish(kCancelResult);
  } else if (name == L"btn_join") {
    JoinSupportGroup(join_);
  }
}

void PageFeedback::UpdateCommit() {
  if (!commit_) return;
  const bool ready = content_ && contact_ && !Trimmed(content_->GetText()).empty() &&
                     !Trimmed(contact_->GetText()).empty();
  commit_->SetEnabled(ready);
}

// Traces the choice of key: "a@b" gives "email", "10000000000" (11 digits starting with 1) gives
// "phone", and "12345" gives "qq". An empty contact also gives "qq".
const char* PageFeedback::ContactKey(const std::string& contact) {
  if (contact.find('@') != std::string::npos) return "email";
  const bool digits =
      std::all_of(contact.begin(), contact.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits && contact.size() == 11 && contact.front() == '1') return "phone";
  return "qq";
}

std::string PageFeedback::EscapedLog() {
  // Without a log file, the report carries no log.
  const std::string path = logging::GetLogFileFullPath();
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary);
  // A text of kLogLimit bytes escapes to at least as many characters, so no
  // more is read.
  std::string text(kLogLimit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A short or missing file leaves only the bytes actually read, or none.
  text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  // Cuts the text at the first 0xFF byte. With no such byte, find returns npos and min keeps the
  // full size.
  text.resize(std::min(text.size(), text.find('\xFF')));
  std::string escaped = nvane::url_escape(text);
  // An escaped log of exactly kLogLimit characters is also dropped.
  return escaped.size() < kLogLimit ? escaped : std::string();
}

void PageFeedback::Send() {
  if (busy_ || !client_) return;
  busy_ = true;
  // If the ticket request cannot be sent, busy_ is reset so the commit button works again.
  if (!SendTask(kTicketPath, nullptr, &PageFeedback::OnTicket)) busy_ = false;
}

bool PageFeedback::SendTask(const char* path, const std::map<std::string, std::string>* form,
                            void (PageFeedback::*reply)(nvane::Task*)) {
  std::unique_ptr<nvane::Task> task(client_->CreateTask(FeedbackService() + path, {}));
  if (form) task->SetPostForm(*form);
  // The client stops before this page goes (OnClose), so no reply outlives it.
  task->SetCallbackOnLoop(base::Bind(reply, base::Unretained(this)), base::MessageLoop::current());
  if (!client_->Send(task.get())) {
    LOG(WARNING) << "the feedback request could not be sent";
    return false;
  }
  (void)task.release();
  return true;
}

void PageFeedback::OnTicket(nvane::Task* task) {
  const std::unique_ptr<nvane::Task> owned(task);
  auto* answer = dynamic_cast<nvane::ResponseAsString*>(task->GetReader());
  // A failed transfer, a non-string reply or a ticket of the wrong length ends the send, and a new
  // send is allowed.
  if (task->GetError() != nvane::kOk || !answer || answer->GetString().size() != kTicketLength) {
    LOG(WARNING) << "no feedback ticket, error " << task->GetError() << ", status "
                 << task->GetStatusCode();
    busy_ = false;
    return;
  }
  const std::map<std::string, std::string> form = ReportForm(answer->GetString());
  if (!SendTask(kReportPath, &form, &PageFeedback::OnReport)) busy_ = false;
}

std::map<std::string, std::string> PageFeedback::ReportForm(const std::string& ticket) const {
  const ZLFixedInfo& fixed = fixed_info_record();
  // The contact is sent as typed, while its form key is chosen from the trimmed text.
  const std::string contact = base::WideToUTF8(contact_->GetText());
  std::map<std::string, std::string> form = {
      {"ticket", ticket},       {"entry_class", "KVUploader"},
      {"fb_class", "其他"},     {"kvpid", fixed.ptid},
      {"kvid", fixed.clientId}, {ContactKey(Trimmed(contact_->GetText())), contact},
      {"user_id", userId_},     {"content", base::WideToUTF8(content_->GetText())},
      {"format", "json"},
  };
  // "fb_applog" is added only when the escaped log is non-empty.
  if (std::string log = EscapedLog(); !log.empty()) form["fb_applog"] = std::move(log);
  return form;
}

void PageFeedback::OnReport(nvane::Task* task) {
  const std::unique_ptr<nvane::Task> owned(task);
  // Cleared on every reply, so a report that was not taken can be sent again.
  busy_ = false;
  auto* answer = dynamic_cast<nvane::ResponseAsJson*>(task->GetReader());
  base::DictionaryValue* json = answer ? answer->GetJson() : nullptr;
  std::string code;
  // A transfer error, a reply that is not JSON, or a missing or different "code" leaves the dialog
  // open.
  if (task->GetError() != nvane::kOk || !json || !json->GetString("code", &code) ||
      code != "A00000") {
    LOG(WARNING) << "the feedback was not taken, error " << task->GetError() << ", status "
                 << task->GetStatusCode() << ", code " << code;
    return;
  }
  LOG(INFO) << "feedback sent";
  if (auto* op = GetSharedObject<IMainOperation>("MainOperation")) {
    auto confirmation = std::make_unique<PageFeedbackOK>();
    // A refused page stays with its caller.
    if (op->ShowModal(L"ZLMain", L"wnd_feedback_ok.xml", confirmation.get()) != -1)
      confirmation.release();
  }
  // The dialog closes after the confirmation page has been handed to ShowModal, and also when
  // there is no MainOperation to show it.
  Finish(kSentResult);
}

void PageFeedback::Finish(int result) {
  // Only the first Finish closes the window; later calls return at once.
  if (finished_) return;
  finished_ = true;
  wnd_->Close(static_cast<UINT>(result));
}
