// Small helpers the services share: query and form decoding, JSON answers,
// MD5 and HMAC digests.
#pragma once

#include <json/json.h>
#include <openssl/evp.h>

#include <map>
#include <memory>
#include <string>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace sim {

// "a=1&b=%20x" -> {a: "1", b: " x"}; "+" is a space; a repeated key keeps its last value.
std::map<std::string, std::string> ParseQuery(const std::string& text);
// The query of a request, from its raw target.
std::map<std::string, std::string> QueryOf(const httplib::Request& request);
// The request headers as the client sent them (the gateway's renaming undone;
// its own headers left out). An upload block range arrives as "range".
std::map<std::string, std::string> HeadersOf(const httplib::Request& request);
// The fields of an application/x-www-form-urlencoded body; empty for other bodies.
std::map<std::string, std::string> FormOf(const httplib::Request& request);

std::string CompactJson(const Json::Value& value);
// The envelope every service answers in: {"code", "msg", "data"}.
Json::Value Envelope(const std::string& code, const std::string& msg,
                     const Json::Value& data = Json::Value(Json::objectValue));
void AnswerJson(httplib::Response& response, const Json::Value& value, int status = 200);

// Incremental MD5, lower-case hex.
class Md5 {
 public:
  Md5();
  void Update(const char* data, std::size_t size);
  std::string HexDigest();

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};
std::string Md5Hex(const std::string& data);

// HMAC-SHA256 of `text` with `key`, lower-case hex.
std::string HmacSha256Hex(const std::string& key, const std::string& text);

}  // namespace sim
