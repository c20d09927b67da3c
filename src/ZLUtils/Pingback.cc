/*
 * Sends usage pings to the statistics service and opens web pages signed in. Pings go through one
 * shared netvane client to an address from the fixed settings; zl_ping::start_shared_http_client
 * sets both and stop_shared_http_client clears them under g_lock, so a ping sent before the start
 * or after the stop is dropped. open_url_with_authcookie gives the browser only a loopback address
 * with a random path, and that address answers once with a redirect to the token sign-in address
 * that carries the auth cookie.
 */
#include "ZLUtils/Pingback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "ZLUtils/ComDef.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/string_util.h"
#include "platform/fundo/sys_info.h"
#include "platform/netvane/netvane.h"
#include "platform/os/system.h"

namespace {

constexpr char kTokenLoginPath[] = "/apis/reglogin/generate_tauthcookie.action";
// How long the loopback listener waits for its one request before its thread closes it.
constexpr auto kRedirectLifetime = std::chrono::seconds(120);

// The shared client and the statistics address, both set at start-up. Pings
// may come from any thread, so they are reached under the lock.
std::mutex g_lock;
nvane::Client* g_client = nullptr;
// The service address plus "/b"; it is empty when the fixed setting is missing, which also drops
// pings.
std::string g_statisticsUrl;

std::string FixedSetting(const char* section, const char* key) {
  auto* config = GetSharedObject<ZLPersistConfig>("ZLPersistConfig");
  return config ? config->GetFixedString(section, key) : std::string();
}

std::string Unsigned(uint32_t value) { return base::StringPrintf("%u", value); }

// Seconds since the epoch, padded to 17 digits: 1234567890 gives "00000001234567890".
std::string SecondsNow() {
  return base::StringPrintf("%017u", static_cast<unsigned>(std::time(nullptr)));
}

void SendToStatistics(const std::map<std::string, std::string>& keys) {
  // The lock is held through Send, so stop_shared_http_client cannot delete the client in the
  // middle of a send.
  std::lock_guard<std::mutex> lock(g_lock);
  if (!g_client || g_statisticsUrl.empty()) return;
  nvane::Task* task = g_client->CreateTask(g_statisticsUrl, keys);
  // Without a handler the library deletes the task when it ends.
  if (!g_client->Send(task)) delete task;
}

// "major.minor.build" of the operating system (the kernel release here).
std::string OsVersionNumbers() {
  // Missing parts stay 0 and anything after the third number is dropped, so "6.5" gives "6.5.0"
  // and "6.5.0-generic" gives "6.5.0".
  int major = 0, minor = 0, build = 0;
  std::sscanf(base::SysInfo::OperatingSystemVersion().c_str(), "%d.%d.%d", &major, &minor, &build);
  return base::StringPrintf("%d.%d.%d", major, minor, build);
}

// The user id that owns the loopback TCP socket at `peer` talking to `local`,
// from /proc/net/tcp; -1 when it is not found.
long LoopbackPeerUid(const sockaddr_in& peer, const sockaddr_in& local) {
  // Prints addresses the way /proc/net/tcp does: the in-memory address as one hex number and the
  // port in hex, so port 8080 becomes "1F90".
  const std::string peerText =
      base::StringPrintf("%08X:%04X", peer.sin_addr.s_addr, ntohs(peer.sin_port));
  const std::string localText =
      base::StringPrintf("%08X:%04X", local.sin_addr.s_addr, ntohs(local.sin_port));
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column titles
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, localAddress, remoteAddress, state, queues, timer, retransmits;
    long uid = -1;
    // The eighth field is the owner's uid; a short line leaves it at -1.
    fields >> slot >> localAddress >> remoteAddress >> state >> queues >> timer >> retransmits >>
        uid;
    // The connecting socket's row has the peer as its local end and this server's socket as its
    // remote end.
    if (localAddress == peerText && remoteAddress == localText) return uid;
  }
  return -1;
}

// Answers one request on `client`: the redirect when the path is the token
// and the peer is this user, else 404. True when the redirect was served.
bool AnswerRedirect(int client, const std::string& path, const std::string& target) {
  // A five-second receive limit keeps a silent client from holding the only serving thread; when
  // it runs out, recv fails and the request counts as unserved.
  const timeval limit{5, 0};
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string head;
  char buffer[2048];
  // Reads until the blank line that ends the headers or until 16384 bytes, then judges the request
  // on what has arrived.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
    const ssize_t count = recv(client, buffer, sizeof buffer, 0);
    if (count <= 0) return false;
    head.append(buffer, static_cast<std::size_t>(count));
  }
  sockaddr_in peer{}, local{};
  socklen_t length = sizeof peer;
  getpeername(client, reinterpret_cast<sockaddr*>(&peer), &length);
  length = sizeof local;
  getsockname(client, reinterpret_cast<sockaddr*>(&local), &length);
  // The trailing space makes the path match whole, so a longer path that starts with the token
  // gets 404.
  const bool ours = head.rfind("GET " + path + " ", 0) == 0 &&
                    LoopbackPeerUid(peer, local) == static_cast<long>(getuid());
  const std::string answer =
      ours
          ? "HTTP/1.1 302 Found\r\nLocation: " + target +
                "\r\nCache-Control: no-store\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
          : std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
  return ours;
}

// Serves one redirect to `target` from a random path on loopback for a while;
// the address to open, or empty when no socket could be opened.
std::string ServeOneRedirect(const std::string& target) {
  // The zeroed address asks for port 0, so the system picks a free port, which getsockname reads
  // back into `address`.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  unsigned char token[16];
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 8) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      RAND_bytes(token, sizeof token) != 1) {
    if (listener >= 0) close(listener);
    LOG(ERROR) << "cannot open the sign-in redirect on loopback";
    return {};
  }
  // Sixteen random bytes give a 32-character hex path.
  const std::string path = base::StringPrintf("/%s", base::HexEncode(token, sizeof token).c_str());
  std::thread([listener, path, target] {
    const auto deadline = std::chrono::steady_clock::now() + kRedirectLifetime;
    bool served = false;
    // The loop ends after one redirect or at the deadline. The 500 ms poll checks the deadline
    // twice a second, and each 404 keeps the listener waiting.
    while (!served && std::chrono::steady_clock::now() < deadline) {
      pollfd watch{listener, POLLIN, 0};
      if (poll(&watch, 1, 500) <= 0) continue;
      const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      served = AnswerRedirect(client, path, target);
      close(client);
    }
    close(listener);
  }).detach();
  return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + path;
}

}  // namespace

// Copies the caller's keys, then writes every common key over any caller key of the same name;
// other caller keys are sent as given.
void send_pingback(const std::map<std::string, std::string>& callerKeys) {
  std::map<std::string, std::string> keys = callerKeys;
  const ZLFixedInfo& fixed = fixed_info_record();
  // In the order of the common keys; each replaces the caller's.
  const std::pair<const char*, std::string> common[] = {
      {"pf", "1"},
      {"p", "11"},
      {"p1", "116"},
      {"c1", "0"},
      {"s1", "1"},
      {"macid", fixed.clientId},
      {"channelid", fixed.channelId},
      {"nu", ""},
      {"e", Unsigned(os::TickCount())},
      {"se", Unsigned(fixed.startTick)},
      {"u", fixed.macAddr},
      {"pu", passport_info_record().userId},
      {"aduid", fixed.flashMacAddr},
      {"ctm", Unsigned(os::TickCount())},
      {"rn", SecondsNow()},
      {"v", fixed.version},
  };
  for (const auto& [key, value] : common) keys.insert_or_assign(key, value);
  SendToStatistics(keys);
}

void send_pingback_upload_buttons(const std::string& clt) {
  const ZLFixedInfo& fixed = fixed_info_record();
  const std::string now = SecondsNow();
  SendToStatistics({{"t", "5"},
                    {"pf", "201"},
                    {"p", "11"},
                    {"p1", "114"},
                    {"u", fixed.clientId},
                    {"rn", now},
                    {"a", "34"},
                    {"type", "pc"},
                    {"mv", fixed.version},
                    {"os", OsVersionNumbers()},
                    {"pu", passport_info_record().userId},
                    {"de", Unsigned(fixed.startTick)},
                    {"dfp", fixed.GetDfp()},
                    {"tm", Unsigned(static_cast<uint32_t>(std::time(nullptr)))},
                    {"clt", clt}});
}

// Joins the pairs as "key=value" with "&", without escaping, in the map's sorted key order, so
// {b:2, a:1} signs "a=1&b=2". The HMAC-SHA256 under the fixed "sign"/"kdscKey" setting comes back
// as 64 lowercase hex characters.
std::string get_param_kdsc(const std::map<std::string, std::string>& params) {
  std::string text;
  text.reserve(1024);
  for (const auto& [key, value] : params) text += key + "=" + value + "&";
  if (!text.empty()) text.pop_back();
  const std::string key = FixedSetting("sign", "kdscKey");
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &size);
  return base::ToLowerASCII(base::HexEncode(digest, size));
}

// False only when no "ZLPassportInfo" is shared. When the loopback redirect cannot open, nothing
// is opened and the answer is still true.
bool open_url_with_authcookie(const std::string& url) {
  if (!getShareDataManager()->Get("ZLPassportInfo")) return false;
  const std::string redirect = ServeOneRedirect(zl_ping::token_login_url(url));
  if (!redirect.empty()) open_url(redirect);
  return true;
}

namespace zl_ping {

std::string token_login_url(const std::string& url) {
  const ZLFixedInfo& fixed = fixed_info_record();
  const ZLPassportInfo& passport = passport_info_record();
  return FixedSetting("service", "AccountService") + kTokenLoginPath +
         "?agenttype=82&authcookie=" + nvane::url_escape(passport.authCookie) +
         "&ptid=" + nvane::url_escape(fixed.ptid) + "&dfp=" + nvane::url_escape(fixed.GetDfp()) +
         "&cb_url=" + nvane::url_escape(url);
}

// Can be called again: each call inits the factory and re-reads the statistics address, but the
// client is made only once.
void start_shared_http_client() {
  nvane::Factory* factory = nvane::GetNetvaneFactory();
  factory->Init();
  const std::string statistics = FixedSetting("service", "StatisticsService");
  std::lock_guard<std::mutex> lock(g_lock);
  g_statisticsUrl = statistics.empty() ? std::string() : statistics + "/b";
  if (!g_client) g_client = factory->CreateClient("");
}

// The client is taken out under the lock, so a ping already sending finishes first and later pings
// find none. It is stopped and deleted outside the lock, and the factory is uninited even when no
// client was made.
void stop_shared_http_client() {
  nvane::Client* client = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    client = g_client;
    g_client = nullptr;
  }
  if (client) {
    client->Stop();
    delete client;
  }
  nvane::GetNetvaneFactory()->Uninit();
}

}  // namespace zl_ping
