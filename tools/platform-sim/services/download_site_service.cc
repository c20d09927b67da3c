// The static download site: files under "/product/", kept in DATA/static/.
//   GET /product/<path>   the stored file, served with its length (body faults
//                         apply); "KVUploader/upload_config.json" has a default
//                         ({"upload_size_limit": 1, "max_upload_size": 10737418240})
//                         until one is stored; 404 for any other missing file
//   PUT|POST /product/<path>   stores the body as that file, streamed (for tests)
//   POST /sim/download-site/update-info   builds "KVUploader/UpdateInfo.json"
//        from a stored installer: {"installer": "<path under /product/>",
//        "version": "7.6.0.0", "logs": ["line", ...]}; "DownloadSite" is the
//        installer's address on this site, "MD5" its computed MD5 ("md5" and
//        "site" override them, "noMd5": true leaves the key out). Answers
//        {"data": {"md5", "size", "url"}}.
#include <httplib.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "../http_util.h"
#include "../service.h"
#include "platform_state.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

// Folders and names of letters, digits, '_', '-' and '.', no "." or ".." part.
constexpr char kNamePart[] =
    "((?:[A-Za-z0-9_-][A-Za-z0-9_.-]{0,63}/)*"
    "[A-Za-z0-9_-][A-Za-z0-9_.-]{0,63})";
constexpr char kSizeLimitFile[] = "KVUploader/upload_config.json";
constexpr char kUpdateInfoFile[] = "KVUploader/UpdateInfo.json";
constexpr std::size_t kPiece = 64 * 1024;

// Only the size-limit file has built-in content. Every other name gives "", which Serve answers
// with 404. A stored file with the same name is served instead of this default.
std::string DefaultContent(const std::string& name) {
  if (name != kSizeLimitFile) return {};
  Json::Value limit(Json::objectValue);
  limit["upload_size_limit"] = 1;
  limit["max_upload_size"] = static_cast<Json::UInt64>(10737418240ULL);
  return CompactJson(limit);
}

// Rejects a name that is "..", starts with "../" or "./", or contains "/../" or "/./". For
// example, "a/../b" and "./x" are refused, while "a..b" passes.
bool HasDotSegment(const std::string& name) {
  return name == ".." || name.rfind("../", 0) == 0 || name.find("/../") != std::string::npos ||
         name.find("/./") != std::string::npos || name.rfind("./", 0) == 0;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// MD5 and size of a stored file; false when it cannot be read.
bool HashFile(const fs::path& path, std::string* md5, uint64_t* size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  Md5 digest;
  std::string piece(kPiece, '\0');
  *size = 0;
  // The last read stops short at end of file, and gcount still reports what it got, so those bytes
  // are hashed and counted. An empty file gives size 0 and the MD5 of no bytes.
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    digest.Update(piece.data(), got);
    *size += got;
  }
  *md5 = digest.HexDigest();
  return true;
}

class DownloadSiteService final : public Service {
 public:
  // root_ is DATA/static/product. StateDir creates only DATA/static; Store creates the folders
  // below it as files arrive.
  explicit DownloadSiteService(const Context& context)
      : root_(context.StateDir("static") / "product") {}

  void AddRoutes(Routes& routes) override {
    // The captured group, read as matches[1], is the name under /product/. Each of its segments
    // must start with a letter, digit, '_' or '-'.
    const std::string path = std::string("/product/") + kNamePart;
    routes.Get(path, [this](const httplib::Request& request, httplib::Response& response) {
      Serve(request.matches[1], response);
    });
    const StreamHandler store = [this](const httplib::Request& request, httplib::Response& response,
                                       BodyReader& body) {
      Store(request.matches[1], body, response);
    };
    routes.PutStream(path, store);
    routes.PostStream(path, store);
    routes.Post("/sim/download-site/update-info",
                [this](const httplib::Request& request, httplib::Response& response) {
                  BuildUpdateInfo(request, response);
                });
  }

 private:
  void Serve(const std::string& name, httplib::Response& response) {
    if (HasDotSegment(name)) {
      response.status = 404;
      return;
    }
    const fs::path file = root_ / name;
    std::error_code error;
    // The size is taken before the file check and is 0 for a missing file. Passing the error code
    // keeps these filesystem calls from throwing.
    const uint64_t size = fs::is_regular_file(file, error) ? fs::file_size(file, error) : 0;
    const char* type = EndsWith(name, ".json") ? "application/json" : "application/octet-stream";
    // A stored file always wins over DefaultContent, so a test can replace upload_config.json by
    // storing one.
    if (!fs::is_regular_file(file, error) || error) {
      const std::string content = DefaultContent(name);
      if (content.empty()) {
        response.status = 404;
        response.set_content("not found\n", "text/plain");
        return;
      }
      response.status = 200;
      response.set_content(content, type);
      return;
    }
    // The stream is shared with the provider lambda, so it stays open for as long as the library
    // keeps calling the provider after Serve returns.
    auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
    response.status = 200;
    response.set_content_provider(
        static_cast<std::size_t>(size), type,
        [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          char piece[kPiece];
          // Each call seeks to the requested offset instead of relying on the previous read
          // position. If the read gets nothing, for example because the file shrank, the provider
          // returns false and the response ends.
          in->seekg(static_cast<std::streamoff>(offset));
          in->read(piece, static_cast<std::streamsize>(std::min(length, kPiece)));
          const auto got = static_cast<std::size_t>(in->gcount());
          return got > 0 && sink.write(piece, got);
        });
  }

  void Store(const std::string& name, BodyReader& body, httplib::Response& response) {
    const fs::path file = root_ / name;
    // The body goes to "<name>.part" first and is renamed over the file only when complete. A GET
    // therefore never serves a half-written upload.
    const fs::path partial = file.string() + ".part";
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    std::ofstream out;
    // For a name with a dot segment, the stream is never opened. That makes complete false and
    // takes the 400 path below.
    if (!HasDotSegment(name)) out.open(partial, std::ios::binary | std::ios::trunc);
    body.SetHashing(false);
    const bool complete = out && body.Read([&out](const char* data, std::size_t size) {
      return static_cast<bool>(out.write(data, static_cast<std::streamsize>(size)));
    });
    out.close();
    // The rename runs only after the body and every write succeeded, and the comma expression then
    // tests its error. On any failure the partial file is removed.
    if (!complete || !out || (fs::rename(partial, file, error), error)) {
      fs::remove(partial, error);
      AnswerJson(response, Envelope("E00400", "cannot store the file"), 400);
      return;
    }
    AnswerJson(response, Envelope("A00000", "stored"));
  }

  void BuildUpdateInfo(const httplib::Request& request, httplib::Response& response) {
    Json::Value ask;
    const std::string installer =
        ParseJsonObject(request.body, &ask) ? ask["installer"].asString() : std::string();
    std::string md5;
    uint64_t size = 0;
    // The installer must be non-empty, free of dot segments, made only of letters, digits, '_',
    // '-', '.' and '/', and readable as a file. Otherwise the answer is 400.
    if (installer.empty() || HasDotSegment(installer) ||
        installer.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                    "0123456789_-./") != std::string::npos ||
        !HashFile(root_ / installer, &md5, &size)) {
      AnswerJson(response, Envelope("E00400", "no stored installer"), 400);
      return;
    }
    Json::Value info(Json::objectValue);
    info["LatestVersion"] = ask["version"].asString();
    const std::string url =
        ask.isMember("site") ? ask["site"].asString() : SiteOf(request) + "/product/" + installer;
    info["DownloadSite"] = url;
    if (!ask["noMd5"].asBool()) info["MD5"] = ask.isMember("md5") ? ask["md5"].asString() : md5;
    Json::Value logs(Json::arrayValue);
    // Each log line becomes {"log": line}. A missing "logs" leaves UpdateLog an empty array.
    for (const Json::Value& line : ask["logs"]) {
      Json::Value entry(Json::objectValue);
      entry["log"] = line.asString();
      logs.append(entry);
    }
    info["UpdateLog"] = logs;
    // Stored under kUpdateInfoFile inside root_, so clients fetch it through the ordinary GET
    // /product/ route.
    if (!WriteFileReplacing(root_ / kUpdateInfoFile, CompactJson(info))) {
      AnswerJson(response, Envelope("E00500", "not stored"), 500);
      return;
    }
    Json::Value data(Json::objectValue);
    data["md5"] = md5;
    data["size"] = static_cast<Json::UInt64>(size);
    data["url"] = url;
    AnswerJson(response, Envelope("A00000", "ok", data));
  }

  const fs::path root_;
};

[[maybe_unused]] const bool download_site_registered = RegisterService(
    "download-site",
    [](const Context& context) { return std::make_unique<DownloadSiteService>(context); });

}  // namespace
}  // namespace sim
