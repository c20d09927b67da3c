// The account service's other-account login: a simulated other service asks
// its user to allow the sign-in, and the answer page hands the platform
// session to the client's browser bridge.
//   GET /apis/thirdparty/login.action   "type" (1 百度, 2 微博, 4 QQ, 29 微信,
//       30 小米), "agenttype" "2", "isapp", "app_version", "device_id"; an HTML
//       page of the other service with the links "授权" (id "confirm", at
//       40,120 of the page, 120 x 40) and "取消" (id "cancel", at 200,120),
//       each for a ticket good for one answer
//   GET /apis/thirdparty/confirm.action "ticket": binds the other service's
//       demo user to a platform account (made on first use, uid "tp<type>01")
//       and answers, as a JSON body, {"code": "A00000", "data": {"cookie_kencry":
//       {"value": cookie}, "cookie_info": {"value": {"uid", "nickname"}},
//       "userinfo": {"email", "phoneno", "phone"}}} with a new session
//   GET /apis/thirdparty/cancel.action  "ticket": {"code": "P00700", "msg"}
// A bad request or ticket answers {"code": "P00001", "msg"} the same way.
// State: the accounts in DATA/platform/state.json; tickets in memory.
#include <httplib.h>

#include <mutex>

#include "../http_util.h"
#include "../service.h"
#include "platform_state.h"

namespace sim {
namespace {

struct OtherService {
  const char* type;
  const char* name;
};

constexpr OtherService kServices[] = {
    {"1", "百度"}, {"2", "微博"}, {"4", "QQ"}, {"29", "微信"}, {"30", "小米"}};

const char* ServiceName(const std::string& type) {
  for (const OtherService& service : kServices)
    if (type == service.type) return service.name;
  return nullptr;
}

void AnswerPage(httplib::Response& response, const Json::Value& body) {
  response.set_content(CompactJson(body), "application/json; charset=utf-8");
}

class ThirdPartyService final : public Service {
 public:
  explicit ThirdPartyService(const Context& context) : state_(PlatformState::Get(context)) {}

  void AddRoutes(Routes& routes) override {
    routes.Get("/apis/thirdparty/login.action", [this](const httplib::Request& request,
                                                       httplib::Response& response) {
      const auto params = ParamsOf(request);
      const std::string type = Field(params, "type");
      const char* name = ServiceName(type);
      if (!name || Field(params, "agenttype") != "2" || Field(params, "device_id").empty()) {
        AnswerPage(response, Envelope("P00001", "参数错误"));
        return;
      }
      const std::string ticket = RandomHex(16);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        tickets_[ticket] = type;
      }
      response.set_content(
          std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + name +
              "</title><style>body{margin:0;font:14px sans-serif}a{position:absolute;top:120px;"
              "width:120px;height:40px;line-height:40px;text-align:center;color:#fff}"
              "#confirm{left:40px;background:#1e64c8}#cancel{left:200px;background:#"
              "999}</style></head><body><h3>" +
              name + " 帐号授权</h3><p>允许视频平台使用你的" + name +
              "帐号登录？</p><p><a id=\"confirm\" href=\"/apis/thirdparty/"
              "confirm.action?ticket=" +
              ticket +
              "\">授权</a> <a id=\"cancel\" href=\"/apis/thirdparty/"
              "cancel.action?ticket=" +
              ticket + "\">取消</a></p></body></html>",
          "text/html; charset=utf-8");
    });
    routes.Get("/apis/thirdparty/confirm.action",
               [this](const httplib::Request& request, httplib::Response& response) {
                 const auto type = TakeTicket(Field(ParamsOf(request), "ticket"));
                 AnswerPage(response, type ? SignIn(*type) : Envelope("P00001", "授权已失效"));
               });
    routes.Get("/apis/thirdparty/cancel.action",
               [this](const httplib::Request& request, httplib::Response& response) {
                 const auto type = TakeTicket(Field(ParamsOf(request), "ticket"));
                 AnswerPage(response, type ? Envelope("P00700", "用户取消授权")
                                           : Envelope("P00001", "授权已失效"));
               });
  }

 private:
  std::optional<std::string> TakeTicket(const std::string& ticket) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = tickets_.find(ticket);
    if (found == tickets_.end()) return std::nullopt;
    const std::string type = found->second;
    tickets_.erase(found);
    return type;
  }

  Json::Value SignIn(const std::string& type) {
    const std::string uid = "tp" + type + "01";
    PlatformUser user = state_.FindUser(uid).value_or(PlatformUser());
    if (user.uid.empty()) {
      user.uid = uid;
      user.name = "tp" + type + "_user";
      user.nickname = std::string(ServiceName(type)) + "用户";
      user.phone_verified = false;
      state_.PutUser(user);
    }
    Json::Value data(Json::objectValue);
    data["cookie_kencry"]["value"] = state_.NewSession(uid);
    data["cookie_info"]["value"]["uid"] = uid;
    data["cookie_info"]["value"]["nickname"] = user.nickname;
    data["userinfo"]["email"] = EmailOf(user);
    data["userinfo"]["phoneno"] = PhoneOf(user);
    data["userinfo"]["phone"] = "";
    return Envelope("A00000", "ok", data);
  }

  PlatformState& state_;
  std::mutex mutex_;
  std::map<std::string, std::string> tickets_;  // ticket -> type
};

[[maybe_unused]] const bool thirdparty_registered = RegisterService(
    "thirdparty",
    [](const Context& context) { return std::make_unique<ThirdPartyService>(context); });

}  // namespace
}  // namespace sim
