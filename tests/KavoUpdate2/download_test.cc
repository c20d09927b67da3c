#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "KavoUpdate2/HttpDownload.h"
#include "KavoUpdate2/Md5.h"
#include "platform/fundo/md5.h"
#include "platform/fundo/strings.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_environment.h"

namespace kavo {
namespace {

namespace fs = std::filesystem;
using zl::test::ReadTextFile;
using zl::test::SimulatorProcess;
using zl::test::TempDir;
using zl::test::WriteTextFile;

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

TEST(LoopbackHostTest, Forms) {
  EXPECT_TRUE(IsLoopbackHost("LOCALHOST"));
  EXPECT_TRUE(IsLoopbackHost("[::ffff:127.0.0.1]"));
  EXPECT_FALSE(IsLoopbackHost("[::ffff:10.0.0.1]"));
  EXPECT_FALSE(IsLoopbackHost("128.0.0.1"));
  EXPECT_FALSE(IsLoopbackHost("localhost.example.com"));
}

TEST(UrlForLogTest, LeavesOutTheQuery) {
  EXPECT_EQ(UrlForLog("https://h.example.com:8443/p/a.ini?token=secret#x"),
            "https://h.example.com/p/a.ini");
}

TEST(Md5Test, FilesOfEverySize) {
  const TempDir dir;
  const fs::path empty = dir.path() / "empty";
  WriteTextFile(empty, "");
  CMd5 md5;
  EXPECT_EQ(md5.FileMd5(empty.wstring()), "d41d8cd98f00b204e9800998ecf8427e");

  // More than two pieces of the read buffer.
  std::string big(2500001, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + 7);
  const fs::path large = dir.path() / "large";
  WriteTextFile(large, big);
  EXPECT_EQ(md5.FileMd5(large.wstring()), base::MD5String(big));
  EXPECT_EQ(md5.FileMd5((dir.path() / "missing").wstring()), "");
  EXPECT_EQ(md5.FileMd5(dir.path().wstring()), "");  // a folder reads as nothing
}

TEST(Md5Test, MatchingIgnoresCaseButNeverMatchesNothing) {
  const std::string digest = "d41d8cd98f00b204e9800998ecf8427e";
  EXPECT_TRUE(Md5Matches(digest, "D41D8CD98F00B204E9800998ECF8427E"));
  EXPECT_FALSE(Md5Matches(digest, ""));
  EXPECT_FALSE(Md5Matches("", ""));
  EXPECT_FALSE(Md5Matches(digest, "d41d8cd98f00b204e9800998ecf8427"));
  EXPECT_FALSE(Md5Matches(digest, "d41d8cd98f00b204e9800998ecf8427g"));
}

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

// Downloads against the simulator: HTTPS with its test CA, plus a plain listener.
class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sim_.ok()); }

  std::string Https(const std::string& path) const { return sim_.Url(path); }
  std::string Http(const std::string& path) const { return sim_.PlainUrl(path); }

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
  ASSERT_TRUE(Client(Https("/diag/download?size=70000")).Download(Target().wstring()));
  EXPECT_EQ(fs::file_size(Target()), 70000u);
  std::string text = "old";
  ASSERT_TRUE(Client(Https("/cityjson")).Download(&text));
  EXPECT_TRUE(text.starts_with("var returnCitySN = {")) << text;
}

TEST_F(DownloadTest, TlsIsVerified) {
  CHttpDownload client;
  client.SetUrl(base::UTF8ToWide(Https("/cityjson")));
  client.SetRule({true, false});
  std::string text;
  EXPECT_FALSE(client.Download(&text));  // the test CA is not trusted by default
  EXPECT_TRUE(text.empty());
}

TEST_F(DownloadTest, PlainHttpOnlyFromLoopbackWhenAllowed) {
  WriteTextFile(Target(), "earlier content");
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
  EXPECT_NE(errors.find("curl_easy_perform() failed: No error\n"), std::string::npos) << errors;
}

TEST_F(DownloadTest, RedirectsAreFollowedAndChecked) {
  const std::string target = Https("/diag/download?size=10");
  std::string text;
  ASSERT_TRUE(Client(Https("/diag/redirect?to=" + Escape(target))).Download(&text));
  EXPECT_EQ(text.size(), 10u);

  // To plain http, to another scheme: refused at the redirect.
  const std::string plain = Http("/diag/download?size=10");
  EXPECT_FALSE(Client(Https("/diag/redirect?to=" + Escape(plain))).Download(&text));
  EXPECT_TRUE(text.empty());
  EXPECT_FALSE(Client(Https("/diag/redirect?to=" + Escape("file:///etc/passwd"))).Download(&text));
  EXPECT_EQ(sim_.Requests("/diag/download").size(), 1u);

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

}  // namespace
}  // namespace kavo
