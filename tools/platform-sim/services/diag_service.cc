// Diagnostic routes for the client's HTTP layer tests and benchmarks:
//   GET|POST /diag/echo             what arrived (query, headers, form, parts, body digest)
//   POST|PUT /diag/upload[?md5=0]   streams the body; {"data": {"size", "md5"}}
//   GET  /diag/download?size=N      N bytes of a fixed pattern (byte i = i * 7 + 1)
//   GET  /diag/redirect?to=URL      302 to that address
//   GET  /diag/status?code=N        an answer with that status
//   GET|POST /diag/kdsc             "A00000" when "kd_sc" signs the other parameters
//   GET  /diag/page?type=T&body=B   B with the content type T (text/html when none)
#include <httplib.h>

#include <algorithm>
#include <cstdlib>

#include "../http_util.h"
#include "../service.h"
#include "../signing.h"

namespace sim {
namespace {

// The most bytes one download provider call fills; the buffer is on that call's stack.
constexpr std::size_t kDiagPiece = 64 * 1024;

// Byte i of a download is the low 8 bits of i*7+1. Index 0 gives 1, and index 40 gives 281, kept
// as 25. A client can check any range knowing only its offset.
char PatternByte(uint64_t index) { return static_cast<char>(index * 7 + 1); }

class DiagService final : public Service {
 public:
  explicit DiagService(const Context& context) : context_(context) {}

  void AddRoutes(Routes& routes) override {
    const Handler echo = [](const httplib::Request& request, httplib::Response& response) {
      Json::Value answer(Json::objectValue);
      answer["method"] = request.method;
      answer["path"] = request.path;
      for (const auto& [key, value] : QueryOf(request)) answer["query"][key] = value;
      for (const auto& [name, value] : HeadersOf(request)) answer["headers"][name] = value;
      for (const auto& [key, value] : FormOf(request)) answer["form"][key] = value;
      // Parts without a filename are plain form fields, so their text is echoed as "value". File
      // parts give only filename, size and MD5.
      for (const auto& [name, part] : request.files) {
        Json::Value item(Json::objectValue);
        item["filename"] = part.filename;
        item["size"] = static_cast<Json::UInt64>(part.content.size());
        item["md5"] = Md5Hex(part.content);
        if (part.filename.empty()) item["value"] = part.content;
        answer["parts"][name] = item;
      }
      answer["bodySize"] = static_cast<Json::UInt64>(request.body.size());
      answer["bodyMd5"] = Md5Hex(request.body);
      // Multipart bodies are described through "parts" instead. Other bodies are echoed up to
      // their first 4096 bytes, while bodySize and bodyMd5 cover the whole body.
      if (!request.is_multipart_form_data()) answer["body"] = request.body.substr(0, 4096);
      AnswerJson(response, Envelope("A00000", "ok", answer));
    };
    routes.Get("/diag/echo", echo);
    routes.Post("/diag/echo", echo);

    const StreamHandler upload = [](const httplib::Request& request, httplib::Response& response,
                                    BodyReader& body) {
      // Hashing stays on unless the query carries exactly md5=0. This lets a run measure the
      // transfer alone.
      const bool hashing = !(request.has_param("md5") && request.get_param_value("md5") == "0");
      // This handler hashes by itself, so the reader's digest for the log is turned off rather
      // than hashing each byte twice.
      body.SetHashing(false);
      Md5 md5;
      uint64_t size = 0;
      const bool complete = body.Read([&](const char* data, std::size_t length) {
        if (hashing) md5.Update(data, length);
        size += length;
        return true;
      });
      if (!complete) return;  // cut: the dispatcher answers
      Json::Value data(Json::objectValue);
      data["size"] = static_cast<Json::UInt64>(size);
      if (hashing) data["md5"] = md5.HexDigest();
      AnswerJson(response, Envelope("A00000", "ok", data));
    };
    routes.PostStream("/diag/upload", upload);
    routes.PutStream("/diag/upload", upload);

    routes.Get("/diag/download", [](const httplib::Request& request, httplib::Response& response) {
      // A missing or non-numeric size parses as 0 and gives an empty body.
      const uint64_t size = std::strtoull(request.get_param_value("size").c_str(), nullptr, 10);
      response.set_content_provider(
          size, "application/octet-stream",
          [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            char piece[kDiagPiece];
            // The library can ask for more than one piece at a time. Writing at most kDiagPiece
            // bytes is enough, since it calls again from the next offset until size bytes are
            // sent.
            const std::size_t count = std::min(length, kDiagPiece);
            for (std::size_t i = 0; i < count; ++i) piece[i] = PatternByte(offset + i);
            return sink.write(piece, count);
          });
    });

    routes.Get("/diag/redirect", [](const httplib::Request& request, httplib::Response& response) {
      response.set_redirect(request.get_param_value("to"), 302);
    });

    routes.Get("/diag/status", [](const httplib::Request& request, httplib::Response& response) {
      // A code outside 100..599 answers 400. This includes a missing or non-numeric one, which
      // atoi reads as 0; code=700 also gives 400.
      const int code = std::atoi(request.get_param_value("code").c_str());
      response.status = code >= 100 && code <= 599 ? code : 400;
      response.set_content(request.get_param_value("body"), "text/plain");
    });

    routes.Get("/diag/page", [](const httplib::Request& request, httplib::Response& response) {
      std::string type = request.get_param_value("type");
      // A CR or LF in the type would split the Content-Type header line, so such a type falls back
      // to text/html, as an empty one does.
      if (type.empty() || type.find_first_of("\r\n") != std::string::npos) type = "text/html";
      response.set_content(request.get_param_value("body"), type);
    });

    const Handler kdsc = [this](const httplib::Request& request, httplib::Response& response) {
      auto params = QueryOf(request);
      // Form fields overwrite query parameters of the same key, so kd_sc is checked over the
      // merged set.
      for (const auto& [key, value] : FormOf(request)) params[key] = value;
      AnswerJson(response, KdscValid(context_, params) ? Envelope("A00000", "ok")
                                                       : Envelope("E00403", "bad kd_sc"));
    };
    routes.Get("/diag/kdsc", kdsc);
    routes.Post("/diag/kdsc", kdsc);
  }

 private:
  const Context context_;
};

[[maybe_unused]] const bool diag_registered = RegisterService(
    "diag", [](const Context& context) { return std::make_unique<DiagService>(context); });

}  // namespace
}  // namespace sim
