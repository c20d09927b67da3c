// The account service's session requests: whether a cookie is still signed
// in, and signing out.
//   GET /apis/user/islogin.php     "agenttype", "authcookie", "device_id", "hid", "imei",
//       "mac", "port"; {"data": {"uid", "nickname", "phoneno", "email"}} or
//       "A00001" for a cookie that is not signed in
//   GET /apis/user/logout.action   "agenttype", "authcookie", "device_id", "dfp", "ptid",
//       "kd_sc" (checked); ends the session
// A user's "phoneno" is empty unless the phone is verified; "email" is made
// from the account name.
#include <httplib.h>

#include "../http_util.h"
#include "../service.h"
#include "../signing.h"
#include "platform_state.h"

namespace sim {
namespace {

class SessionService final : public Service {
 public:
  explicit SessionService(const Context& context)
      : context_(context), state_(PlatformState::Get(context)) {}

  void AddRoutes(Routes& routes) override {
    routes.Get("/apis/user/islogin.php", [this](const httplib::Request& request,
                                                httplib::Response& response) {
      const auto params = QueryOf(request);
      const auto cookie = params.find("authcookie");
      const auto uid = cookie == params.end() ? std::nullopt : state_.SessionUser(cookie->second);
      const auto user = uid ? state_.FindUser(*uid) : std::nullopt;
      if (!user) {
        AnswerJson(response, Envelope("A00001", "not signed in"));
        return;
      }
      Json::Value data(Json::objectValue);
      data["uid"] = user->uid;
      data["nickname"] = user->nickname;
      data["phoneno"] = PhoneOf(*user);
      data["email"] = EmailOf(*user);
      AnswerJson(response, Envelope("A00000", "ok", data));
    });
    routes.Get("/apis/user/logout.action",
               [this](const httplib::Request& request, httplib::Response& response) {
                 auto params = QueryOf(request);
                 if (!KdscValid(context_, params)) {
                   AnswerJson(response, Envelope("E00403", "bad kd_sc"));
                   return;
                 }
                 state_.EndSession(params["authcookie"]);
                 AnswerJson(response, Envelope("A00000", "ok"));
               });
  }

 private:
  const Context context_;
  PlatformState& state_;
};

[[maybe_unused]] const bool session_registered = RegisterService(
    "session", [](const Context& context) { return std::make_unique<SessionService>(context); });

}  // namespace
}  // namespace sim
