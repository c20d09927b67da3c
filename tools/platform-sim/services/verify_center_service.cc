// The verify center: the slider verification page the client shows in its
// embedded browser, and the check that page posts a slide to.
//   GET  /static/verifycenter/page/native-slide.html?token=T
//        an HTML page 358 pixels wide (the client's panel) with a 300-pixel
//        track 9 pixels in, a piece to drag and a gap at a new random place
//        (each load is a new puzzle). After a slide it posts
//        to the check route; a good slide calls the page's report function
//        ikavo.closePage({"code": "A00000", "token": T}), a failed one
//        reloads the page. An unknown, used or expired token gets a page
//        without a slider.
//   POST /apis/verifycenter/check   JSON {"token", "x", "duration"} (pixels,
//        milliseconds): "A00000" {"data": {"token"}} when the token is known,
//        at most 5 minutes old and unused, the slide lasted at least 200 ms
//        and ended within 4 pixels of the gap (the token is then used);
//        "V00001" with the reason otherwise.
// Control routes for tests (the account service issues tokens the same way,
// PlatformState::IssueVerifyToken):
//   POST /sim/verifycenter/tokens        JSON {"uid"} (optional); {"data": {"token"}}
//   GET  /sim/verifycenter/tokens/<T>    {"data": {"uid", "used", "target", "failedSlides",
//                                        "lastSlide": "x,duration,reason"}}
// State: the verify tokens of DATA/platform/state.json (platform_state.h).
#include <httplib.h>

#include <regex>
#include <string>

#include "../http_util.h"
#include "../service.h"
#include "platform_state.h"

namespace sim {
namespace {

constexpr char kSlidePage[] = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>verify</title>
<style>
body { margin: 0; background: #ffffff; font: 14px sans-serif; }
#tip { position: absolute; left: 9px; top: 20px; }
#track { position: absolute; left: 9px; top: 60px; width: 340px; height: 40px; background: #d8d8d8; }
#gap { position: absolute; top: 0; width: 40px; height: 40px; background: #f0a020; }
#handle { position: absolute; left: 0; top: 0; width: 40px; height: 40px; background: #1e64c8; }
</style></head>
<body><div id="tip">slide the piece into the gap</div>
<div id="track"><div id="gap" style="left: @TARGET@px"></div><div id="handle"></div></div>
<script>
var ikavo = window.ikavo || {closePage: function(v) {}};
window.ikavo = ikavo;
(function() {
  var token = '@TOKEN@';
  var handle = document.getElementById('handle');
  var dragging = false, start = 0, offset = 0, x = 0;
  handle.addEventListener('mousedown', function(e) {
    dragging = true; start = Date.now(); offset = e.clientX - x; e.preventDefault();
  });
  document.addEventListener('mousemove', function(e) {
    if (!dragging) return;
    x = Math.max(0, Math.min(300, e.clientX - offset));
    handle.style.left = x + 'px';
  });
  document.addEventListener('mouseup', function() {
    if (!dragging) return;
    dragging = false;
    var xhr = new XMLHttpRequest();
    xhr.open('POST', '/apis/verifycenter/check');
    xhr.setRequestHeader('Content-Type', 'application/json');
    xhr.onload = function() {
      var answer = {};
      try { answer = JSON.parse(xhr.responseText); } catch (err) {}
      if (answer.code === 'A00000') ikavo.closePage({code: answer.code, token: answer.data.token});
      else location.reload();
    };
    xhr.send(JSON.stringify({token: token, x: Math.round(x), duration: Date.now() - start}));
  });
})();
</script></body></html>
)HTML";

constexpr char kNoPuzzlePage[] =
    "<!DOCTYPE html><html><body><p>verification expired</p></body></html>";

bool IsTokenText(const std::string& token) {
  static const std::regex pattern("[0-9a-f]{32}");
  return std::regex_match(token, pattern);
}

std::string Replace(std::string text, const std::string& key, const std::string& value) {
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
    text.replace(at, key.size(), value);
  return text;
}

class VerifyCenterService final : public Service {
 public:
  explicit VerifyCenterService(const Context& context) : state_(PlatformState::Get(context)) {}

  void AddRoutes(Routes& routes) override {
    routes.Get("/static/verifycenter/page/native-slide.html",
               [this](const httplib::Request& request, httplib::Response& response) {
                 const std::string token = request.get_param_value("token");
                 const auto target =
                     IsTokenText(token) ? state_.NewVerifyPuzzle(token) : std::nullopt;
                 if (!target) {
                   response.set_content(kNoPuzzlePage, "text/html; charset=utf-8");
                   return;
                 }
                 std::string page = Replace(kSlidePage, "@TOKEN@", token);
                 page = Replace(page, "@TARGET@", std::to_string(*target));
                 response.set_header("Cache-Control", "no-store");
                 response.set_content(page, "text/html; charset=utf-8");
               });

    routes.Post("/apis/verifycenter/check", [this](const httplib::Request& request,
                                                   httplib::Response& response) {
      Json::Value body(Json::objectValue);
      if (!ParseJsonObject(request.body, &body) || !body["token"].isString() ||
          !body["x"].isInt() || !body["duration"].isIntegral()) {
        AnswerJson(response, Envelope("E00400", "bad check"), 400);
        return;
      }
      const std::string token = body["token"].asString();
      const std::string reason =
          IsTokenText(token)
              ? state_.CheckVerifySlide(token, body["x"].asInt(), body["duration"].asInt64())
              : "unknown";
      if (!reason.empty()) {
        AnswerJson(response, Envelope("V00001", reason));
        return;
      }
      Json::Value data(Json::objectValue);
      data["token"] = token;
      AnswerJson(response, Envelope("A00000", "ok", data));
    });

    routes.Post("/sim/verifycenter/tokens",
                [this](const httplib::Request& request, httplib::Response& response) {
                  Json::Value body(Json::objectValue);
                  if (!request.body.empty() && !ParseJsonObject(request.body, &body)) {
                    AnswerJson(response, Envelope("E00400", "the body is not a JSON object"), 400);
                    return;
                  }
                  Json::Value data(Json::objectValue);
                  data["token"] = state_.IssueVerifyToken(body["uid"].asString());
                  AnswerJson(response, Envelope("A00000", "ok", data));
                });

    routes.Get("/sim/verifycenter/tokens/([0-9a-f]{32})",
               [this](const httplib::Request& request, httplib::Response& response) {
                 const auto token = state_.FindVerifyToken(request.matches[1]);
                 if (!token) {
                   AnswerJson(response, Envelope("E00404", "no such token"), 404);
                   return;
                 }
                 Json::Value data(Json::objectValue);
                 data["uid"] = token->uid;
                 data["used"] = token->used;
                 data["target"] = token->target;
                 data["failedSlides"] = token->failed_slides;
                 data["lastSlide"] = token->last_slide;
                 AnswerJson(response, Envelope("A00000", "ok", data));
               });
  }

 private:
  PlatformState& state_;
};

[[maybe_unused]] const bool verify_center_registered = RegisterService(
    "verifycenter",
    [](const Context& context) { return std::make_unique<VerifyCenterService>(context); });

}  // namespace
}  // namespace sim
