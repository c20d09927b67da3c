/*
 * Tests the updater's download layer. It covers the URL rule that decides which schemes and hosts
 * a request may use, log-safe URLs, file MD5 and digest matching, and CHttpDownload against two
 * kinds of server. The simulator serves HTTPS with its own test CA plus a plain listener, and
 * records the requests it saw. OneAnswerServer is a one-shot loopback server for raw answers, such
 * as a compressed body or one without a length. DownloadTest reuses one client, so each test
 * resets URL, rule and CA file through Client before downloading.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "KavoUpdate2/HttpDownload.h"
#include "KavoUpdate2/Md5.h"
#include "platform/fundo/md5.h"
#include "platform/fundo/strings.h"
#include "tests/support/hostile_files.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_environment.h"

namespace kavo {
namespace {

namespace fs = std::filesystem;
using zl::test::ReadTextFile;
using zl::test::SimulatorProcess;
using zl::test::TempDir;
using zl::test::WriteTextFile;

// One URL and the rule to judge it by: whether https is required, and whether plain http to a
// loopback host is then still allowed.
struct UrlCase {
  const char* url;
  bool https_required;
  bool allow_loopback_http;
  bool allowed;
};

void PrintTo(const UrlCase& c, std::ostream* out) {
  *out << c.url << (c.https_required ? " https" : "") << (c.allow_loopback_http ? " loopback" : "");
}

class UrlRuleTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlRuleTest, Judges) {
  const UrlCase& c = GetParam();
  EXPECT_EQ(IsUrlAllowed(c.url, {c.https_required, c.allow_loopback_http}), c.allowed);
}

// With https required, plain http passes only when loopback is allowed and the host is loopback:
// any 127.x address, [::1] or localhost. "127.0.0.1.example.com" is a name, not loopback. Schemes
// other than http and https always fail, and letter case in the scheme does not matter.
INSTANTIATE_TEST_SUITE_P(
    Cases, UrlRuleTest,
    ::testing::Values(UrlCase{"https://update.example.com/a.ini", true, false, true},
                      UrlCase{"http://update.example.com/a.ini", true, true, false},
                      UrlCase{"http://update.example.com/cityjson", false, false, true},
                      UrlCase{"http://127.0.0.1:8080/a.ini", true, false, false},
                      UrlCase{"http://127.0.0.1:8080/a.ini", true, true, true},
                      UrlCase{"http://127.9.9.9/a.ini", true, true, true},
                      UrlCase{"http://[::1]:8080/a.ini", true, true, true},
                      UrlCase{"http://localhost/a.ini", true, true, true},
                      UrlCase{"http://127.0.0.1.example.com/a.ini", true, true, false},
                      UrlCase{"http://10.0.0.1/a.ini", true, true, false},
                      UrlCase{"ftp://127.0.0.1/a.ini", false, false, false},
                      UrlCase{"file:///etc/passwd", false, false, false},
                      UrlCase{"HTTPS://Example.com/a", true, false, true},
                      UrlCase{"not a url", false, false, false}, UrlCase{"", false, false, false}));

// Port, query and fragment are all dropped, so a token in the query never reaches a log.
TEST(UrlForLogTest, LeavesOutTheQuery) {
  EXPECT_EQ(UrlForLog("https://h.example.com:8443/p/a.ini?token=secret#x"),
            "https://h.example.com/p/a.ini");
}

TEST(Md5Test, FilesOfEverySize) {
  const TempDir dir;
  const fs::path empty = dir.path() / "empty";
  WriteTextFile(empty, "");
  CMd5 md5;
  // This is the well-known MD5 of empty input, so an empty file gets a real digest, unlike a
  // missing one.
  EXPECT_EQ(md5.FileMd5(empty.wstring()), "d41d8cd98f00b204e9800998ecf8427e");

  // More than two pieces of the read buffer.
  std::string big(2500001, '\0');
  // Multiplying by 31 and adding 7 before truncation to char gives varying bytes, so a piece read
  // twice or skipped would change the digest.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + 7);
  const fs::path large = dir.path() / "large";
  WriteTextFile(large, big);
  EXPECT_EQ(md5.FileMd5(large.wstring()), base::MD5String(big));
  // A missing path and a folder both give an empty string rather than a digest.
  EXPECT_EQ(md5.FileMd5((dir.path() / "missing").wstring()), "");
  EXPECT_EQ(md5.FileMd5(dir.path().wstring()), "");  // a folder reads as nothing
}

// Each kind is planted in turn at the same path. A reader that opened it without checking could
// block on the FIFO or read without end from the device.
TEST(Md5Test, OnlyRegularFilesHaveADigest) {
  const TempDir dir;
  const fs::path file = dir.path() / "setup";
  CMd5 md5;
  for (const zl::test::Hostile kind :
       {zl::test::Hostile::kFifo, zl::test::Hostile::kDevZero, zl::test::Hostile::kFolder}) {
    zl::test::PlantHostile(file, kind, {});
    EXPECT_EQ(md5.FileMd5(file.wstring()), "");
  }
}

// Case is ignored. An empty expected digest never matches, not even an empty one, and a value one
// character short or with a non-hex character is refused.
TEST(Md5Test, MatchingIgnoresCaseButNeverMatchesNothing) {
  const std::string digest = "d41d8cd98f00b204e9800998ecf8427e";
  EXPECT_TRUE(Md5Matches(digest, "D41D8CD98F00B204E9800998ECF8427E"));
  EXPECT_FALSE(Md5Matches(digest, ""));
  EXPECT_FALSE(Md5Matches("", ""));
  EXPECT_FALSE(Md5Matches(digest, "d41d8cd98f00b204e9800998ecf8427"));
  EXPECT_FALSE(Md5Matches(digest, "d41d8cd98f00b204e9800998ecf8427g"));
}

// Percent-encodes every byte except ASCII letters, digits, '-', '.' and '_', using uppercase hex,
// so a whole URL fits in a query value. Example: ':' becomes "%3A" and '/' becomes "%2F".
std::string Escape(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
      escaped.push_back(static_cast<char>(c));
    } else {
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 0xF];
    }
  }
  return escaped;
}

// A gzip body of `matches` * 258 + 1 zero bytes in fixed-Huffman deflate: one
// literal, then back-references of length 258 at distance 1 (13 bits each, a
// ratio of about 160). The trailer's CRC is left 0: a refusing client never
// gets that far.
std::string GzipBomb(std::size_t matches) {
  // The fixed ten-byte gzip member header comes before the deflate stream.
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  uint32_t bits = 0;
  int count = 0;
  // Bits collect in `bits` from the lowest free position up. Whenever eight are waiting, the low
  // byte is appended, so `count` stays below 8 between calls.
  const auto put = [&](uint32_t value, int length) {  // LSB first
    bits |= value << count;
    count += length;
    while (count >= 8) {
      out.push_back(static_cast<char>(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  };
  const auto code = [&](uint32_t value, int length) {  // Huffman codes go MSB first
    // Sending one bit at a time from the top puts the code into the stream in the opposite order
    // to the values that put writes whole.
    for (int i = length - 1; i >= 0; --i) put((value >> i) & 1, 1);
  };
  put(1, 1);      // final block
  put(1, 2);      // fixed codes
  code(0x30, 8);  // literal 0
  for (std::size_t i = 0; i < matches; ++i) {
    code(0xC5, 8);  // length 258 (code 285)
    code(0, 5);     // distance 1
  }
  code(0, 7);  // end of block
  // Zero bits fill the last partial byte so the trailer starts on a byte boundary.
  if (count > 0) put(0, 8 - count);
  // Example: 1040447 matches, as the bomb test uses, give 268435327 bytes; the four bytes below
  // store this size modulo 2^32, lowest byte first.
  const uint64_t size = matches * 258 + 1;
  for (int i = 0; i < 4; ++i) out.push_back('\0');
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
  return out;
}

// A plain HTTP server on loopback that answers one request with `answer`.
class OneAnswerServer {
 public:
  // Binding to port 0 lets the kernel pick a free loopback port, which getsockname then reads
  // back. If any step fails, the constructor returns with port_ still 0 and no thread started.
  explicit OneAnswerServer(std::string answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // Shutting the listener down first makes an accept4 still waiting in Serve return, so the join
  // cannot hang when no client connected. The descriptor is closed only after the thread is done
  // with it.
  ~OneAnswerServer() {
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  // Copying is deleted because the serving thread captures this.
  OneAnswerServer(const OneAnswerServer&) = delete;
  OneAnswerServer& operator=(const OneAnswerServer&) = delete;

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  // Serves exactly one connection. It reads until the blank line that ends the headers, or until
  // the peer stops sending, and ignores what was asked. It then sends the whole answer and closes,
  // which also marks the body's end for an answer without a length.
  void Serve() {
    const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) return;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(peer, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t sent = 0;
    while (sent < answer_.size()) {
      // MSG_NOSIGNAL makes a write to a peer that already hung up return an error instead of
      // raising SIGPIPE, which would end the test process.
      const ssize_t n = ::send(peer, answer_.data() + sent, answer_.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::close(peer);
  }

  const std::string answer_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Content-Length always matches the body; `headers` must end each of its lines in "\r\n" itself,
// as the callers do.
std::string HttpAnswer(const std::string& headers, const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers +
         "Connection: close\r\n\r\n" + body;
}

// Downloads against the simulator: HTTPS with its test CA, plus a plain listener.
class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sim_.ok()); }

  std::string Https(const std::string& path) const { return sim_.Url(path); }
  std::string Http(const std::string& path) const { return sim_.PlainUrl(path); }

  // Each call resets URL, rule and CA file on the shared client_ and returns it; settings made
  // directly on client_, such as SetMaxBytes, are left as they were. The default rule requires
  // https and refuses plain loopback http.
  CHttpDownload& Client(const std::string& url, UrlRule rule = {true, false}) {
    client_.SetUrl(base::UTF8ToWide(url));
    client_.SetRule(rule);
    client_.SetCaFile(sim_.ca_file());
    return client_;
  }

  fs::path Target() const { return dir_.path() / "target"; }

  SimulatorProcess sim_;
  TempDir dir_;
  CHttpDownload client_;
};

TEST_F(DownloadTest, HttpsIntoFileAndMemory) {
  // Downloads first to the file target, then to memory; "old" in text must be replaced, not
  // appended to, for starts_with to hold.
  ASSERT_TRUE(Client(Https("/diag/download?size=70000")).Download(Target().wstring()));
  EXPECT_EQ(fs::file_size(Target()), 70000u);
  std::string text = "old";
  ASSERT_TRUE(Client(Https("/cityjson")).Download(&text));
  EXPECT_TRUE(text.starts_with("var returnCitySN = {")) << text;
}

TEST_F(DownloadTest, TlsIsVerified) {
  // A separate client with no CA file set, so the simulator's certificate must fail verification
  // and the string stays empty.
  CHttpDownload client;
  client.SetUrl(base::UTF8ToWide(Https("/cityjson")));
  client.SetRule({true, false});
  std::string text;
  EXPECT_FALSE(client.Download(&text));  // the test CA is not trusted by default
  EXPECT_TRUE(text.empty());
}

TEST_F(DownloadTest, PlainHttpOnlyFromLoopbackWhenAllowed) {
  WriteTextFile(Target(), "earlier content");
  // The refusal comes before any request: the simulator logs none, yet the earlier file content is
  // gone.
  EXPECT_FALSE(Client(Http("/cityjson")).Download(Target().wstring()));
  EXPECT_EQ(fs::file_size(Target()), 0u);  // emptied all the same
  EXPECT_EQ(sim_.Requests("/cityjson").size(), 0u);

  ASSERT_TRUE(Client(Http("/cityjson"), {true, true}).Download(Target().wstring()));
  EXPECT_GT(fs::file_size(Target()), 0u);
  // Outside loopback plain http is refused before anything is sent.
  EXPECT_FALSE(Client("http://192.0.2.10:9/a.ini", {true, true}).Download(Target().wstring()));
}

TEST_F(DownloadTest, ErrorStatusFailsAndLeavesNothing) {
  testing::internal::CaptureStderr();
  const bool ok = Client(Https("/diag/status?code=404&body=missing")).Download(Target().wstring());
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ok);
  EXPECT_EQ(fs::file_size(Target()), 0u);
  // The log line is matched as written, including its "No error" text, so changing that message
  // breaks this test.
  EXPECT_NE(errors.find("curl_easy_perform() failed: No error\n"), std::string::npos) << errors;
}

TEST_F(DownloadTest, RedirectsAreFollowedAndChecked) {
  const std::string target = Https("/diag/download?size=10");
  std::string text;
  // The redirect target travels escaped in the query, and following it lands on a 10-byte
  // download.
  ASSERT_TRUE(Client(Https("/diag/redirect?to=" + Escape(target))).Download(&text));
  EXPECT_EQ(text.size(), 10u);

  // To plain http, to another scheme: refused at the redirect.
  const std::string plain = Http("/diag/download?size=10");
  EXPECT_FALSE(Client(Https("/diag/redirect?to=" + Escape(plain))).Download(&text));
  EXPECT_TRUE(text.empty());
  EXPECT_FALSE(Client(Https("/diag/redirect?to=" + Escape("file:///etc/passwd"))).Download(&text));
  // Only the first, accepted redirect reached the download path; the refused ones were stopped
  // before their targets were fetched.
  EXPECT_EQ(sim_.Requests("/diag/download").size(), 1u);

  // With loopback http allowed, a redirect from https to plain http on loopback is followed.
  ASSERT_TRUE(Client(Https("/diag/redirect?to=" + Escape(plain)), {true, true}).Download(&text));
  EXPECT_EQ(text.size(), 10u);
}

TEST_F(DownloadTest, SendsExtraHeaders) {
  CHttpDownload& client = Client(Https("/diag/echo"));
  client.AddHeader("User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; KavoUpdate)");
  std::string text;
  ASSERT_TRUE(client.Download(&text));
  const Json::Value requests = sim_.Requests("/diag/echo");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["headers"]["User-Agent"].asString(),
            "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; KavoUpdate)");
}

TEST_F(DownloadTest, UnreachableServerFails) {
  std::string text;
  EXPECT_FALSE(Client("https://127.0.0.1:1/a.ini").Download(&text));
}

TEST_F(DownloadTest, CompressedAnswersAreRefusedUndecoded) {
  // 1.3 MB that would decode to 256 MiB.
  const std::string bomb = GzipBomb((256u << 20) / 258);
  // "GZIP" checks that the encoding name is matched without regard to case.
  for (const char* encoding : {"gzip", "deflate", "br", "GZIP"}) {
    SCOPED_TRACE(encoding);
    OneAnswerServer server(HttpAnswer(std::string("Content-Encoding: ") + encoding + "\r\n", bomb));
    std::string text = "old";
    // SetMaxBytes is called on client_ before Client, which does not reset it, so the cap applies
    // to each download. Rule {false, false} lets plain http reach this loopback server.
    client_.SetMaxBytes(64u << 10);
    EXPECT_FALSE(Client(server.Url("/cityjson"), {false, false}).Download(&text));
    EXPECT_TRUE(text.empty());
  }
  // Identity encoding means no compression, and that body is accepted as it is.
  OneAnswerServer plain(HttpAnswer("Content-Encoding: identity\r\n", "{\"data\": {}}"));
  std::string text;
  ASSERT_TRUE(Client(plain.Url("/cityjson"), {false, false}).Download(&text));
  EXPECT_EQ(text, "{\"data\": {}}");
}

TEST_F(DownloadTest, AnswersOverTheCapFailAndLeaveNothing) {
  // The cap is inclusive: 70000 bytes pass, while 70001 fail and leave the string empty.
  client_.SetMaxBytes(70000);
  std::string text;
  ASSERT_TRUE(Client(Https("/diag/download?size=70000")).Download(&text));
  EXPECT_EQ(text.size(), 70000u);
  EXPECT_FALSE(Client(Https("/diag/download?size=70001")).Download(&text));
  EXPECT_TRUE(text.empty());
  EXPECT_FALSE(Client(Https("/diag/download?size=1073741824")).Download(Target().wstring()));
  EXPECT_EQ(fs::file_size(Target()), 0u);
  // Without a length in advance the cap holds all the same.
  OneAnswerServer unsized("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(70001, 'x'));
  EXPECT_FALSE(Client(unsized.Url("/a.ini"), {false, false}).Download(&text));
  EXPECT_TRUE(text.empty());
}

// Each kind is planted at the target in turn, and the download must fail without waiting on it.
TEST_F(DownloadTest, ATargetThatIsNoRegularFileIsNeverWaitedOn) {
  for (const zl::test::Hostile kind :
       {zl::test::Hostile::kFifo, zl::test::Hostile::kFolder, zl::test::Hostile::kDevZero}) {
    zl::test::PlantHostile(Target(), kind, {});
    EXPECT_FALSE(Client(Https("/diag/download?size=10")).Download(Target().wstring()));
  }
}

}  // namespace
}  // namespace kavo
