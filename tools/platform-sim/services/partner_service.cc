// The open interface's partner authorisation: a partner application signs in
// with its key and secret and gets an access token of its owner.
//   GET|POST /api/Movix/authorize   "client_id" (the application key),
//            "client_secret", "src" "pca"; {"data": {"userId" (the owner),
//            "appName", "access_token", "expires_in"}}; "A21324" for an unknown
//            key, a wrong secret or another "src"
// Control route for tests:
//   PUT|POST /sim/partners/<client_id>   JSON {"secret", "appName", "uid",
//            "tokenLifetime"}; the owner must be an account
// State: the partners in DATA/platform/state.json (see platform_state.h).
#include <httplib.h>

#include "../http_util.h"
#include "../service.h"
#include "platform_state.h"

namespace sim {
namespace {

class PartnerService final : public Service {
 public:
  explicit PartnerService(const Context& context) : state_(PlatformState::Get(context)) {}

  void AddRoutes(Routes& routes) override {
    const Handler authorize = [this](const httplib::Request& request, httplib::Response& response) {
      AnswerJson(response, Authorize(ParamsOf(request)));
    };
    routes.Get("/api/Movix/authorize", authorize);
    routes.Post("/api/Movix/authorize", authorize);

    const Handler partner = [this](const httplib::Request& request, httplib::Response& response) {
      Json::Value body;
      if (!ParseJsonObject(request.body, &body) || !body["secret"].isString() ||
          !body["uid"].isString() || !state_.FindUser(body["uid"].asString())) {
        AnswerJson(response, Envelope("E00400", "need {secret, uid of an account}"), 400);
        return;
      }
      PlatformPartner entry;
      entry.secret = body["secret"].asString();
      entry.app_name = body["appName"].asString();
      entry.uid = body["uid"].asString();
      if (body["tokenLifetime"].isInt64()) entry.token_lifetime = body["tokenLifetime"].asInt64();
      state_.PutPartner(request.matches[1], entry);
      AnswerJson(response, Envelope("A00000", "ok"));
    };
    routes.Put("/sim/partners/([0-9A-Za-z_-]{1,64})", partner);
    routes.Post("/sim/partners/([0-9A-Za-z_-]{1,64})", partner);
  }

 private:
  Json::Value Authorize(const std::map<std::string, std::string>& params) {
    const auto partner = state_.FindPartner(Field(params, "client_id"));
    if (Field(params, "src") != "pca" || !partner ||
        !SecretEquals(Field(params, "client_secret"), partner->secret))
      return Envelope("A21324", "appkey or appsecret error");
    Json::Value data(Json::objectValue);
    data["userId"] = partner->uid;
    data["appName"] = partner->app_name;
    data["access_token"] = state_.IssueToken(partner->uid, partner->token_lifetime);
    data["expires_in"] = static_cast<Json::Int64>(partner->token_lifetime);
    return Envelope("A00000", "ok", data);
  }

  PlatformState& state_;
};

[[maybe_unused]] const bool partner_registered = RegisterService(
    "partner", [](const Context& context) { return std::make_unique<PartnerService>(context); });

}  // namespace
}  // namespace sim
