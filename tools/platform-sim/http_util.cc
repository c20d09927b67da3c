/*
 * Helpers the simulator's services share to read requests and write answers. Query strings and
 * url-encoded form bodies decode into string maps, and headers come back under the names the
 * client used. JSON answers are written compactly inside a code/msg/data envelope, and MD5 and
 * HMAC-SHA256 digests come out as lower-case hex. Decode and Hex are the private steps that the
 * parsers and the digests share.
 */
#include "http_util.h"

#include <httplib.h>
#include <openssl/hmac.h>

#include "gateway.h"

namespace sim {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns '+' into a space and each '%' followed by two hex digits into that byte. A '%' without two
// valid digits after it is kept as it is, so "100%" stays "100%" and "%4Z" stays "%4Z".
std::string Decode(const std::string& text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      decoded += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// Two lower-case digits per byte, high nibble first: the byte 0xA5 gives "a5".
std::string Hex(const unsigned char* bytes, unsigned size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < size; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0xF];
  }
  return hex;
}

}  // namespace

std::map<std::string, std::string> ParseQuery(const std::string& text) {
  std::map<std::string, std::string> result;
  std::size_t start = 0;
  // The <= lets the text after the last '&' be read. Empty pairs, as in "a=1&&b=2" or an empty
  // text, are skipped. A key without '=' maps to an empty value.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('&', start), text.size());
    const std::string pair = text.substr(start, end - start);
    if (!pair.empty()) {
      const auto equals = pair.find('=');
      result[Decode(pair.substr(0, equals))] =
          equals == std::string::npos ? std::string() : Decode(pair.substr(equals + 1));
    }
    start = end + 1;
  }
  return result;
}

std::map<std::string, std::string> QueryOf(const httplib::Request& request) {
  // The target holds the query undecoded, so it is split at the first '?' and decoded by
  // ParseQuery.
  const auto question = request.target.find('?');
  return question == std::string::npos ? std::map<std::string, std::string>()
                                       : ParseQuery(request.target.substr(question + 1));
}

std::map<std::string, std::string> HeadersOf(const httplib::Request& request) {
  std::map<std::string, std::string> headers;
  for (const auto& [name, value] : request.headers) {
    if (name == kSchemeHeader) continue;
    // Only an exact match on the gateway's header name is renamed. Services then see the upload
    // range as "range"; the scheme header was skipped above because the client never sent it.
    headers[name == kRangeHeader ? "range" : name] = value;
  }
  return headers;
}

std::map<std::string, std::string> FormOf(const httplib::Request& request) {
  const std::string type = request.get_header_value("Content-Type");
  // This is a prefix check, so a type with parameters such as "; charset=utf-8" still counts as a
  // form.
  if (type.rfind("application/x-www-form-urlencoded", 0) != 0) return {};
  return ParseQuery(request.body);
}

std::string CompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  // With an empty indentation the writer puts the whole value on one line.
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

Json::Value Envelope(const std::string& code, const std::string& msg, const Json::Value& data) {
  Json::Value envelope(Json::objectValue);
  envelope["code"] = code;
  envelope["msg"] = msg;
  envelope["data"] = data;
  return envelope;
}

void AnswerJson(httplib::Response& response, const Json::Value& value, int status) {
  response.status = status;
  response.set_content(CompactJson(value), "application/json");
}

Md5::Md5() : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
  EVP_DigestInit_ex(context_.get(), EVP_md5(), nullptr);
}

void Md5::Update(const char* data, std::size_t size) {
  EVP_DigestUpdate(context_.get(), data, size);
}

std::string Md5::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  // Finalizes the context. MD5 yields 16 bytes, so the result is 32 hex digits.
  EVP_DigestFinal_ex(context_.get(), digest, &size);
  return Hex(digest, size);
}

std::string Md5Hex(const std::string& data) {
  Md5 md5;
  md5.Update(data.data(), data.size());
  return md5.HexDigest();
}

std::string HmacSha256Hex(const std::string& key, const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  // SHA-256 yields 32 bytes, so the result is 64 hex digits.
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &size);
  return Hex(digest, size);
}

}  // namespace sim
