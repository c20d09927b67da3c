// The updater's download site: update descriptions with staged-release rules,
// setup programs and IP location. State in DATA/update/.
//   GET  /update/<product>/update.ini   the stored description (404 when none)
//   PUT  /update/<product>/update.ini   stores the body as the description
//   POST /update/<product>/release      builds and stores a description from JSON:
//        {"version": "7.6.0.0", "setup": "NAME", "cmd": "/S", "md5": "..", "type": 1,
//         "strategy": {"percent": "30,5", ...},
//         "fallbacks": {"percent_b": {"version": .., "setup": .., ...}, ...}}
//        "setup" names a stored setup: its address on this site and its MD5 are
//        filled in ("md5" overrides the MD5, "url" the address); "type" is 1
//        when a setup is named, else 0. Answers {"data": {"description": TEXT}}.
//   PUT  /update/setup/<name>           stores a setup program; {"data": {"md5", "size", "url"}}
//   GET  /update/setup/<name>           the setup program (404 when none)
//   PUT  /update/iplocation             {"isp_id": N, "city_id": M} for /cityjson
//   GET  /cityjson                      var returnCitySN = {"code", "data": {ip, isp_id, city_id}};
#include <httplib.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "../gateway.h"
#include "../http_util.h"
#include "../service.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

// Each route pattern puts this capture group where the product or setup name goes, so
// request.matches[1] is that name. It admits 1 to 64 characters and no '/', but it does admit "."
// and "..".
constexpr char kNamePattern[] = "([A-Za-z0-9_.-]{1,64})";
constexpr int kDefaultIspId = 1;
constexpr int kDefaultCityId = 1101;

// Names from kNamePattern have no '/', so "." and ".." are the only ones that could point at a
// directory instead of a file. They are refused here, and every caller turns that into a 404 or
// 500 answer.
bool IsSafeName(const std::string& name) { return name != "." && name != ".."; }

// Reads the whole file as bytes. It returns false only when the file cannot be opened, so an empty
// file counts as found, with empty content.
bool ReadFile(const fs::path& path, std::string* content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *content = text.str();
  return true;
}

// Writes to "<path>.tmp" first and then renames it over the path, so a reader sees either the old
// content or the new content in full. Every caller holds mutex_, which keeps two writers from
// sharing the one .tmp file.
bool WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    // A failed write returns before the rename, so the stored file keeps its earlier content.
    if (!out) return false;
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  return !error;
}

// A JSON array or scalar parses but is still refused. Every body here must be an object.
bool ParseJson(const std::string& text, Json::Value* value) {
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  return Json::parseFromStream(builder, in, value, &errors) && value->isObject();
}

// "http://HOST:PORT" as the client reached this site.
std::string SiteOf(const httplib::Request& request) {
  std::string scheme = request.get_header_value(kSchemeHeader);
  if (scheme.empty()) scheme = "http";
  return scheme + "://" + request.get_header_value("Host");
}

void AnswerText(httplib::Response& response, int status, const std::string& text,
                const char* type = "text/plain") {
  response.status = status;
  response.set_content(text, type);
}

// One mutex_ serializes every read and write of files under dir_. Descriptions, setups and the IP
// location therefore never interleave.
class UpdateService final : public Service {
 public:
  explicit UpdateService(const Context& context) : dir_(context.StateDir("update")) {}

  void AddRoutes(Routes& routes) override {
    const std::string name = kNamePattern;
    routes.Get("/update/" + name + "/update\\.ini",
               [this](const httplib::Request& request, httplib::Response& response) {
                 ServeFile(DescriptionPath(request.matches[1]), "text/plain", response);
               });
    routes.Put("/update/" + name + "/update\\.ini",
               [this](const httplib::Request& request, httplib::Response& response) {
                 Store(DescriptionPath(request.matches[1]), request.body, response);
               });
    routes.Post("/update/" + name + "/release",
                [this](const httplib::Request& request, httplib::Response& response) {
                  Release(request, response);
                });
    routes.Put("/update/setup/" + name,
               [this](const httplib::Request& request, httplib::Response& response) {
                 StoreSetup(request, response);
               });
    routes.Get("/update/setup/" + name,
               [this](const httplib::Request& request, httplib::Response& response) {
                 ServeFile(SetupPath(request.matches[1]), "application/octet-stream", response);
               });
    routes.Put(
        "/update/iplocation", [this](const httplib::Request& request, httplib::Response& response) {
          Json::Value location;
          // Both numbers must be JSON integers before anything is stored. The whole object is
          // stored compacted, including any extra members.
          if (!ParseJson(request.body, &location) || !location["isp_id"].isInt() ||
              !location["city_id"].isInt()) {
            AnswerJson(response, Envelope("E00001", "isp_id and city_id must be integers"), 400);
            return;
          }
          Store(dir_ / "iplocation.json", CompactJson(location), response);
        });
    // Defaults are ISP 1 and city 1101. They are replaced only when iplocation.json exists and
    // parses as an object. The envelope is wrapped as a JavaScript assignment, not plain JSON.
    routes.Get("/cityjson", [this](const httplib::Request& request, httplib::Response& response) {
      Json::Value data(Json::objectValue);
      data["ip"] = request.remote_addr;
      data["isp_id"] = kDefaultIspId;
      data["city_id"] = kDefaultCityId;
      std::string stored;
      Json::Value location;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (ReadFile(dir_ / "iplocation.json", &stored) && ParseJson(stored, &location)) {
          data["isp_id"] = location["isp_id"];
          data["city_id"] = location["city_id"];
        }
      }
      AnswerText(response, 200,
                 "var returnCitySN = " + CompactJson(Envelope("A00000", "ok", data)) + ";",
                 "application/javascript");
    });
  }

 private:
  fs::path DescriptionPath(const std::string& product) const {
    // Product "app" is stored at dir_/descriptions/app.ini.
    return dir_ / "descriptions" / (product + ".ini");
  }
  fs::path SetupPath(const std::string& name) const { return dir_ / "setups" / name; }

  void ServeFile(const fs::path& path, const char* type, httplib::Response& response) {
    std::string content;
    bool found;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Only the last path component is checked. A refused name and a missing file both give the
      // same 404.
      found = IsSafeName(path.filename().string()) && ReadFile(path, &content);
    }
    if (!found) {
      AnswerText(response, 404, "not found\n");
      return;
    }
    AnswerText(response, 200, content, type);
  }

  void Store(const fs::path& path, const std::string& content, httplib::Response& response) {
    bool stored;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stored = IsSafeName(path.filename().string()) && WriteFile(path, content);
    }
    AnswerJson(response, stored ? Envelope("A00000", "ok") : Envelope("E00500", "not stored"),
               stored ? 200 : 500);
  }

  void StoreSetup(const httplib::Request& request, httplib::Response& response) {
    const std::string name = request.matches[1];
    const fs::path path = SetupPath(name);
    bool stored;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stored = IsSafeName(name) && WriteFile(path, request.body);
    }
    if (!stored) {
      AnswerJson(response, Envelope("E00500", "not stored"), 500);
      return;
    }
    Json::Value data(Json::objectValue);
    data["md5"] = Md5Hex(request.body);
    data["size"] = static_cast<Json::UInt64>(request.body.size());
    data["url"] = SiteOf(request) + "/update/setup/" + name;
    AnswerJson(response, Envelope("A00000", "ok", data));
  }

  // One release section: VERSION, TYPE, SETUP, CMD, MD5. False with `error`
  // set when it names a setup that is not stored.
  bool Section(const std::string& section, const Json::Value& release, const std::string& site,
               std::string* text, std::string* error) {
    // Explicit "url" and "md5" members win. A named setup must be stored, and it is read in full
    // under the lock. Its MD5 is computed only when "md5" is not a member, so "md5": "" leaves the
    // MD5 line out.
    std::string setup_url = release["url"].asString();
    std::string md5 = release["md5"].asString();
    const std::string setup = release["setup"].asString();
    if (!setup.empty()) {
      std::string content;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!IsSafeName(setup) || !ReadFile(SetupPath(setup), &content)) {
          *error = "no stored setup " + setup;
          return false;
        }
      }
      if (setup_url.empty()) setup_url = site + "/update/setup/" + setup;
      if (!release.isMember("md5")) md5 = Md5Hex(content);
    }
    // An explicit "type" wins. Otherwise the type is 1 with a named setup and 0 without one.
    const int type = release.isMember("type") ? release["type"].asInt() : (setup.empty() ? 0 : 1);
    *text += "[" + section + "]\n";
    *text += "VERSION=" + release["version"].asString() + "\n";
    *text += "TYPE=" + std::to_string(type) + "\n";
    // SETUP and MD5 lines are written only when non-empty. VERSION and CMD are always written, and
    // they are empty when their members are absent.
    if (!setup_url.empty()) *text += "SETUP=" + setup_url + "\n";
    *text += "CMD=" + release["cmd"].asString() + "\n";
    if (!md5.empty()) *text += "MD5=" + md5 + "\n";
    return true;
  }

  void Release(const httplib::Request& request, httplib::Response& response) {
    const std::string product = request.matches[1];
    Json::Value release;
    // A refused product name gets the same 400 answer as a body that is not an object.
    if (!IsSafeName(product) || !ParseJson(request.body, &release)) {
      AnswerJson(response, Envelope("E00001", "the body is not a JSON object"), 400);
      return;
    }
    const std::string site = SiteOf(request);
    std::string text;
    std::string error;
    bool ok = Section(product, release, site, &text, &error);
    const Json::Value& strategy = release["strategy"];
    if (ok && strategy.isObject()) {
      text += "[UpdateStartegy]\n";
      // Each strategy member becomes one key=value line, in the order getMemberNames returns them.
      for (const std::string& key : strategy.getMemberNames())
        text += key + "=" + strategy[key].asString() + "\n";
    }
    const Json::Value& fallbacks = release["fallbacks"];
    if (ok && fallbacks.isObject()) {
      // Once a section fails, `ok &&` skips the remaining Section calls, so `error` keeps the
      // first missing setup's message.
      for (const std::string& section : fallbacks.getMemberNames())
        ok = ok && Section(section, fallbacks[section], site, &text, &error);
    }
    // Any missing setup answers 404, and the stored description is left unchanged.
    if (!ok) {
      AnswerJson(response, Envelope("E00404", error), 404);
      return;
    }
    bool stored;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The product name was already checked at the top, so the description is replaced whole
      // without another check.
      stored = WriteFile(DescriptionPath(product), text);
    }
    Json::Value data(Json::objectValue);
    data["description"] = text;
    AnswerJson(response, stored ? Envelope("A00000", "ok", data) : Envelope("E00500", "not stored"),
               stored ? 200 : 500);
  }

  // The "update" state directory from the Context. Descriptions, setups and iplocation.json live
  // under it.
  const fs::path dir_;
  std::mutex mutex_;
};

// Registers the factory under the name "update" when this variable is initialized. The flag itself
// is never read.
[[maybe_unused]] const bool update_registered = RegisterService(
    "update", [](const Context& context) { return std::make_unique<UpdateService>(context); });

}  // namespace
}  // namespace sim
