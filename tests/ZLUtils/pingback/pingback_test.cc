/*
 * Tests pingback sending and related helpers against the simulated server provided by
 * SimulatorTest. Each test installs the client's program folder, calls zl_common_init, and
 * exercises one of send_pingback, send_pingback_upload_buttons, get_param_kdsc or
 * open_url_with_authcookie. It then inspects the requests the simulator logged. The passport and
 * fixed-info records supply values such as the user id, version, client id and start tick that the
 * requests must carry.
 */
#include "ZLUtils/Pingback.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <regex>
#include <thread>

#include "ZLUtils/ComDef.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/fundo/values.h"
#include "platform/netvane/netvane.h"
#include "platform/os/paths.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/wait.h"

namespace fs = std::filesystem;

namespace {

// True only for a non-empty run of ASCII digits. A nonzero length also demands exactly that many
// characters, while 0 accepts any length.
bool IsDigits(const std::string& text, std::size_t length = 0) {
  return !text.empty() && (length == 0 || text.size() == length) &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The client's program folder holds settings that point at the simulator.
class PingbackTest : public zl::test::SimulatorTest {
 protected:
  // The base SetUp runs first so the simulator exists before the client's settings are installed
  // to point at it.
  void SetUp() override {
    SimulatorTest::SetUp();
    InstallClientAt(program_dir());
  }

  fs::path program_dir() const { return temp_.path() / "bin"; }

  zl::test::TempDir temp_;
};

TEST_F(PingbackTest, CommonKeysAreAddedAndWin) {
  zl_common_init();
  passport_info_record().userId = "u-42";
  const ZLFixedInfo& fixed = fixed_info_record();
  const auto before = std::time(nullptr);
  // Caller values for t and starttype pass through, and the spaces and & in "a b&c" arrive decoded
  // intact. The caller's v and pu are replaced by the version and the userId.
  send_pingback({{"t", "3"}, {"starttype", "a b&c"}, {"v", "caller"}, {"pu", "caller"}});

  const Json::Value pings = sim().WaitForRequests("/b");
  ASSERT_EQ(pings.size(), 1u);
  const Json::Value& q = pings[0]["query"];
  EXPECT_EQ(q["t"].asString(), "3");
  EXPECT_EQ(q["starttype"].asString(), "a b&c");
  EXPECT_EQ(q["v"].asString(), fixed.version);
  EXPECT_EQ(q["pu"].asString(), "u-42");
  const std::map<std::string, std::string> fixedKeys = {{"pf", "1"},
                                                        {"p", "11"},
                                                        {"p1", "116"},
                                                        {"c1", "0"},
                                                        {"s1", "1"},
                                                        {"nu", ""},
                                                        {"macid", fixed.clientId},
                                                        {"channelid", "000"},
                                                        {"u", fixed.macAddr},
                                                        {"aduid", fixed.flashMacAddr},
                                                        {"se", std::to_string(fixed.startTick)}};
  for (const auto& [key, value] : fixedKeys) {
    EXPECT_TRUE(q.isMember(key)) << key;
    EXPECT_EQ(q[key].asString(), value) << key;
  }
  // The seven extra keys are the four passed in plus e, ctm and rn.
  EXPECT_EQ(q.size(), fixedKeys.size() + 7);  // t starttype v pu e ctm rn
  EXPECT_TRUE(IsDigits(q["rn"].asString(), 17));
  const auto rn = std::stoll(q["rn"].asString());
  EXPECT_GE(rn, before);
  EXPECT_LE(rn, std::time(nullptr));
  // e and ctm must both be digit strings, with e no greater than ctm.
  ASSERT_TRUE(IsDigits(q["e"].asString()) && IsDigits(q["ctm"].asString()));
  EXPECT_LE(std::stoull(q["e"].asString()), std::stoull(q["ctm"].asString()));
  zl_common_uninit();
}

TEST_F(PingbackTest, PingsGoOutOnlyBetweenStartupAndShutdown) {
  // This ping comes before zl_common_init, so it is dropped, as are both pings sent after
  // zl_common_uninit.
  send_pingback({{"t", "before"}});
  zl_common_init();
  send_pingback({{"t", "during"}});
  EXPECT_EQ(sim().WaitForRequests("/b").size(), 1u);
  zl_common_uninit();
  send_pingback({{"t", "after"}});
  send_pingback_upload_buttons("after");
  // Requests does not wait, so the pause gives any late ping time to arrive before the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Json::Value pings = sim().Requests("/b");
  ASSERT_EQ(pings.size(), 1u);
  EXPECT_EQ(pings[0]["query"]["t"].asString(), "during");
}

TEST_F(PingbackTest, UploadButtonPingHasItsOwnKeys) {
  zl_common_init();
  fixed_info_record().SetDfp("dfp-1");
  send_pingback_upload_buttons("kvup_upload_click_browsebtn");
  const Json::Value pings = sim().WaitForRequests("/b");
  ASSERT_EQ(pings.size(), 1u);
  const Json::Value& q = pings[0]["query"];
  const ZLFixedInfo& fixed = fixed_info_record();
  // This ping uses its own key set. u is the client id rather than the MAC address, mv carries the
  // version, de carries the start tick, and pu is empty because no userId is set in this test.
  const std::map<std::string, std::string> expected = {{"t", "5"},
                                                       {"pf", "201"},
                                                       {"p", "11"},
                                                       {"p1", "114"},
                                                       {"a", "34"},
                                                       {"type", "pc"},
                                                       {"u", fixed.clientId},
                                                       {"mv", fixed.version},
                                                       {"pu", ""},
                                                       {"de", std::to_string(fixed.startTick)},
                                                       {"dfp", "dfp-1"},
                                                       {"clt", "kvup_upload_click_browsebtn"}};
  for (const auto& [key, value] : expected) EXPECT_EQ(q[key].asString(), value) << key;
  // os must be three dot-separated numbers. Together with rn and tm it makes up the three keys
  // beyond the expected map.
  EXPECT_TRUE(std::regex_match(q["os"].asString(), std::regex(R"(\d+\.\d+\.\d+)")));
  EXPECT_TRUE(IsDigits(q["rn"].asString(), 17));
  EXPECT_TRUE(IsDigits(q["tm"].asString()));
  EXPECT_EQ(q.size(), expected.size() + 3);
  zl_common_uninit();
}

// The simulator checks the signature with its own code and the same setting.
TEST_F(PingbackTest, KdscIsAcceptedByTheAccountSide) {
  zl_common_init();
  nvane::Client* client = nvane::GetNetvaneFactory()->GetSyncClient();
  // Sends the parameters plus kd_sc to /diag/kdsc synchronously. Only the code "A00000" in a JSON
  // reply counts as acceptance, so a non-JSON reply yields false.
  const auto check = [&](std::map<std::string, std::string> params, const std::string& kdsc) {
    params["kd_sc"] = kdsc;
    std::unique_ptr<nvane::Task> task(client->CreateTask(sim().Url("/diag/kdsc"), params));
    EXPECT_TRUE(client->Send(task.get()));
    auto* json = dynamic_cast<nvane::ResponseAsJson*>(task->GetReader());
    std::string code;
    if (json && json->GetJson()) json->GetJson()->GetString("code", &code);
    return code == "A00000";
  };
  const std::map<std::string, std::string> cases[] = {
      {{"b", "2"}, {"a", "1"}},
      {{"authcookie", "c&k=1"}, {"agenttype", "82"}, {"ptid", "01013531010000000000"}},
      {},
  };
  for (const auto& params : cases) {
    // Every signature is 64 characters, the empty set included. Appending to a, or adding a where
    // it was absent, makes the same signature fail, so the signature covers parameter values.
    const std::string kdsc = get_param_kdsc(params);
    EXPECT_EQ(kdsc.size(), 64u);
    EXPECT_TRUE(check(params, kdsc));
    auto changed = params;
    changed["a"] += "x";
    EXPECT_FALSE(check(changed, kdsc));
  }
  zl_common_uninit();
}

TEST_F(PingbackTest, AuthCookieUrlOpensThroughAOneTimeRedirect) {
  // A stand-in for the desktop's opener that notes the address it was given.
  const fs::path bin = temp_.path() / "fakebin";
  const fs::path opened = temp_.path() / "opened.txt";
  // The script writes to a .part file and then renames it, so the polling test never reads a
  // half-written address. Putting its folder first on PATH makes the client find it before any
  // system opener.
  zl::test::WriteTextFile(bin / "xdg-open",
                          "#!/bin/sh\nprintf '%s' \"$1\" > \"$ZL_TEST_OPENED.part\"\n"
                          "mv \"$ZL_TEST_OPENED.part\" \"$ZL_TEST_OPENED\"\n");
  chmod((bin / "xdg-open").c_str(), 0755);
  setenv("PATH", (bin.string() + ":" + getenv("PATH")).c_str(), 1);
  setenv("ZL_TEST_OPENED", opened.c_str(), 1);

  // The call returns false here, before zl_common_init.
  EXPECT_FALSE(open_url_with_authcookie("http://www.example.test/"));  // no passport yet
  zl_common_init();
  fixed_info_record().SetDfp("dfp-7");
  const std::string target = "http://www.example.test/iframe/bindphone?show_back=1&x=#top";
  // Both an empty cookie and one holding &, # and = must survive the round trip.
  for (const std::string& cookie : {std::string(""), std::string("ck&1#x=y")}) {
    SCOPED_TRACE("cookie " + cookie);
    fs::remove(opened);
    passport_info_record().authCookie = cookie;
    ASSERT_TRUE(open_url_with_authcookie(target));
    ASSERT_TRUE(zl::test::WaitUntil([&] { return fs::exists(opened); }));
    const std::string redirect = zl::test::ReadTextFile(opened);
    ASSERT_EQ(redirect.rfind("http://127.0.0.1:", 0), 0u) << redirect;
    EXPECT_EQ(redirect.find("ck"), std::string::npos);

    nvane::Client* client = nvane::GetNetvaneFactory()->GetSyncClient();
    std::unique_ptr<nvane::Task> follow(client->CreateTask(redirect, {}));
    client->Send(follow.get());
    // Following the redirect makes the simulator receive exactly five query keys. The cookie
    // arrives decoded intact, and cb_url equals the target including its fragment.
    const Json::Value logins = sim().WaitForRequests("/apis/reglogin/generate_tauthcookie.action");
    ASSERT_EQ(logins.size(), 1u);
    const Json::Value& q = logins[0]["query"];
    EXPECT_EQ(q["agenttype"].asString(), "82");
    EXPECT_EQ(q["authcookie"].asString(), cookie);
    EXPECT_EQ(q["ptid"].asString(), "01013531010000000000");
    EXPECT_EQ(q["dfp"].asString(), "dfp-7");
    EXPECT_EQ(q["cb_url"].asString(), target);
    EXPECT_EQ(q.size(), 5u);

    // The redirect serves once.
    std::unique_ptr<nvane::Task> again(client->CreateTask(redirect, {}));
    // A second follow of the same redirect fails. Clearing the log lets the next cookie's wait see
    // only its own request.
    EXPECT_FALSE(client->Send(again.get()));
    sim().launcher().ClearRequestLog();
  }
  // Neither the raw cookie nor its percent-encoded form may appear in the log file.
  const std::string log = zl::test::ReadTextFile(logging::GetLogFileFullPath());
  EXPECT_EQ(log.find("ck&1"), std::string::npos);
  EXPECT_EQ(log.find("ck%261"), std::string::npos);
  zl_common_uninit();
}

}  // namespace
