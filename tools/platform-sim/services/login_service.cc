// The account service's password sign-in.
//   GET|POST /apis/reglogin/pc_login.action   "agenttype" "82", "textKey" "1",
//            "device_id", "KC005" (device_id "_" an integer), "email" (the
//            account's name, e-mail address or verified phone number),
//            "passwd" (Base64 of the password encrypted with the client's
//            setting "account"/"publicKey", RSA PKCS #1 v1.5, one key-size
//            block), optionally "env_token", "device_name", "app_version", "dfp".
// Answers:
//   "A00000"  {"data": {"authcookie", "userinfo": {"uid", "nickname", "phone",
//             "email"}}} with a new session
//   "P00117"  wrong name or password
//   "P00223"  {"data": {"data": {"token"}}}: slider verification first, when the
//             account asks for it ("sliderRequired" of /sim/accounts), after
//             3 wrong passwords within 10 minutes, and for an "env_token" that
//             is unknown, unverified, older than 5 minutes, used or another
//             account's; the password is then not looked at
//   "P00001"  a parameter is missing or malformed
// The private half of the key pair is tools/platform-sim/keys/login_private.pem
// (test use only); the simulator refuses to start when it does not match the
// configured public key.
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>

#include "../http_util.h"
#include "../service.h"
#include "platform_state.h"

#ifndef ZL_SIM_LOGIN_KEY
#define ZL_SIM_LOGIN_KEY ""
#endif

namespace sim {
namespace {

constexpr std::size_t kFailuresBeforeSlider = 3;
constexpr int64_t kFailureWindowSeconds = 600;

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

std::string Base64Of(const unsigned char* data, std::size_t size) {
  std::string out(4 * ((size + 2) / 3), '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  out.resize(written < 0 ? 0 : static_cast<std::size_t>(written));
  return out;
}

// Strict standard Base64 with padding; false for anything else.
bool DecodeBase64(const std::string& text, std::string* out) {
  if (text.empty() || text.size() % 4 != 0 ||
      text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") !=
          std::string::npos)
    return false;
  std::string bytes(text.size() / 4 * 3, '\0');
  const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                   reinterpret_cast<const unsigned char*>(text.data()),
                                   static_cast<int>(text.size()));
  if (size < 0) return false;
  std::size_t length = static_cast<std::size_t>(size);
  if (text.back() == '=') --length;
  if (text.size() > 1 && text[text.size() - 2] == '=') --length;
  bytes.resize(length);
  *out = std::move(bytes);
  return true;
}

PkeyPtr LoadPrivateKey(const std::string& path) {
  PkeyPtr none(nullptr, &EVP_PKEY_free);
  FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "r");
  if (!file) return none;
  EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  return PkeyPtr(key, &EVP_PKEY_free);
}

// Base64 of the DER SubjectPublicKeyInfo of a key.
std::string PublicKeyText(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  const int size = i2d_PUBKEY(key, &der);
  if (size <= 0) return {};
  std::string text = Base64Of(der, static_cast<std::size_t>(size));
  OPENSSL_free(der);
  return text;
}

bool IsDecimal(const std::string& text) {
  return !text.empty() && text.size() <= 20 &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

class LoginService final : public Service {
 public:
  explicit LoginService(const Context& context)
      : key_(LoadPrivateKey(ZL_SIM_LOGIN_KEY)), state_(PlatformState::Get(context)) {
    const std::string configured = context.Setting("account", "publicKey");
    if (configured.empty()) {
      std::cerr << "platform-sim: no \"account\"/\"publicKey\" setting; password sign-in refused\n";
      key_.reset();
      return;
    }
    if (!key_ || PublicKeyText(key_.get()) != configured) {
      std::cerr << "platform-sim: the sign-in key " << ZL_SIM_LOGIN_KEY
                << " is missing or does not match \"account\"/\"publicKey\"\n";
      std::exit(2);
    }
  }

  void AddRoutes(Routes& routes) override {
    const Handler login = [this](const httplib::Request& request, httplib::Response& response) {
      AnswerJson(response, SignIn(ParamsOf(request)));
    };
    routes.Get("/apis/reglogin/pc_login.action", login);
    routes.Post("/apis/reglogin/pc_login.action", login);
  }

 private:
  using Params = std::map<std::string, std::string>;

  Json::Value SignIn(const Params& params) {
    const std::string device = Field(params, "device_id");
    const std::string kc005 = Field(params, "KC005");
    if (!key_ || Field(params, "agenttype") != "82" || Field(params, "textKey") != "1" ||
        device.empty() || kc005.rfind(device + "_", 0) != 0 ||
        !IsDecimal(kc005.substr(device.size() + 1)))
      return Envelope("P00001", "参数错误");
    std::string password;
    if (!Decrypt(Field(params, "passwd"), &password)) return Envelope("P00001", "参数错误");

    const auto user = state_.FindUserBySignInName(Field(params, "email"));
    if (!user) return Envelope("P00117", "帐号或密码错误");
    const std::string token = Field(params, "env_token");
    const bool verified = !token.empty() && state_.SpendVerifyToken(token, user->uid);
    if (!verified && (user->slider_required || RecentFailures(user->uid) >= kFailuresBeforeSlider))
      return AskForSlider(user->uid);
    if (!token.empty() && !verified) return AskForSlider(user->uid);

    if (!SecretEquals(password, user->password)) {
      AddFailure(user->uid);
      return Envelope("P00117", "帐号或密码错误");
    }
    ClearFailures(user->uid);
    Json::Value data(Json::objectValue);
    data["authcookie"] = state_.NewSession(user->uid);
    Json::Value& info = data["userinfo"];
    info["uid"] = user->uid;
    info["nickname"] = user->nickname;
    info["phone"] = PhoneOf(*user);
    info["email"] = EmailOf(*user);
    return Envelope("A00000", "ok", data);
  }

  // The password of a Base64 block exactly the key's size.
  bool Decrypt(const std::string& text, std::string* password) const {
    std::string block;
    if (!DecodeBase64(text, &block) ||
        block.size() != static_cast<std::size_t>(EVP_PKEY_get_size(key_.get())))
      return false;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new(key_.get(), nullptr), &EVP_PKEY_CTX_free);
    std::size_t size = block.size();
    std::string plain(size, '\0');
    if (!context || EVP_PKEY_decrypt_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_decrypt(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &size,
                         reinterpret_cast<const unsigned char*>(block.data()), block.size()) <= 0)
      return false;
    plain.resize(size);
    *password = std::move(plain);
    return true;
  }

  Json::Value AskForSlider(const std::string& uid) {
    Json::Value data(Json::objectValue);
    data["data"]["token"] = state_.IssueVerifyToken(uid);
    return Envelope("P00223", "请完成安全验证", data);
  }

  std::size_t RecentFailures(const std::string& uid) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::deque<int64_t>& times = failures_[uid];
    while (!times.empty() && NowSeconds() - times.front() > kFailureWindowSeconds)
      times.pop_front();
    return times.size();
  }
  void AddFailure(const std::string& uid) {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_[uid].push_back(NowSeconds());
  }
  void ClearFailures(const std::string& uid) {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.erase(uid);
  }

  PkeyPtr key_;
  PlatformState& state_;
  std::mutex mutex_;
  std::map<std::string, std::deque<int64_t>> failures_;  // uid -> times of wrong passwords
};

[[maybe_unused]] const bool login_registered = RegisterService(
    "login", [](const Context& context) { return std::make_unique<LoginService>(context); });

}  // namespace
}  // namespace sim
