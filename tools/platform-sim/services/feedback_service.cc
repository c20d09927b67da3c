// The feedback service: a one-time ticket, then the report form.
//   GET|POST /f/b/p.html   a new ticket as plain text (36 characters), valid
//            10 minutes, good for one report
//   POST     /f/b/s.html   form "ticket", "entry_class" ("KVUploader"),
//            "fb_class", "kvpid" (the platform id), "kvid" (non-empty), exactly
//            one non-empty contact among "email", "phone" and "qq", "user_id",
//            "content" (non-empty), "fb_applog" (optional, percent-escaped once
//            more), "format" ("json"). {"code": "A00000"} when kept;
//            "E00401" for a missing, used or expired ticket, "E00400" for a
//            bad field.
// Control route for tests:
//   GET      /sim/feedback  {"data": [report, ...]}, oldest first; a report
//            holds every form field, "fb_applog" decoded.
// State: DATA/feedback/reports.json, rewritten after every report.
#include <httplib.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "../http_util.h"
#include "../service.h"
#include "platform_state.h"

namespace sim {
namespace {

constexpr int64_t kTicketSeconds = 600;
constexpr std::size_t kMaxReportBytes = 4 << 20;
constexpr char kPlatformId[] = "01013531010000000000";
constexpr const char* kContactKeys[] = {"email", "phone", "qq"};

// 36 characters in the 8-4-4-4-12 form of a random identifier.
std::string NewTicket() {
  const std::string hex = RandomHex(16);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

// Why a report is refused; empty when its fields are right.
std::string FieldError(const std::map<std::string, std::string>& form) {
  if (Field(form, "entry_class") != "KVUploader") return "entry_class";
  if (Field(form, "kvpid") != kPlatformId) return "kvpid";
  if (Field(form, "kvid").empty()) return "kvid";
  int contacts = 0;
  for (const char* key : kContactKeys) contacts += Field(form, key).empty() ? 0 : 1;
  if (contacts != 1) return "contact";
  if (Field(form, "content").empty()) return "content";
  if (Field(form, "format") != "json") return "format";
  return {};
}

class FeedbackService final : public Service {
 public:
  explicit FeedbackService(const Context& context)
      : path_(context.StateDir("feedback") / "reports.json") {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    Json::Value stored;
    if (ParseJsonObject(text.str(), &stored) && stored["reports"].isArray())
      reports_ = stored["reports"];
  }

  void AddRoutes(Routes& routes) override {
    const Handler ticket = [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard<std::mutex> lock(mutex_);
      const std::string value = NewTicket();
      tickets_[value] = NowSeconds();
      response.set_content(value, "text/plain");
    };
    routes.Get("/f/b/p.html", ticket);
    routes.Post("/f/b/p.html", ticket);

    // Read as a stream: the HTTP library refuses form bodies above 8 KiB, and
    // a report carries the escaped log.
    routes.PostStream("/f/b/s.html", [this](const httplib::Request&, httplib::Response& response,
                                            BodyReader& reader) {
      std::string body;
      const bool whole = reader.Read([&body](const char* data, std::size_t size) {
        body.append(data, size);
        return body.size() <= kMaxReportBytes;
      });
      if (!whole) {
        AnswerJson(response, Envelope("E00400", "the report is cut short or too large"), 400);
        return;
      }
      const auto form = ParseQuery(body);
      if (!TakeTicket(Field(form, "ticket"))) {
        AnswerJson(response, Envelope("E00401", "bad ticket"));
        return;
      }
      if (const std::string error = FieldError(form); !error.empty()) {
        AnswerJson(response, Envelope("E00400", "bad field " + error));
        return;
      }
      Json::Value report(Json::objectValue);
      for (const auto& [key, value] : form) report[key] = value;
      if (form.count("fb_applog"))
        report["fb_applog"] = Field(ParseQuery("v=" + Field(form, "fb_applog")), "v");
      Keep(report);
      AnswerJson(response, Envelope("A00000", "ok"));
    });

    routes.Get("/sim/feedback", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard<std::mutex> lock(mutex_);
      AnswerJson(response, Envelope("A00000", "ok", reports_));
    });
  }

 private:
  // True once for a ticket issued less than kTicketSeconds ago.
  bool TakeTicket(const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = tickets_.find(value);
    if (found == tickets_.end()) return false;
    const bool fresh = NowSeconds() - found->second < kTicketSeconds;
    tickets_.erase(found);
    return fresh;
  }

  void Keep(const Json::Value& report) {
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.append(report);
    Json::Value stored(Json::objectValue);
    stored["reports"] = reports_;
    WriteFileReplacing(path_, CompactJson(stored));
  }

  const std::filesystem::path path_;
  std::mutex mutex_;
  std::map<std::string, int64_t> tickets_;  // ticket -> issue time (seconds)
  Json::Value reports_{Json::arrayValue};
};

[[maybe_unused]] const bool feedback_registered = RegisterService(
    "feedback", [](const Context& context) { return std::make_unique<FeedbackService>(context); });

}  // namespace
}  // namespace sim
