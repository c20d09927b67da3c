// Statistics pings, the account-service request signature ("kd_sc") and the
// token-login address that opens a platform page signed in.
#pragma once

#include <map>
#include <string>

// Sends a ping to the statistics endpoint through the shared HTTP client with
// the common keys added (they replace the caller's keys of the same name) and
// returns at once. Dropped before zl_common_init and after zl_common_uninit.
// Any thread.
void send_pingback(const std::map<std::string, std::string>& keys);
// The upload-button ping: its own keys and "clt".
void send_pingback_upload_buttons(const std::string& clt);

// The "kd_sc" value for these request parameters: HMAC-SHA256 (lower-case
// hex) of "key=value&..." in ascending key order, keyed with the setting
// "sign"/"kdscKey".
std::string get_param_kdsc(const std::map<std::string, std::string>& params);

// Opens `url` in the default browser through the account service's
// token-login address, so that the page opens signed in. False only when the
// passport record is not registered. The address, which holds the account
// cookie, is handed to the browser by a one-time redirect from loopback, never
// on a command line.
bool open_url_with_authcookie(const std::string& url);

namespace zl_ping {

// The shared HTTP client of the common environment: started by
// zl_common_init (with the HTTP library), stopped and deleted by
// zl_common_uninit (and the library with it).
void start_shared_http_client();
void stop_shared_http_client();

// The token-login address for `url`, every value percent-escaped.
std::string token_login_url(const std::string& url);

}  // namespace zl_ping
