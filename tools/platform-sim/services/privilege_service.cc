// The privilege service: the signed-in user's upload privileges.
//   GET /apis/ugc_grade/privilege/getPrivilege.action
//       "t" (milliseconds), "md5" = MD5 of the signing constant ("sign"/
//       "privilegeKey" of the client's settings) + "t" + "uid", "authcookie"
//       (a session of "uid"), "uid", "upload" = "y";
//       {"data": {"user_privilege": {"totalUpload": today's uploads,
//                 "daily_upload_video_num_limit": the limit, 0 = none}}}
// A wrong signature answers "A00401", a cookie of another user "A00001".
#include <httplib.h>

#include "../http_util.h"
#include "../service.h"
#include "platform_state.h"

namespace sim {
namespace {

class PrivilegeService final : public Service {
 public:
  explicit PrivilegeService(const Context& context)
      : key_(context.Setting("sign", "privilegeKey")), state_(PlatformState::Get(context)) {}

  void AddRoutes(Routes& routes) override {
    routes.Get("/apis/ugc_grade/privilege/getPrivilege.action",
               [this](const httplib::Request& request, httplib::Response& response) {
                 const auto params = ParamsOf(request);
                 const std::string uid = Field(params, "uid");
                 const std::string expected = Md5Hex(key_ + Field(params, "t") + uid);
                 if (key_.empty() || !SecretEquals(Field(params, "md5"), expected)) {
                   AnswerJson(response, Envelope("A00401", "bad signature"));
                   return;
                 }
                 const auto owner = state_.SessionUser(Field(params, "authcookie"));
                 const auto user = owner && *owner == uid ? state_.FindUser(uid) : std::nullopt;
                 if (!user) {
                   AnswerJson(response, Envelope("A00001", "not signed in"));
                   return;
                 }
                 Json::Value data(Json::objectValue);
                 data["user_privilege"]["totalUpload"] = state_.UploadsToday(uid);
                 data["user_privilege"]["daily_upload_video_num_limit"] = user->daily_limit;
                 data["user_privilege"]["upload"] = Field(params, "upload") == "y";
                 AnswerJson(response, Envelope("A00000", "ok", data));
               });
  }

 private:
  const std::string key_;
  PlatformState& state_;
};

[[maybe_unused]] const bool privilege_registered = RegisterService(
    "privilege",
    [](const Context& context) { return std::make_unique<PrivilegeService>(context); });

}  // namespace
}  // namespace sim
