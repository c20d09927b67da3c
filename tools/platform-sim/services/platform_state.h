// What the account service, the open interface, the privilege service and the
// upload service share: accounts, sign-in sessions, access tokens, today's
// upload counts and the published videos. One instance per simulator, kept in
// DATA/platform/state.json (rewritten after every change, read at start).
//
// A demo account exists from the start (DemoUser()); tests make their own with
// the account service's control route.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../service.h"

namespace sim {

struct PlatformUser {
  std::string uid;
  std::string name;
  std::string nickname;
  std::string password;             // for the sign-in routes
  bool phone_verified = true;       // the verification-state request answers "A00000"
  bool is_verified = false;         // "verify_info"."is_verified" of the user information
  int copyright = 0;                // "verify_info"."copyright"
  int daily_limit = 50;             // uploads a day; 0 = no limit
  int64_t token_lifetime = 604800;  // seconds an access token lives
  bool slider_required = false;     // every password sign-in asks for the slider first

  Json::Value ToJson() const;
  // Fields present in `json` replace this user's.
  void Merge(const Json::Value& json);
};

// A slider-verification token of the verify center: issued by the account
// service (or the control route), used by one good slide within its lifetime.
struct VerifyToken {
  std::string uid;     // the account that was asked to verify; may be empty
  int64_t issued = 0;  // seconds since 1970
  int target = 0;      // where the current puzzle's piece fits, in pixels
  bool used = false;   // a good slide verified it
  int failed_slides = 0;
  std::string last_slide;  // "x,duration,reason" of the last checked slide
  bool signed_in = false;  // a password sign-in has spent it
};

// An open-platform partner application: its key is the map key.
struct PlatformPartner {
  std::string secret;
  std::string app_name;
  std::string uid;  // the owner
  int64_t token_lifetime = 7200;
};

// A published video as the open interface keeps and lists it.
struct PlatformVideo {
  std::string file_id;
  std::string uid;
  Json::Value fields;      // the list item's fields ("fileName", "tags", "fileStatus", ...)
  int64_t created_ms = 0;  // the list shows the newest first
};

class PlatformState {
 public:
  // The one state of this simulator, made on first use in context.data_dir.
  static PlatformState& Get(const Context& context);

  static const PlatformUser& DemoUser();

  // Accounts and sessions.
  void PutUser(const PlatformUser& user);
  // Stores the user unless one of its sign-in names (name, e-mail address,
  // verified phone number) belongs to another account: then stores nothing
  // and gives that account's uid. A sign-in name names one account.
  std::optional<std::string> PutUserUnlessNameTaken(const PlatformUser& user);
  std::optional<PlatformUser> FindUser(const std::string& uid) const;
  std::optional<PlatformUser> FindUserByName(const std::string& name) const;
  // The user whose name, e-mail address or verified phone number this is.
  std::optional<PlatformUser> FindUserBySignInName(const std::string& text) const;
  // A new account cookie for the user.
  std::string NewSession(const std::string& uid);
  void EndSession(const std::string& cookie);
  // The user a cookie belongs to.
  std::optional<std::string> SessionUser(const std::string& cookie) const;

  // Access tokens of the open interface.
  std::string IssueToken(const std::string& uid, int64_t lifetime_seconds);
  // The user of a token that has not expired.
  std::optional<std::string> TokenUser(const std::string& token) const;

  // Slider verification. A token lives kVerifyTokenSeconds from its issue.
  static constexpr int64_t kVerifyTokenSeconds = 300;
  std::string IssueVerifyToken(const std::string& uid);
  std::optional<VerifyToken> FindVerifyToken(const std::string& token) const;
  // A new puzzle for a token that is still usable: its target; nullopt otherwise.
  std::optional<int> NewVerifyPuzzle(const std::string& token);
  // A slide ending at `x` after `duration_ms`: the token is used when it is
  // fresh, unused, the slide took at least 200 ms and ended within 4 pixels of
  // the target; otherwise the reason ("unknown", "expired", "used", "fast",
  // "missed"; a fast or missed slide counts as failed).
  std::string CheckVerifySlide(const std::string& token, int x, int64_t duration_ms);
  // True, and the token spent, when a good slide verified it, it is fresh,
  // was asked of `uid` and has not signed in yet.
  bool SpendVerifyToken(const std::string& token, const std::string& uid);

  // Open-platform partner applications by key.
  void PutPartner(const std::string& client_id, const PlatformPartner& partner);
  std::optional<PlatformPartner> FindPartner(const std::string& client_id) const;

  // Today's uploads (UTC day). TakeUpload counts one more unless the user's
  // daily limit is reached; false then.
  bool TakeUpload(const std::string& uid);
  int UploadsToday(const std::string& uid) const;

  // Uploads the upload service closed whole, by file id: their owner.
  void AddFinishedUpload(const std::string& file_id, const std::string& uid);
  std::optional<std::string> FinishedUploadOwner(const std::string& file_id) const;

  // Videos, newest first.
  void PutVideo(const PlatformVideo& video);
  std::optional<PlatformVideo> FindVideo(const std::string& file_id) const;
  std::vector<PlatformVideo> VideosOf(const std::string& uid) const;
  bool DeleteVideo(const std::string& uid, const std::string& file_id);

 private:
  explicit PlatformState(std::filesystem::path file);
  void Load();
  void SaveLocked() const;

  const std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::map<std::string, PlatformUser> users_;
  std::map<std::string, std::string> sessions_;  // cookie -> uid
  struct Token {
    std::string uid;
    int64_t expires = 0;
  };
  std::map<std::string, Token> tokens_;
  std::map<std::string, VerifyToken> verify_tokens_;
  std::map<std::string, PlatformPartner> partners_;
  struct DailyCount {
    int64_t day = 0;
    int count = 0;
  };
  std::map<std::string, DailyCount> uploads_;
  std::map<std::string, std::string> finished_;  // file id -> uid
  std::map<std::string, PlatformVideo> videos_;
};

// The account's e-mail address, made from its name.
std::string EmailOf(const PlatformUser& user);
// "138" and eight digits from the uid once the phone is verified; else empty.
std::string PhoneOf(const PlatformUser& user);

// Random lower-case hex of `bytes` random bytes.
std::string RandomHex(std::size_t bytes);
// Seconds since 1970.
int64_t NowSeconds();
// Constant-time comparison of two secrets.
bool SecretEquals(const std::string& given, const std::string& expected);
// "SCHEME://HOST:PORT" as the client reached the simulator.
std::string SiteOf(const httplib::Request& request);
// The query and the form fields of a request together (the form wins).
std::map<std::string, std::string> ParamsOf(const httplib::Request& request);
// The value of `key`, or empty text.
std::string Field(const std::map<std::string, std::string>& params, const std::string& key);
// A JSON object from a text; false when it is none.
bool ParseJsonObject(const std::string& text, Json::Value* value);
// Writes `content` to a temporary file beside `path` and renames it over.
bool WriteFileReplacing(const std::filesystem::path& path, const std::string& content);

}  // namespace sim
