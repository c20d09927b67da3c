/*
 * Keeps the simulator's shared platform data (accounts, sessions, access and slider tokens,
 * partner apps, daily upload counts, finished uploads and videos) in memory and on disk, plus
 * small request and text helpers used by the services. Get builds one PlatformState on first use;
 * its constructor seeds the demo account and then Load reads state.json over it. Every public
 * method takes mutex_, and each one that changes a map calls SaveLocked before releasing it, so
 * the file is rewritten whole after each change. Callers get copies (optionals or vectors), never
 * references into the maps.
 */
#include "platform_state.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "../gateway.h"
#include "../http_util.h"

namespace sim {

namespace {

// Whole UTC days since 1970 by integer division: 172800 seconds gives day 2, and 172799 gives day
// 1.
int64_t TodayNumber() { return NowSeconds() / 86400; }

}  // namespace

std::string EmailOf(const PlatformUser& user) { return user.name + "@example.com"; }

std::string PhoneOf(const PlatformUser& user) {
  // Unverified phones give empty text, which the name-uniqueness and sign-in lookups treat as no
  // phone at all.
  if (!user.phone_verified) return {};
  std::string digits;
  for (char c : user.uid)
    if (c >= '0' && c <= '9') digits += c;
  // Eight leading zeros make the last-eight cut safe for short uids: uid "1000001" pads to
  // "000000001000001" and yields "13801000001"; "tp101" keeps only "101" and yields "13800000101".
  digits = std::string(8, '0') + digits;
  return "138" + digits.substr(digits.size() - 8);
}

// Each random byte becomes two hex characters, high nibble first, so 16 bytes give 32 characters.
std::string RandomHex(std::size_t bytes) {
  std::vector<unsigned char> random(bytes);
  RAND_bytes(random.data(), static_cast<int>(random.size()));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : random) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool SecretEquals(const std::string& given, const std::string& expected) {
  // An empty expected secret never matches, even an empty given one; a length mismatch returns
  // before comparing, and only equal-length inputs reach the constant-time CRYPTO_memcmp.
  return !expected.empty() && given.size() == expected.size() &&
         CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

std::string SiteOf(const httplib::Request& request) {
  // The scheme comes from kSchemeHeader when present and falls back to "http"; the Host header is
  // used as sent, port included.
  std::string scheme = request.get_header_value(kSchemeHeader);
  if (scheme.empty()) scheme = "http";
  return scheme + "://" + request.get_header_value("Host");
}

std::map<std::string, std::string> ParamsOf(const httplib::Request& request) {
  std::map<std::string, std::string> params = QueryOf(request);
  // Form values are written after the query ones, so a key in both keeps the form's value.
  for (const auto& [key, value] : FormOf(request)) params[key] = value;
  return params;
}

std::string Field(const std::map<std::string, std::string>& params, const std::string& key) {
  const auto found = params.find(key);
  return found == params.end() ? std::string() : found->second;
}

bool ParseJsonObject(const std::string& text, Json::Value* value) {
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  // Arrays, scalars and unparsable text all give false; `value` may still have been written.
  return Json::parseFromStream(builder, in, value, &errors) && value->isObject();
}

bool WriteFileReplacing(const std::filesystem::path& path, const std::string& content) {
  std::error_code error;
  // A failure to create the directory is not reported here; the write or rename below then fails
  // and gives false.
  std::filesystem::create_directories(path.parent_path(), error);
  const std::filesystem::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    // On a write error the target file is left as it was and the temporary file stays behind.
    if (!out) return false;
  }
  // The target is only replaced by this rename, after the stream reported no error, so a failed
  // write never truncates the existing file.
  std::filesystem::rename(temporary, path, error);
  return !error;
}

Json::Value PlatformUser::ToJson() const {
  Json::Value json(Json::objectValue);
  json["uid"] = uid;
  json["name"] = name;
  json["nickname"] = nickname;
  json["password"] = password;
  json["phoneVerified"] = phone_verified;
  json["isVerified"] = is_verified;
  json["copyright"] = copyright;
  json["dailyLimit"] = daily_limit;
  json["tokenLifetime"] = static_cast<Json::Int64>(token_lifetime);
  json["sliderRequired"] = slider_required;
  return json;
}

// Only fields of the right JSON type are taken; absent or mistyped ones keep the current value, so
// Load leaves struct defaults for anything a stored user lacks. The uid is never changed here.
void PlatformUser::Merge(const Json::Value& json) {
  if (!json.isObject()) return;
  if (json["name"].isString()) name = json["name"].asString();
  if (json["nickname"].isString()) nickname = json["nickname"].asString();
  if (json["password"].isString()) password = json["password"].asString();
  if (json["phoneVerified"].isBool()) phone_verified = json["phoneVerified"].asBool();
  if (json["isVerified"].isBool()) is_verified = json["isVerified"].asBool();
  if (json["copyright"].isInt()) copyright = json["copyright"].asInt();
  if (json["dailyLimit"].isInt()) daily_limit = json["dailyLimit"].asInt();
  if (json["tokenLifetime"].isInt64()) token_lifetime = json["tokenLifetime"].asInt64();
  if (json["sliderRequired"].isBool()) slider_required = json["sliderRequired"].asBool();
}

const PlatformUser& PlatformState::DemoUser() {
  // Built once, on first call, by the lambda; later calls return the same object.
  static const PlatformUser demo = [] {
    PlatformUser user;
    user.uid = "1000001";
    user.name = "demo";
    user.nickname = "演示用户";
    user.password = "demo1234";
    return user;
  }();
  return demo;
}

PlatformState& PlatformState::Get(const Context& context) {
  static std::once_flag once;
  static PlatformState* state = nullptr;
  // The context of the first call decides the file; later calls ignore theirs. The object is never
  // deleted, so the reference lives for the whole process.
  std::call_once(
      once, [&context] { state = new PlatformState(context.StateDir("platform") / "state.json"); });
  return *state;
}

PlatformState::PlatformState(std::filesystem::path file) : file_(std::move(file)) {
  // The demo user goes in before Load, so a stored user with uid "1000001" replaces it.
  users_[DemoUser().uid] = DemoUser();
  Load();
}

void PlatformState::Load() {
  std::ifstream in(file_, std::ios::binary);
  // A missing file is not an error: the state starts with the demo account only.
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  Json::Value root;
  // A damaged file is logged and ignored; the next change then overwrites it with the in-memory
  // state.
  if (!ParseJsonObject(text.str(), &root)) {
    std::cerr << "platform-sim: " << file_ << " is damaged; starting afresh\n";
    return;
  }
  // Sections missing from the file iterate as empty. Users without a uid are skipped.
  for (const Json::Value& item : root["users"]) {
    PlatformUser user;
    user.uid = item["uid"].asString();
    if (user.uid.empty()) continue;
    user.Merge(item);
    users_[user.uid] = user;
  }
  for (const std::string& cookie : root["sessions"].getMemberNames())
    sessions_[cookie] = root["sessions"][cookie].asString();
  for (const std::string& token : root["tokens"].getMemberNames()) {
    const Json::Value& item = root["tokens"][token];
    tokens_[token] = {item["uid"].asString(), item["expires"].asInt64()};
  }
  for (const std::string& token : root["verifyTokens"].getMemberNames()) {
    const Json::Value& item = root["verifyTokens"][token];
    // Positional initialisation: the order must match the field order of VerifyToken.
    verify_tokens_[token] = {item["uid"].asString(),       item["issued"].asInt64(),
                             item["target"].asInt(),       item["used"].asBool(),
                             item["failedSlides"].asInt(), item["lastSlide"].asString(),
                             item["signedIn"].asBool()};
  }
  for (const std::string& id : root["partners"].getMemberNames()) {
    const Json::Value& item = root["partners"][id];
    partners_[id] = {item["secret"].asString(), item["appName"].asString(), item["uid"].asString(),
                     item["tokenLifetime"].asInt64()};
  }
  for (const std::string& uid : root["uploads"].getMemberNames()) {
    const Json::Value& item = root["uploads"][uid];
    uploads_[uid] = {item["day"].asInt64(), item["count"].asInt()};
  }
  for (const std::string& id : root["finished"].getMemberNames())
    finished_[id] = root["finished"][id].asString();
  for (const Json::Value& item : root["videos"]) {
    PlatformVideo video;
    video.file_id = item["fileId"].asString();
    video.uid = item["uid"].asString();
    video.created_ms = item["created"].asInt64();
    video.fields = item["fields"];
    // Videos without a file id are dropped because they could never be found by key.
    if (!video.file_id.empty()) videos_[video.file_id] = video;
  }
}

// Must be called with mutex_ held. It serialises every map, so its cost grows with the whole state
// on each change; a write failure is only logged and the in-memory change stands.
void PlatformState::SaveLocked() const {
  Json::Value root(Json::objectValue);
  root["users"] = Json::Value(Json::arrayValue);
  for (const auto& [uid, user] : users_) root["users"].append(user.ToJson());
  root["sessions"] = Json::Value(Json::objectValue);
  for (const auto& [cookie, uid] : sessions_) root["sessions"][cookie] = uid;
  root["tokens"] = Json::Value(Json::objectValue);
  for (const auto& [token, entry] : tokens_) {
    root["tokens"][token]["uid"] = entry.uid;
    root["tokens"][token]["expires"] = static_cast<Json::Int64>(entry.expires);
  }
  root["verifyTokens"] = Json::Value(Json::objectValue);
  for (const auto& [token, entry] : verify_tokens_) {
    Json::Value& item = root["verifyTokens"][token];
    item["uid"] = entry.uid;
    item["issued"] = static_cast<Json::Int64>(entry.issued);
    item["target"] = entry.target;
    item["used"] = entry.used;
    item["failedSlides"] = entry.failed_slides;
    item["lastSlide"] = entry.last_slide;
    item["signedIn"] = entry.signed_in;
  }
  root["partners"] = Json::Value(Json::objectValue);
  for (const auto& [id, partner] : partners_) {
    Json::Value& item = root["partners"][id];
    item["secret"] = partner.secret;
    item["appName"] = partner.app_name;
    item["uid"] = partner.uid;
    item["tokenLifetime"] = static_cast<Json::Int64>(partner.token_lifetime);
  }
  root["uploads"] = Json::Value(Json::objectValue);
  for (const auto& [uid, entry] : uploads_) {
    root["uploads"][uid]["day"] = static_cast<Json::Int64>(entry.day);
    root["uploads"][uid]["count"] = entry.count;
  }
  root["finished"] = Json::Value(Json::objectValue);
  for (const auto& [id, uid] : finished_) root["finished"][id] = uid;
  root["videos"] = Json::Value(Json::arrayValue);
  for (const auto& [id, video] : videos_) {
    Json::Value item(Json::objectValue);
    item["fileId"] = video.file_id;
    item["uid"] = video.uid;
    item["created"] = static_cast<Json::Int64>(video.created_ms);
    item["fields"] = video.fields;
    root["videos"].append(item);
  }
  if (!WriteFileReplacing(file_, CompactJson(root)))
    std::cerr << "platform-sim: cannot write " << file_ << "\n";
}

void PlatformState::PutUser(const PlatformUser& user) {
  std::lock_guard<std::mutex> lock(mutex_);
  users_[user.uid] = user;
  SaveLocked();
}

std::optional<std::string> PlatformState::PutUserUnlessNameTaken(const PlatformUser& user) {
  // The candidate names are built before locking; an unverified phone gives empty text and is
  // erased so it cannot match.
  std::vector<std::string> names = {user.name, EmailOf(user), PhoneOf(user)};
  std::erase(names, std::string());
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [uid, other] : users_) {
    // The same uid is skipped so an account can be stored again with its own names. Example: a new
    // user named "demo" collides with the demo account's name and e-mail, and "1000001" is
    // returned with nothing stored. The first clash in uid order is the one reported.
    if (uid == user.uid) continue;
    for (const std::string& held : {other.name, EmailOf(other), PhoneOf(other)})
      if (!held.empty() && std::find(names.begin(), names.end(), held) != names.end()) return uid;
  }
  users_[user.uid] = user;
  SaveLocked();
  return std::nullopt;
}

std::optional<PlatformUser> PlatformState::FindUser(const std::string& uid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = users_.find(uid);
  if (found == users_.end()) return std::nullopt;
  return found->second;
}

// Matches only the account name; with duplicate names, the first in uid order wins.
std::optional<PlatformUser> PlatformState::FindUserByName(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [uid, user] : users_)
    if (user.name == name) return user;
  return std::nullopt;
}

std::optional<PlatformUser> PlatformState::FindUserBySignInName(const std::string& text) const {
  if (text.empty()) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [uid, user] : users_)
    if (user.name == text || EmailOf(user) == text || PhoneOf(user) == text) return user;
  return std::nullopt;
}

std::string PlatformState::NewSession(const std::string& uid) {
  std::lock_guard<std::mutex> lock(mutex_);
  // 24 random bytes give a 48-character cookie.
  const std::string cookie = RandomHex(24);
  sessions_[cookie] = uid;
  SaveLocked();
  return cookie;
}

void PlatformState::EndSession(const std::string& cookie) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The file is rewritten only when a cookie was actually removed.
  if (sessions_.erase(cookie)) SaveLocked();
}

std::optional<std::string> PlatformState::SessionUser(const std::string& cookie) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = sessions_.find(cookie);
  // An empty cookie never resolves, even if one was stored.
  if (cookie.empty() || found == sessions_.end()) return std::nullopt;
  return found->second;
}

std::string PlatformState::IssueVerifyToken(const std::string& uid) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string token = RandomHex(16);
  // The target stays 0 until NewVerifyPuzzle sets one; signed_in takes its default, false.
  verify_tokens_[token] = {uid, NowSeconds(), 0, false, 0, ""};
  SaveLocked();
  return token;
}

std::optional<VerifyToken> PlatformState::FindVerifyToken(const std::string& token) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = verify_tokens_.find(token);
  if (found == verify_tokens_.end()) return std::nullopt;
  return found->second;
}

std::optional<int> PlatformState::NewVerifyPuzzle(const std::string& token) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = verify_tokens_.find(token);
  if (found == verify_tokens_.end() || found->second.used ||
      NowSeconds() - found->second.issued > kVerifyTokenSeconds)
    return std::nullopt;
  // Somewhere in the right part of a 300-pixel track.
  found->second.target = 80 + static_cast<int>(std::stoul(RandomHex(2), nullptr, 16) % 160);
  SaveLocked();
  return found->second.target;
}

std::string PlatformState::CheckVerifySlide(const std::string& token, int x, int64_t duration_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = verify_tokens_.find(token);
  // Checks run in order unknown, used, expired, then fast before missed, so a 150 ms slide on
  // target is still "fast".
  if (found == verify_tokens_.end()) return "unknown";
  VerifyToken& entry = found->second;
  if (entry.used) return "used";
  if (NowSeconds() - entry.issued > kVerifyTokenSeconds) return "expired";
  std::string reason;
  if (duration_ms < 200)
    reason = "fast";
  else if (x < entry.target - 4 || x > entry.target + 4)
    reason = "missed";
  // Recorded for every checked slide, with an empty reason on success.
  entry.last_slide = std::to_string(x) + "," + std::to_string(duration_ms) + "," + reason;
  // Empty reason means success and marks the token used; a failure only counts and leaves the
  // token open for another try within its lifetime.
  if (reason.empty())
    entry.used = true;
  else
    ++entry.failed_slides;
  SaveLocked();
  return reason;
}

bool PlatformState::SpendVerifyToken(const std::string& token, const std::string& uid) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = verify_tokens_.find(token);
  if (found == verify_tokens_.end()) return false;
  VerifyToken& entry = found->second;
  // Succeeds once per token: it needs a passed slide, the same uid it was issued for, and no
  // earlier sign-in.
  if (!entry.used || entry.signed_in || entry.uid != uid ||
      NowSeconds() - entry.issued > kVerifyTokenSeconds)
    return false;
  entry.signed_in = true;
  SaveLocked();
  return true;
}

void PlatformState::PutPartner(const std::string& client_id, const PlatformPartner& partner) {
  std::lock_guard<std::mutex> lock(mutex_);
  partners_[client_id] = partner;
  SaveLocked();
}

std::optional<PlatformPartner> PlatformState::FindPartner(const std::string& client_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = partners_.find(client_id);
  if (found == partners_.end()) return std::nullopt;
  return found->second;
}

std::string PlatformState::IssueToken(const std::string& uid, int64_t lifetime_seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string token = RandomHex(16);
  // A lifetime past the end of the clock's range never expires.
  int64_t expires = 0;
  // The sum is saturated instead of wrapping; a huge negative lifetime gives INT64_MIN, which
  // TokenUser treats as expired.
  if (__builtin_add_overflow(NowSeconds(), lifetime_seconds, &expires))
    expires = lifetime_seconds > 0 ? INT64_MAX : INT64_MIN;
  tokens_[token] = {uid, expires};
  SaveLocked();
  return token;
}

std::optional<std::string> PlatformState::TokenUser(const std::string& token) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = tokens_.find(token);
  // Expiry is inclusive: a token issued with lifetime 0 is already invalid.
  if (token.empty() || found == tokens_.end() || found->second.expires <= NowSeconds())
    return std::nullopt;
  return found->second.uid;
}

bool PlatformState::TakeUpload(const std::string& uid) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto user = users_.find(uid);
  // Unknown users are refused without creating a count entry.
  if (user == users_.end()) return false;
  DailyCount& entry = uploads_[uid];
  // A count from an earlier day is reset before checking, so the limit applies per UTC day.
  if (entry.day != TodayNumber()) entry = {TodayNumber(), 0};
  // A limit of 0 or less means no limit; with a limit of 50, the call that finds 50 already
  // counted returns false.
  if (user->second.daily_limit > 0 && entry.count >= user->second.daily_limit) return false;
  ++entry.count;
  SaveLocked();
  return true;
}

int PlatformState::UploadsToday(const std::string& uid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = uploads_.find(uid);
  // A count left from an earlier day reads as 0 without being reset here.
  return found == uploads_.end() || found->second.day != TodayNumber() ? 0 : found->second.count;
}

void PlatformState::AddFinishedUpload(const std::string& file_id, const std::string& uid) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A second finish for the same file id replaces the recorded owner.
  finished_[file_id] = uid;
  SaveLocked();
}

std::optional<std::string> PlatformState::FinishedUploadOwner(const std::string& file_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = finished_.find(file_id);
  if (found == finished_.end()) return std::nullopt;
  return found->second;
}

void PlatformState::PutVideo(const PlatformVideo& video) {
  std::lock_guard<std::mutex> lock(mutex_);
  videos_[video.file_id] = video;
  SaveLocked();
}

std::optional<PlatformVideo> PlatformState::FindVideo(const std::string& file_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = videos_.find(file_id);
  if (found == videos_.end()) return std::nullopt;
  return found->second;
}

std::vector<PlatformVideo> PlatformState::VideosOf(const std::string& uid) const {
  std::vector<PlatformVideo> videos;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copies are taken under the lock and sorted after it is released.
    for (const auto& [id, video] : videos_)
      if (video.uid == uid) videos.push_back(video);
  }
  std::stable_sort(
      videos.begin(), videos.end(), [](const PlatformVideo& a, const PlatformVideo& b) {
        // Newest created_ms first; equal times fall back to descending file id, giving a total
        // order.
        return a.created_ms != b.created_ms ? a.created_ms > b.created_ms : a.file_id > b.file_id;
      });
  return videos;
}

bool PlatformState::DeleteVideo(const std::string& uid, const std::string& file_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = videos_.find(file_id);
  // Another user's video answers false exactly like a missing one and is left in place.
  if (found == videos_.end() || found->second.uid != uid) return false;
  videos_.erase(found);
  SaveLocked();
  return true;
}

}  // namespace sim
