// The static download site: files under "/product/", kept in DATA/static/.
//   GET /product/<path>   the stored file; "KVUploader/upload_config.json"
//                         has a default ({"upload_size_limit": 1,
//                         "max_upload_size": 10737418240}) until one is stored
//   PUT|POST /product/<path>   stores the body as that file (for tests)
#include <httplib.h>

#include <fstream>
#include <sstream>

#include "../http_util.h"
#include "../service.h"
#include "platform_state.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

// Folders and names of letters, digits, '_', '-' and '.', no "." or ".." part.
constexpr char kPathPattern[] =
    "/product/((?:[A-Za-z0-9_-][A-Za-z0-9_.-]{0,63}/)*"
    "[A-Za-z0-9_-][A-Za-z0-9_.-]{0,63})";
constexpr char kSizeLimitFile[] = "KVUploader/upload_config.json";

std::string DefaultContent(const std::string& name) {
  if (name != kSizeLimitFile) return {};
  Json::Value limit(Json::objectValue);
  limit["upload_size_limit"] = 1;
  limit["max_upload_size"] = static_cast<Json::UInt64>(10737418240ULL);
  return CompactJson(limit);
}

bool HasDotSegment(const std::string& name) {
  return name == ".." || name.rfind("../", 0) == 0 || name.find("/../") != std::string::npos ||
         name.find("/./") != std::string::npos || name.rfind("./", 0) == 0;
}

class DownloadSiteService final : public Service {
 public:
  explicit DownloadSiteService(const Context& context)
      : root_(context.StateDir("static") / "product") {}

  void AddRoutes(Routes& routes) override {
    routes.Get(kPathPattern, [this](const httplib::Request& request, httplib::Response& response) {
      const std::string name = request.matches[1];
      if (HasDotSegment(name)) {
        response.status = 404;
        return;
      }
      std::ifstream in(root_ / name, std::ios::binary);
      std::string content;
      if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        content = text.str();
      } else {
        content = DefaultContent(name);
        if (content.empty()) {
          response.status = 404;
          response.set_content("not found\n", "text/plain");
          return;
        }
      }
      const bool json = name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0;
      response.status = 200;
      response.set_content(content, json ? "application/json" : "application/octet-stream");
    });
    const Handler store = [this](const httplib::Request& request, httplib::Response& response) {
      const std::string name = request.matches[1];
      if (HasDotSegment(name) || !WriteFileReplacing(root_ / name, request.body)) {
        AnswerJson(response, Envelope("E00400", "cannot store the file"), 400);
        return;
      }
      AnswerJson(response, Envelope("A00000", "stored"));
    };
    routes.Put(kPathPattern, store);
    routes.Post(kPathPattern, store);
  }

 private:
  const fs::path root_;
};

[[maybe_unused]] const bool registered = RegisterService(
    "download-site",
    [](const Context& context) { return std::make_unique<DownloadSiteService>(context); });

}  // namespace
}  // namespace sim
