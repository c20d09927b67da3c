// The account service's token login, which opens a platform page signed in,
// and the open platform's site root that shows who is signed in.
//   GET /apis/reglogin/generate_tauthcookie.action   "agenttype", "authcookie"
//       (a live session), "ptid", "dfp", "cb_url" (http or https on a loopback
//       host, where the simulator's sites live); redirects (302) to cb_url and
//       sets the cookie "P00001" to a new session of the same account. A dead
//       session or another address: 403.
//   GET /   the site root: "已登录：<nickname>" when "P00001" is a live
//       session, else "未登录" (HTML)
// The main site's pages that the client links to (HTML; "未登录" without a
// live "P00001"):
//   GET /user/register/protocol.html   the upload agreement (no sign-in needed)
//   GET /iframe/bindphone   the phone-binding form of the signed-in account
//   POST /iframe/bindphone  form "phone" (11 digits beginning with 1): the
//       account's phone counts as verified; "手机号已绑定"; another number: 400
//   GET /u/video   the signed-in account's published videos by name
#include <httplib.h>

#include <regex>

#include "../http_util.h"
#include "../service.h"
#include "platform_state.h"

namespace sim {
namespace {

constexpr char kSiteCookie[] = "P00001";

bool OnLoopbackSite(const std::string& url) {
  static const std::regex site(
      R"(^https?://(127\.0\.0\.1|localhost|\[::1\])(:[0-9]{1,5})?(/.*)?$)");
  return std::regex_match(url, site);
}

// The value of one cookie of the request's "Cookie" header.
std::string CookieOf(const httplib::Request& request, const std::string& name) {
  const std::string header = request.get_header_value("Cookie");
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string pair = header.substr(at, end - at);
    pair.erase(0, pair.find_first_not_of(' '));
    if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
    at = end + 1;
  }
  return {};
}

std::string EscapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

void AnswerHtml(httplib::Response& response, const std::string& body, int status = 200) {
  response.status = status;
  response.set_content(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + body + "</body></html>",
      "text/html; charset=utf-8");
}

class TokenLoginService final : public Service {
 public:
  explicit TokenLoginService(const Context& context) : state_(PlatformState::Get(context)) {}

  void AddRoutes(Routes& routes) override {
    AddSitePages(routes);
    routes.Get("/apis/reglogin/generate_tauthcookie.action", [this](const httplib::Request& request,
                                                                    httplib::Response& response) {
      const auto params = ParamsOf(request);
      const std::string target = Field(params, "cb_url");
      const auto uid = state_.SessionUser(Field(params, "authcookie"));
      if (Field(params, "agenttype") != "82" || !uid || !OnLoopbackSite(target)) {
        AnswerHtml(response, "登录已失效", 403);
        return;
      }
      response.set_header("Set-Cookie", std::string(kSiteCookie) + "=" + state_.NewSession(*uid) +
                                            "; Path=/; HttpOnly");
      response.set_redirect(target, 302);
    });
    routes.Get("/", [this](const httplib::Request& request, httplib::Response& response) {
      const auto user = SiteUser(request);
      AnswerHtml(response, user ? "已登录：" + EscapeHtml(user->nickname) : "未登录");
    });
  }

 private:
  static std::string ShownName(const PlatformUser& user) {
    return EscapeHtml(user.nickname.empty() ? user.name : user.nickname);
  }

  std::optional<PlatformUser> SiteUser(const httplib::Request& request) const {
    const auto uid = state_.SessionUser(CookieOf(request, kSiteCookie));
    return uid ? state_.FindUser(*uid) : std::nullopt;
  }

  void AddSitePages(Routes& routes) {
    routes.Get("/user/register/protocol.html",
               [](const httplib::Request&, httplib::Response& response) {
                 AnswerHtml(response,
                            "<h1>用户上传协议</h1><p>上传的内容须为您本人拥有或已获授权的作品。</p>"
                            "<p>平台有权对违反法律法规的内容进行处理。</p>");
               });
    routes.Get(
        "/iframe/bindphone", [this](const httplib::Request& request, httplib::Response& response) {
          const auto user = SiteUser(request);
          if (!user) {
            AnswerHtml(response, "未登录", 403);
            return;
          }
          AnswerHtml(response, "<h1>绑定手机号</h1><p>" + ShownName(*user) +
                                   (user->phone_verified ? "：手机号已绑定" : "：手机号未绑定") +
                                   "</p><form method=\"post\"><input name=\"phone\">"
                                   "<button>绑定</button></form>");
        });
    routes.Post("/iframe/bindphone",
                [this](const httplib::Request& request, httplib::Response& response) {
                  auto user = SiteUser(request);
                  if (!user) {
                    AnswerHtml(response, "未登录", 403);
                    return;
                  }
                  static const std::regex phone("^1[0-9]{10}$");
                  if (!std::regex_match(Field(FormOf(request), "phone"), phone)) {
                    AnswerHtml(response, "手机号格式不正确", 400);
                    return;
                  }
                  user->phone_verified = true;
                  state_.PutUser(*user);
                  AnswerHtml(response, "手机号已绑定");
                });
    routes.Get("/u/video", [this](const httplib::Request& request, httplib::Response& response) {
      const auto user = SiteUser(request);
      if (!user) {
        AnswerHtml(response, "未登录", 403);
        return;
      }
      std::string list;
      for (const PlatformVideo& video : state_.VideosOf(user->uid))
        list += "<li>" + EscapeHtml(video.fields["fileName"].asString()) + "</li>";
      AnswerHtml(response, "<h1>" + ShownName(*user) + "的视频</h1><ul>" + list + "</ul>");
    });
  }

  PlatformState& state_;
};

[[maybe_unused]] const bool token_login_registered = RegisterService(
    "token-login",
    [](const Context& context) { return std::make_unique<TokenLoginService>(context); });

}  // namespace
}  // namespace sim
