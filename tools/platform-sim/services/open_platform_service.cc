// The open interface: authorisation, registration and change of videos, the
// user's video list, deletion, complaints and the category tree. Every answer
// is the {"code", "msg", "data"} envelope; parameters are read from the query
// and the form alike.
//   POST /api/person/authorize    "client_id", "client_secret" (the client's
//        settings "openPlatform"/"clientId" and "clientSecret"), "uid",
//        "authtoken" (a session of "uid"), "src"; {"data": {"access_token",
//        "expires_in"}}
//   POST /api/file/info           registration of a file the upload service
//        closed whole: "access_token", "uid", "file_id", "file_name", "tags",
//        "description", "file_type", "behaviour_type", "private_policy",
//        "video_pwd", optionally "img_url" and "extend"; registering the same
//        file again updates it (a retry whose answer was lost); a new video's
//        "duration" is the assembled file's, read with ffprobe (0 when it
//        cannot be read)
//   GET  /api/ugc/info            change of a published video (same fields in
//        the query; absent ones are kept)
//   GET  /api/ugc/videoListForUgc "uid", "access_token", "page_size", "page",
//        optionally "status"; {"code", "msg", "count", "data": [items]}
//   GET  /api/file/delete         "access_token", "file_ids" (comma-separated)
//   GET  /api/complain/webcomit   "uid", "fileId", "dornId" (the video's
//        tvid), "complainDesc" (1 to 200 characters), "src"; only for a
//        rejected video (fileStatus 3) without a complaint
//   GET  /api/ugc/tags            the category tree
// Control route for tests:
//   PUT|POST /sim/videos/<fileId>     JSON {"uid": owner, ...list item fields};
//        creates the video or replaces the given fields; with "owner" the
//        video is that user's and "uid" only the item's field
// Codes: "A00100" bad or expired token, "A00101" the token is another user's,
// "A00102" no such video, "A00103" the file is not a closed upload, "A00104" a
// password-protected video without password, "A00105" complaint refused,
// "A00301" authorisation refused, "A00400" a parameter is missing or bad.
#include <fcntl.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "../http_util.h"
#include "../service.h"
#include "platform_state.h"

namespace sim {
namespace {

constexpr int kPolicyPassword = 3;
constexpr int kStatusPublished = 2;
constexpr int kStatusRejected = 3;
constexpr std::size_t kMaxComplaintLength = 200;

struct Category {
  int id;
  const char* name;
  int parent;
  int level;
};

// The category tree, flattened: every entry names its parent.
constexpr Category kCategories[] = {
    {1, "生活", 0, 1},          {101, "日常", 1, 2},     {102, "美食", 1, 2},
    {2, "搞笑", 0, 1},          {201, "段子", 2, 2},     {3, "游戏", 0, 1},
    {301, "单机游戏", 3, 2},    {302, "网络游戏", 3, 2}, {4, "动漫", 0, 1},
    {401, "动画", 4, 2},        {4011, "热血", 401, 3},  {4012, "恋爱", 401, 3},
    {4013, "校园", 401, 3},     {402, "漫画", 4, 2},     {4021, "少年漫画", 402, 3},
    {4022, "少女漫画", 402, 3}, {403, "二次元", 4, 2},   {4031, "同人", 403, 3},
    {4032, "手办", 403, 3},     {5, "音乐", 0, 1},       {501, "原创音乐", 5, 2},
    {502, "翻唱", 5, 2},        {6, "科技", 0, 1},       {601, "数码", 6, 2},
};

Json::Value CategoryTree(int parent) {
  Json::Value list(Json::arrayValue);
  for (const Category& category : kCategories) {
    if (category.parent != parent) continue;
    Json::Value item(Json::objectValue);
    item["id"] = category.id;
    item["tagName"] = category.name;
    item["parentId"] = category.parent;
    item["tagLevel"] = category.level;
    item["subTags"] = CategoryTree(category.id);
    list.append(item);
  }
  return list;
}

bool ReadInt(const std::string& text, int* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long number = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || number < -1000000 || number > 1000000) return false;
  *value = static_cast<int>(number);
  return true;
}

// Characters of a UTF-8 text.
std::size_t Utf8Length(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Whole seconds of a media file as ffprobe reads its container, or 0.
int ProbeDurationSeconds(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return 0;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string path = file.string();
  const char* argv[] = {"ffprobe",
                        "-v",
                        "error",
                        "-show_entries",
                        "format=duration",
                        "-of",
                        "default=noprint_wrappers=1:nokey=1",
                        path.c_str(),
                        nullptr};
  pid_t pid = 0;
  const int spawned =
      posix_spawnp(&pid, "ffprobe", &actions, nullptr, const_cast<char* const*>(argv), ::environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[256];
  ssize_t n = 0;
  while (spawned == 0 && (n = read(out[0], buffer, sizeof(buffer))) > 0 && text.size() < 4096)
    text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return 0;
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(seconds) || seconds < 0 || seconds > 1e7) return 0;
  return static_cast<int>(std::lround(seconds));
}

class OpenPlatformService final : public Service {
 public:
  explicit OpenPlatformService(const Context& context)
      : client_id_(context.Setting("openPlatform", "clientId")),
        client_secret_(context.Setting("openPlatform", "clientSecret")),
        uploads_(context.StateDir("upload")),
        state_(PlatformState::Get(context)) {}

  void AddRoutes(Routes& routes) override {
    routes.Post("/api/person/authorize",
                [this](const httplib::Request& request, httplib::Response& response) {
                  Authorize(ParamsOf(request), response);
                });
    const Handler registration = [this](const httplib::Request& request,
                                        httplib::Response& response) {
      Register(request, ParamsOf(request), response);
    };
    routes.Post("/api/file/info", registration);
    const Handler change = [this](const httplib::Request& request, httplib::Response& response) {
      Change(ParamsOf(request), response);
    };
    routes.Get("/api/ugc/info", change);
    routes.Post("/api/ugc/info", change);
    const Handler list = [this](const httplib::Request& request, httplib::Response& response) {
      List(ParamsOf(request), response);
    };
    routes.Get("/api/ugc/videoListForUgc", list);
    routes.Post("/api/ugc/videoListForUgc", list);
    const Handler remove = [this](const httplib::Request& request, httplib::Response& response) {
      Delete(ParamsOf(request), response);
    };
    routes.Get("/api/file/delete", remove);
    routes.Post("/api/file/delete", remove);
    const Handler complain = [this](const httplib::Request& request, httplib::Response& response) {
      Complain(ParamsOf(request), response);
    };
    routes.Get("/api/complain/webcomit", complain);
    routes.Post("/api/complain/webcomit", complain);
    routes.Get("/api/ugc/tags", [](const httplib::Request&, httplib::Response& response) {
      AnswerJson(response, Envelope("A00000", "", CategoryTree(0)));
    });
    const Handler video = [this](const httplib::Request& request, httplib::Response& response) {
      PutVideo(request.matches[1], request.body, response);
    };
    routes.Put("/sim/videos/([0-9A-Za-z_-]{1,64})", video);
    routes.Post("/sim/videos/([0-9A-Za-z_-]{1,64})", video);
  }

 private:
  using Params = std::map<std::string, std::string>;

  void Authorize(const Params& params, httplib::Response& response) {
    const std::string uid = Field(params, "uid");
    const auto owner = state_.SessionUser(Field(params, "authtoken"));
    const auto user = owner && *owner == uid ? state_.FindUser(uid) : std::nullopt;
    if (!SecretEquals(Field(params, "client_id"), client_id_) ||
        !SecretEquals(Field(params, "client_secret"), client_secret_) || !user) {
      AnswerJson(response, Envelope("A00301", "授权失败"));
      return;
    }
    Json::Value data(Json::objectValue);
    data["access_token"] = state_.IssueToken(uid, user->token_lifetime);
    data["expires_in"] = static_cast<Json::Int64>(user->token_lifetime);
    data["uid"] = uid;
    AnswerJson(response, Envelope("A00000", "ok", data));
  }

  // The user of the request's token; answers the refusal itself when there is none.
  std::optional<std::string> TokenOwner(const Params& params, bool uid_given,
                                        httplib::Response& response) {
    const auto owner = state_.TokenUser(Field(params, "access_token"));
    if (!owner) {
      AnswerJson(response, Envelope("A00100", "access token invalid or expired"));
      return std::nullopt;
    }
    if (uid_given && Field(params, "uid") != *owner) {
      AnswerJson(response, Envelope("A00101", "the token belongs to another user"));
      return std::nullopt;
    }
    return owner;
  }

  // Applies the editable fields present in `params`; false (answered) when one is bad.
  static bool ApplyFields(const Params& params, Json::Value& fields, httplib::Response& response) {
    const auto text = [&](const char* key, const char* field) {
      if (params.count(key)) fields[field] = Field(params, key);
    };
    text("file_name", "fileName");
    text("tags", "tags");
    text("description", "description");
    int number = 0;
    if (params.count("file_type")) {
      if (!ReadInt(Field(params, "file_type"), &number)) return BadParameter("file_type", response);
      fields["fileType"] = std::to_string(number);
    }
    if (params.count("behaviour_type")) {
      if (!ReadInt(Field(params, "behaviour_type"), &number))
        return BadParameter("behaviour_type", response);
      fields["behaviourType"] = number;
    }
    if (params.count("private_policy")) {
      if (!ReadInt(Field(params, "private_policy"), &number))
        return BadParameter("private_policy", response);
      if (number == kPolicyPassword && Field(params, "video_pwd").empty()) {
        AnswerJson(response, Envelope("A00104", "a protected video needs a password"));
        return false;
      }
      fields["privatePolicy"] = number;
      fields["videoPwd"] = number == kPolicyPassword ? Field(params, "video_pwd") : "";
    }
    return true;
  }

  static bool BadParameter(const char* name, httplib::Response& response) {
    AnswerJson(response, Envelope("A00400", std::string("bad parameter: ") + name));
    return false;
  }

  void Register(const httplib::Request& request, const Params& params,
                httplib::Response& response) {
    const auto uid = TokenOwner(params, true, response);
    if (!uid) return;
    const std::string file_id = Field(params, "file_id");
    const auto uploader = state_.FinishedUploadOwner(file_id);
    if (!uploader || *uploader != *uid) {
      AnswerJson(response, Envelope("A00103", "no closed upload with this file id"));
      return;
    }
    if (Field(params, "file_name").empty()) {
      BadParameter("file_name", response);
      return;
    }
    PlatformVideo video = state_.FindVideo(file_id).value_or(PlatformVideo());
    const bool is_new = video.file_id.empty();
    if (is_new) {
      video.file_id = file_id;
      video.uid = *uid;
      video.created_ms = NextCreatedMs();
      video.fields["fileId"] = file_id;
      video.fields["uid"] = *uid;
      video.fields["fileStatus"] = kStatusPublished;
      video.fields["duration"] = ProbeDurationSeconds(uploads_ / file_id / "file");
      video.fields["vvNum"] = static_cast<Json::Int64>(0);
      video.fields["tvid"] = RandomHex(6);
      video.fields["checkReason"] = "";
      video.fields["pageUrl"] = SiteOf(request) + "/v/" + file_id + ".html";
      video.fields["createTime"] = static_cast<Json::Int64>(NowSeconds());
    }
    Json::Value fields = video.fields;
    if (!ApplyFields(params, fields, response)) return;
    fields["img"] = Field(params, "img_url");
    Json::Value extend;
    if (!Field(params, "extend").empty() && ParseJsonObject(Field(params, "extend"), &extend))
      fields["coverImageSize"] = extend["coverImageSize"];
    else
      fields.removeMember("coverImageSize");
    video.fields = fields;
    state_.PutVideo(video);
    Json::Value data(Json::objectValue);
    data["file_id"] = file_id;
    AnswerJson(response, Envelope("A00000", is_new ? "open_platform_registered" : "updated", data));
  }

  void Change(const Params& params, httplib::Response& response) {
    const auto uid = TokenOwner(params, true, response);
    if (!uid) return;
    auto video = state_.FindVideo(Field(params, "file_id"));
    if (!video || video->uid != *uid) {
      AnswerJson(response, Envelope("A00102", "no such video"));
      return;
    }
    Json::Value fields = video->fields;
    if (!ApplyFields(params, fields, response)) return;
    video->fields = fields;
    state_.PutVideo(*video);
    AnswerJson(response, Envelope("A00000", "changed"));
  }

  void List(const Params& params, httplib::Response& response) {
    const auto uid = TokenOwner(params, true, response);
    if (!uid) return;
    int page_size = 0;
    int page = 0;
    if (!ReadInt(Field(params, "page_size"), &page_size) || page_size < 1 || page_size > 100 ||
        !ReadInt(Field(params, "page"), &page) || page < 1) {
      BadParameter("page_size or page", response);
      return;
    }
    int status = 0;
    const bool filtered = params.count("status") != 0;
    if (filtered && !ReadInt(Field(params, "status"), &status)) {
      BadParameter("status", response);
      return;
    }
    Json::Value items(Json::arrayValue);
    int count = 0;
    for (const PlatformVideo& video : state_.VideosOf(*uid)) {
      if (filtered && video.fields["fileStatus"].asInt() != status) continue;
      const int index = count++;
      if (index >= (page - 1) * page_size && index < page * page_size) {
        Json::Value item = video.fields;
        item.removeMember("videoPwd");
        item.removeMember("coverImageSize");
        items.append(item);
      }
    }
    Json::Value answer = Envelope("A00000", "", items);
    answer["count"] = count;
    AnswerJson(response, answer);
  }

  void Delete(const Params& params, httplib::Response& response) {
    const auto uid = TokenOwner(params, false, response);
    if (!uid) return;
    const std::string ids = Field(params, "file_ids");
    int deleted = 0;
    std::size_t start = 0;
    while (start <= ids.size()) {
      const std::size_t end = std::min(ids.find(',', start), ids.size());
      const std::string id = ids.substr(start, end - start);
      if (!id.empty() && state_.DeleteVideo(*uid, id)) ++deleted;
      start = end + 1;
    }
    Json::Value data(Json::objectValue);
    data["deleted"] = deleted;
    AnswerJson(response, Envelope("A00000", "ok", data));
  }

  void Complain(const Params& params, httplib::Response& response) {
    auto video = state_.FindVideo(Field(params, "fileId"));
    if (!video || video->uid != Field(params, "uid")) {
      AnswerJson(response, Envelope("A00102", "no such video"));
      return;
    }
    const std::string reason = Field(params, "complainDesc");
    const Json::Value& fields = video->fields;
    if (fields["fileStatus"].asInt() != kStatusRejected || fields.isMember("complainStatus") ||
        Field(params, "dornId") != fields["tvid"].asString() || reason.empty() ||
        Utf8Length(reason) > kMaxComplaintLength) {
      AnswerJson(response, Envelope("A00105", "申诉不符合条件"));
      return;
    }
    video->fields["complainStatus"] = 0;
    video->fields["complainDesc"] = reason;
    state_.PutVideo(*video);
    AnswerJson(response, Envelope("A00000", "申诉已受理"));
  }

  void PutVideo(const std::string& file_id, const std::string& body, httplib::Response& response) {
    Json::Value json;
    if (!ParseJsonObject(body, &json)) {
      AnswerJson(response, Envelope("E00400", "the body is not a JSON object"), 400);
      return;
    }
    PlatformVideo video = state_.FindVideo(file_id).value_or(PlatformVideo());
    if (video.file_id.empty()) {
      video.file_id = file_id;
      video.created_ms = NextCreatedMs();
      video.fields["fileId"] = file_id;
      video.fields["fileStatus"] = kStatusPublished;
      video.fields["tvid"] = RandomHex(6);
    }
    for (const std::string& key : json.getMemberNames())
      if (key != "owner") video.fields[key] = json[key];
    // "owner" lists the video for one user while its item names another.
    if (json["owner"].isString()) {
      video.uid = json["owner"].asString();
      if (!json["uid"].isString()) video.fields["uid"] = video.uid;
    } else {
      if (json["uid"].isString()) video.uid = json["uid"].asString();
      video.fields["uid"] = video.uid;
    }
    state_.PutVideo(video);
    AnswerJson(response, Envelope("A00000", "stored", video.fields));
  }

  // Milliseconds since 1970, later than any given before (the list order).
  int64_t NextCreatedMs() {
    const int64_t now = NowSeconds() * 1000;
    int64_t last = last_created_ms_.load();
    while (!last_created_ms_.compare_exchange_weak(last, std::max(now, last + 1))) {
    }
    return std::max(now, last + 1);
  }

  const std::string client_id_;
  const std::string client_secret_;
  const std::filesystem::path uploads_;  // the upload service's folders
  PlatformState& state_;
  std::atomic<int64_t> last_created_ms_{0};
};

[[maybe_unused]] const bool open_platform_registered = RegisterService(
    "open-platform",
    [](const Context& context) { return std::make_unique<OpenPlatformService>(context); });

}  // namespace
}  // namespace sim
