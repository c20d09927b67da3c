// The account service: user information and the verification state of the
// signed-in account, by its account cookie ("authcookie").
//   GET|POST /apis/user/info.action           "agenttype", "authcookie", "fields";
//            {"data": {"uid", "nickname", "verify_info": {"is_verified", "copyright"}}}
//   POST     /apis/user/verify_status.action  form "agenttype", "authcookie", "ptid",
//            "kd_sc" (checked); "A00000" when the account's phone is verified,
//            "P00223" when not
// Control route for tests (accounts and sessions without a sign-in dialog):
//   PUT|POST /sim/accounts/<uid>   JSON {"name", "nickname", "password", "phoneVerified",
//            "isVerified", "copyright", "dailyLimit", "tokenLifetime"} (each
//            optional) creates or updates the account; answers
//            {"data": {"uid", "authcookie"}} with a new session of it, or
//            "E00409" (HTTP 409) when a sign-in name of it (name, e-mail
//            address, verified phone number) belongs to another account.
// State: DATA/platform/state.json (see platform_state.h).
#include <httplib.h>

#include "../http_util.h"
#include "../service.h"
#include "../signing.h"
#include "platform_state.h"

namespace sim {
namespace {

constexpr char kNotSignedIn[] = "A00001";

class AccountService final : public Service {
 public:
  explicit AccountService(const Context& context)
      : context_(context), state_(PlatformState::Get(context)) {}

  void AddRoutes(Routes& routes) override {
    const Handler info = [this](const httplib::Request& request, httplib::Response& response) {
      const auto params = ParamsOf(request);
      const auto uid = state_.SessionUser(Field(params, "authcookie"));
      const auto user = uid ? state_.FindUser(*uid) : std::nullopt;
      if (!user) {
        AnswerJson(response, Envelope(kNotSignedIn, "not signed in"));
        return;
      }
      Json::Value data(Json::objectValue);
      data["uid"] = user->uid;
      data["nickname"] = user->nickname;
      data["user_name"] = user->name;
      data["verify_info"]["is_verified"] = user->is_verified;
      data["verify_info"]["copyright"] = user->copyright;
      AnswerJson(response, Envelope("A00000", "ok", data));
    };
    routes.Get("/apis/user/info.action", info);
    routes.Post("/apis/user/info.action", info);

    routes.Post("/apis/user/verify_status.action",
                [this](const httplib::Request& request, httplib::Response& response) {
                  const auto params = ParamsOf(request);
                  if (!KdscValid(context_, params)) {
                    AnswerJson(response, Envelope("E00403", "bad kd_sc"));
                    return;
                  }
                  const auto uid = state_.SessionUser(Field(params, "authcookie"));
                  const auto user = uid ? state_.FindUser(*uid) : std::nullopt;
                  if (!user) {
                    AnswerJson(response, Envelope(kNotSignedIn, "not signed in"));
                    return;
                  }
                  AnswerJson(response, user->phone_verified ? Envelope("A00000", "verified")
                                                            : Envelope("P00223", "手机号未验证"));
                });

    const Handler account = [this](const httplib::Request& request, httplib::Response& response) {
      Json::Value body(Json::objectValue);
      if (!request.body.empty() && !ParseJsonObject(request.body, &body)) {
        AnswerJson(response, Envelope("E00400", "the body is not a JSON object"), 400);
        return;
      }
      const std::string uid = request.matches[1];
      PlatformUser user = state_.FindUser(uid).value_or(PlatformUser());
      user.uid = uid;
      if (user.name.empty()) user.name = "user" + uid;
      user.Merge(body);
      if (const auto holder = state_.PutUserUnlessNameTaken(user)) {
        AnswerJson(response, Envelope("E00409", "the sign-in name belongs to account " + *holder),
                   409);
        return;
      }
      Json::Value data(Json::objectValue);
      data["uid"] = uid;
      data["authcookie"] = state_.NewSession(uid);
      AnswerJson(response, Envelope("A00000", "ok", data));
    };
    routes.Put("/sim/accounts/([0-9A-Za-z_-]{1,64})", account);
    routes.Post("/sim/accounts/([0-9A-Za-z_-]{1,64})", account);
  }

 private:
  const Context context_;
  PlatformState& state_;
};

[[maybe_unused]] const bool account_registered = RegisterService(
    "account", [](const Context& context) { return std::make_unique<AccountService>(context); });

}  // namespace
}  // namespace sim
