// The web data cache against the simulator: categories and the size limit
// with their cache files, privileges, the published videos and their covers.
#include <gtest/gtest.h>
#include <json/json.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>

#include "ZLUpload/Model/UploadTaskManager.h"
#include "ZLUpload/Model/WebFolderManager.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"
#include "tests/ZLUpload/engine/upload_fixture.h"
#include "tests/support/hostile_files.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Seconds in seven days (7 × 86400); a freshly fetched category tree is written with an expiry
// this far past the moment of writing.
constexpr int64_t kWeek = 604800;

// Current wall-clock time in whole seconds, the unit that the cache files' expire fields and the
// passport's upload day are compared in.
int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// The answer of a finished request as JSON.
Json::Value AnswerOf(nvane::Task* task) {
  // Only a reader that kept the body as a string can be parsed; with any other reader, or none,
  // the answer is a null Json::Value, so checks see missing fields.
  auto* reader = dynamic_cast<nvane::ResponseAsString*>(task->GetReader());
  return reader ? ReadJsonText(reader->GetString()) : Json::Value();
}

class WebFolderTest : public UploadSimTest {
 protected:
  // The application data root as a UTF-8 path; upload_catagory.json, upload_config.json and
  // cover/covers.json are all planted and inspected under it.
  fs::path Root() const { return fs::path(base::WideToUTF8(get_app_data_root_path())); }

  // A signed-in user with an access token (the task manager obtains it).
  void SignIn() {
    // Creating and initialising the task manager against BaseDir is what signs the user in; tests
    // that need uid-bound requests call this before they build a WebFolderManager.
    manager_ = std::make_unique<UploadTaskManager>();
    ASSERT_TRUE(manager_->Init(BaseDir()));
  }

  // Runs a request of the cache and waits for its answer on this loop.
  Json::Value Await(const std::function<void(WebRequestCallback)>& send) {
    // answer and done live on this frame and are captured by reference, so the callback has to run
    // before Await returns; PumpUntil drives this loop until done flips, and on a timeout the test
    // fails and a null answer is returned.
    Json::Value answer;
    bool done = false;
    // Taken before sending so that the callback can check it was delivered on the sending thread
    // and not on the HTTP thread.
    const auto thread = std::this_thread::get_id();
    send(WebRequestCallback([&](nvane::Task* task) {
      EXPECT_EQ(std::this_thread::get_id(), thread) << "answers come on the caller's loop";
      answer = AnswerOf(task);
      done = true;
    }));
    EXPECT_TRUE(PumpUntil([&] { return done; }));
    return answer;
  }

  // The task manager is released before the base fixture tears down, so nothing it owns outlives
  // the simulator.
  void TearDown() override {
    manager_.reset();
    UploadSimTest::TearDown();
  }

  std::unique_ptr<UploadTaskManager> manager_;
};

TEST_F(WebFolderTest, CategoriesAreFetchedCachedAndQueried) {
  {
    // This first manager starts with no cache file and so must fetch the tree from the simulator;
    // its scope ends before the cache file is read.
    WebFolderManager web;
    ASSERT_TRUE(web.Init());
    ASSERT_TRUE(PumpUntil([&] { return web.HasCategories(); }));
    // The tree has six level-1 entries; entry 4 has three children, among them 401, whose child
    // 4011 sits at level 3.
    EXPECT_EQ(web.GetCategoriesByLevel(1).size(), 6u);
    const UploadCategoryMap children = web.GetChildCategories(4);
    EXPECT_EQ(children.size(), 3u);
    EXPECT_TRUE(children.count(401));
    EXPECT_EQ(web.GetCategoryName(401), L"动画");
    // Unknown ids give an empty name, parent -1 and level 0.
    EXPECT_EQ(web.GetCategoryName(999), L"");
    EXPECT_EQ(web.GetParentCategory(4011), 401);
    EXPECT_EQ(web.GetParentCategory(999), -1);
    // A path lists names from the top down, joined by one space: 401's parent is 4, so its path is
    // 4's name, a space, then 401's name. An unknown id gives a lone space, while id 0 gives an
    // empty string.
    EXPECT_EQ(web.GetCategoryPath(401), L"动漫 动画");
    EXPECT_EQ(web.GetCategoryPath(999999), L" ");
    EXPECT_EQ(web.GetCategoryPath(0), L"");
    EXPECT_EQ(web.GetCategoryLevel(4011), 3);
    EXPECT_EQ(web.GetCategoryLevel(999), 0);
    EXPECT_EQ(web.GetCategoryLevel(-1), 0);
    EXPECT_EQ(web.FindCategoryByName(L"热血"), 4011);
    EXPECT_EQ(web.FindCategoryByName(L"漫画"), 4021);
    // A name that matches nothing gives 0, not -1.
    EXPECT_EQ(web.FindCategoryByName(L"nothing"), 0);
    web.Uninit();
  }
  // The fetched tree was saved with the success code and an expiry one week ahead; the 5-second
  // tolerance covers the time between that write and this read.
  const Json::Value cache = ReadJsonText(ReadTextFile(Root() / "upload_catagory.json"));
  EXPECT_EQ(cache["code"].asString(), "A00000");
  EXPECT_NEAR(static_cast<double>(cache["expire"].asInt64()), static_cast<double>(Now() + kWeek),
              5);

  // A second manager has categories as soon as Init returns, and after 200 ms the log still holds
  // only the first fetch, so a fresh cache file suppresses the request.
  WebFolderManager cached;
  ASSERT_TRUE(cached.Init());
  EXPECT_TRUE(cached.HasCategories());
  PumpFor(milliseconds(200));
  EXPECT_EQ(CountRequests("/api/ugc/tags"), 1);
  cached.Uninit();
}

TEST_F(WebFolderTest, ACacheFileServesUntilItsExpirySecond) {
  // A small tree unlike the simulator's: one level-2 node and two level-3 children, where one
  // child's name contains the other's, so that a name lookup must pick the exact match.
  const char* tree = R"([{"id": 30, "tagName": "X", "parentId": 0, "tagLevel": 2, "subTags": [
      {"id": 3001, "tagName": "少年热血", "parentId": 30, "tagLevel": 3, "subTags": []},
      {"id": 3002, "tagName": "热血", "parentId": 30, "tagLevel": 3}]}])";
  // An expiry of now or 100 s ahead must be served; 10 s in the past, or 0, must be ignored and
  // the tree refetched.
  const struct {
    int64_t offset;  // from now; 0 with `zero` for an unset expiry
    bool zero;
    bool used;
  } cases[] = {{0, false, true}, {100, false, true}, {-10, false, false}, {0, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    std::unique_ptr<WebFolderManager> web;
    // The expiry is compared with the current second: on a loaded machine the second may turn
    // between writing the file and reading it, so such an attempt is repeated.
    for (int attempt = 0;; ++attempt) {
      // The retry loop is bounded to ten attempts.
      ASSERT_LT(attempt, 10);
      sim().launcher().ClearRequestLog();
      // Waits until the current second is less than 300 ms old, so that writing the file and
      // running Init normally fall within the same second as written.
      while (std::chrono::system_clock::now().time_since_epoch() % std::chrono::seconds(1) >
             milliseconds(300))
        std::this_thread::sleep_for(milliseconds(20));
      const int64_t written = Now();
      Json::Value cache;
      cache["code"] = "A00000";
      cache["data"] = ReadJsonText(tree);
      cache["expire"] = static_cast<Json::Int64>(c.zero ? 0 : written + c.offset);
      fs::create_directories(Root());
      WriteTextFile(Root() / "upload_catagory.json", cache.toStyledString());
      web = std::make_unique<WebFolderManager>();
      ASSERT_TRUE(web->Init());
      // An attempt is kept only if Init finished in the second the file was written; otherwise the
      // manager is dropped and the loop tries again.
      if (Now() == written) break;
      web->Uninit();
      web.reset();
      PumpFor(
          milliseconds(200));  // a request of the discarded attempt lands before the log is cleared
    }
    // A served file answers from its own tree and no tags request is made.
    if (c.used) {
      EXPECT_EQ(web->FindCategoryByName(L"热血"), 3002) << "an exact name wins";
      PumpFor(milliseconds(200));
      EXPECT_EQ(CountRequests("/api/ugc/tags"), 0);
    } else {
      // The simulator's tree names 4011 with this name, the planted tree has no 4011, so this
      // holds only once the refetched tree has replaced the file's.
      ASSERT_TRUE(PumpUntil([&] { return web->GetCategoryName(4011) == L"热血"; }));
      EXPECT_EQ(CountRequests("/api/ugc/tags"), 1);
    }
    web->Uninit();
  }
}

// With upload_size_limit 0 there is no limit (-1) whatever max_upload_size says; with 1,
// max_upload_size is the limit; with no document, or with a failed request, the site's default
// applies.
TEST_F(WebFolderTest, SizeLimitFollowsTheDocument) {
  const struct {
    const char* document;  // null: the site's default; "fail": the request fails
    int64_t expected;
  } cases[] = {
      {nullptr, 10737418240},
      {R"({"upload_size_limit": 0, "max_upload_size": 5})", -1},
      {R"({"upload_size_limit": 1, "max_upload_size": 12345})", 12345},
      {"fail", 10737418240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document ? c.document : "default");
    // Each case starts with no cached config and no faults, so Init must request the document.
    fs::remove(Root() / "upload_config.json");
    ASSERT_TRUE(sim().ClearFaults());
    const bool fails = c.document && std::string(c.document) == "fail";
    // A 503 fault on every /product/ path makes the config request fail.
    if (fails)
      ASSERT_TRUE(sim().AddFault(ReadJsonText(R"({"path": "/product/", "fail": 503})")));
    else if (c.document)
      PostJson("/product/KVUploader/upload_config.json", ReadJsonText(c.document));
    sim().launcher().ClearRequestLog();
    WebFolderManager web;
    ASSERT_TRUE(web.Init());
    // Exactly one config request is expected for each case.
    ASSERT_TRUE(
        PumpUntil([&] { return CountRequests("/product/KVUploader/upload_config.json") == 1; }));
    // The answer is taken on the HTTP thread: wait for what it leaves behind.
    EXPECT_TRUE(PumpUntil([&] {
      // The value and the file are polled together because the answer is handled on the HTTP
      // thread; a failed request leaves no file behind.
      return web.GetMaxUploadSize() == c.expected &&
             fs::exists(Root() / "upload_config.json") == !fails;
    }));
    EXPECT_EQ(web.GetMaxUploadSize(), c.expected);
    EXPECT_EQ(fs::exists(Root() / "upload_config.json"), !fails);
    web.Uninit();
  }
}

TEST_F(WebFolderTest, HostileCachesAndAnswersNeverStopTheStart) {
  // Expiries one hour ahead, so that any planted file that parses counts as fresh.
  const std::string expire = std::to_string(Now() + 3600);
  // The first text has @N where a number goes; the second gives the fields values of the wrong
  // JSON type.
  const HostileShape sizeLimit{
      R"({"upload_size_limit": @N, "max_upload_size": @N, "expire": )" + expire + "}",
      R"({"upload_size_limit": "1", "max_upload_size": [], "expire": )" + expire + "}"};
  const HostileShape categories{
      R"({"code": "A00000", "data": [{"id": @N, "tagLevel": @N}], "expire": @N})",
      R"({"code": "A00000", "data": {"id": 1}, "expire": "soon"})"};
  const HostileShape covers{R"([{"local": @N, "url": @N}])", R"({"local": 1})"};
  for (const HostileCase& hostile : HostileCases()) {
    SCOPED_TRACE(hostile.name);
    PlantHostile(Root() / "upload_config.json", hostile.kind, sizeLimit);
    PlantHostile(Root() / "upload_catagory.json", hostile.kind, categories);
    PlantHostile(Root() / "cover" / "covers.json", hostile.kind, covers);
    // Earlier .bad copies are removed so that each case's set-aside checks start clean.
    for (const char* name : {"upload_config.json", "upload_catagory.json", "cover/covers.json"})
      fs::remove_all(Root() / (std::string(name) + ".bad"));
    sim().launcher().ClearRequestLog();
    WebFolderManager web;
    ASSERT_TRUE(web.Init());
    // For these three kinds the planted config is read as a cache: no config request goes out and
    // the limit comes out -1.
    const bool cacheUsed = hostile.kind == Hostile::kInteger2p64 ||
                           hostile.kind == Hostile::kFloat1e19 ||
                           hostile.kind == Hostile::kWrongTypes;
    if (cacheUsed) {
      // A limit past 64 bits, or a text, is no number: no limit, as when it is missing.
      PumpFor(milliseconds(200));
      EXPECT_EQ(web.GetMaxUploadSize(), -1);
      EXPECT_EQ(CountRequests("/product/KVUploader/upload_config.json"), 0);
    } else {
      // For every other kind the config is fetched from the site, which serves the default limit.
      ASSERT_TRUE(
          PumpUntil([&] { return CountRequests("/product/KVUploader/upload_config.json") == 1; }));
      EXPECT_TRUE(PumpUntil([&] { return web.GetMaxUploadSize() == 10737418240; }))
          << web.GetMaxUploadSize();
    }
    EXPECT_TRUE(PumpUntil([&] { return web.HasCategories(); })) << "fetched again";
    // A file that parsed is expected to stay in place and any other to be set aside; the covers
    // file is also set aside for wrong types, where its shape is an object rather than an array.
    const bool parses = cacheUsed;
    EXPECT_EQ(SetAside(Root() / "upload_config.json"), !parses);
    EXPECT_EQ(SetAside(Root() / "upload_catagory.json"), !parses);
    web.Uninit();
    // The covers list is checked after Uninit, after which a regular covers.json is expected in
    // every case.
    EXPECT_EQ(SetAside(Root() / "cover" / "covers.json"),
              !parses || hostile.kind == Hostile::kWrongTypes);
    EXPECT_TRUE(fs::is_regular_file(Root() / "cover" / "covers.json"));
  }
  // Served numbers past 64 bits are no limit either.
  fs::remove(Root() / "upload_config.json");
  Json::Value document;
  // Both values exceed the 64-bit range (1e19 and 2^64); the wait is for the saved file, after
  // which the limit is -1.
  document["upload_size_limit"] = 1e19;
  document["max_upload_size"] = 18446744073709551616.0;
  PostJson("/product/KVUploader/upload_config.json", document);
  WebFolderManager web;
  ASSERT_TRUE(web.Init());
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(Root() / "upload_config.json"); }));
  EXPECT_EQ(web.GetMaxUploadSize(), -1);
  web.Uninit();
}

TEST_F(WebFolderTest, PrivilegeQueryFillsThePassport) {
  Json::Value account;
  account["dailyLimit"] = 7;
  account["isVerified"] = true;
  account["copyright"] = 2;
  PutAccount(uid(), account);
  SignIn();
  const fs::path video = work() / "one.mp4";
  WriteTestFile(video, 1000);
  // One completed upload is what makes the query's total come back as 1.
  IUploadTask* job = manager_->CreateTask(base::UTF8ToWide(video.string()));
  manager_->AddTask(job);
  ASSERT_TRUE(job->Start());
  ASSERT_TRUE(PumpUntil([&] { return job->GetStatus() == UploadStatusCompleted; }));

  ZLPassportInfo& passport = passport_info_record();
  // Zero and 1 are set first, so that the values checked below can only have come from the query.
  passport.totalUpload = 0;
  passport.dailyUploadLimit = 1;
  WebFolderManager web;
  ASSERT_TRUE(web.Init());
  web.QueryPrivilege();
  ASSERT_TRUE(PumpUntil([&] { return passport.dailyUploadLimit == 7 && passport.isVerified; }));
  EXPECT_EQ(passport.totalUpload.load(), 1);
  EXPECT_EQ(passport.copyright.load(), 2);
  // The upload day is now / 86400 rounded up: now = 86400 gives day 1, now = 86401 gives day 2.
  EXPECT_EQ(passport.uploadDay.load(), static_cast<int32_t>((Now() + 86399) / 86400));
  // The first privilege request carries upload=y and the signed-in uid.
  const Json::Value privilege = sim().Requests("/apis/ugc_grade/privilege/getPrivilege.action")[0];
  EXPECT_EQ(privilege["query"]["upload"].asString(), "y");
  EXPECT_EQ(privilege["query"]["uid"].asString(), uid());

  // A refused query (the cookie is another user's) clears count and limit.
  passport.userId = "someone-else";
  web.QueryPrivilege();
  ASSERT_TRUE(PumpUntil([&] { return passport.dailyUploadLimit == 0; }));
  EXPECT_EQ(passport.totalUpload.load(), 0);
  web.Uninit();
}

TEST_F(WebFolderTest, PublishedVideosAreListedChangedComplainedAboutAndDeleted) {
  SignIn();
  // v1 and v2 belong to the signed-in uid, v2 with status 3 and a tvid; v3 belongs to another uid.
  Json::Value video;
  video["uid"] = uid();
  video["fileName"] = "one";
  video["fileType"] = "1";
  video["tags"] = "a;b";
  PostJson("/sim/videos/v1", video);
  video["fileName"] = "two";
  video["fileStatus"] = 3;
  video["tvid"] = "tv2";
  PostJson("/sim/videos/v2", video);
  video["uid"] = "another";
  PostJson("/sim/videos/v3", video);

  WebFolderManager web;
  ASSERT_TRUE(web.Init());
  Json::Value list =
      Await([&](WebRequestCallback done) { web.RequestVideoList(4, 1, nullptr, 0, done); });
  EXPECT_EQ(list["code"].asString(), "A00000");
  EXPECT_EQ(list["count"].asInt(), 2);
  ASSERT_EQ(list["data"].size(), 2u);
  list = Await([&](WebRequestCallback done) { web.RequestVideoList(4, 1, "status", 3, done); });
  ASSERT_EQ(list["count"].asInt(), 1);
  EXPECT_EQ(list["data"][0]["fileId"].asString(), "v2");

  Json::Value answer = Await([&](WebRequestCallback done) {
    // Space-separated tags come back joined by ';', and the arguments 5 and 3 come back as
    // fileType and privatePolicy.
    web.ModifyVideoInfo("v1", 5, 1, "新标题", "x y", "d", 3, "pw", done);
  });
  EXPECT_EQ(answer["code"].asString(), "A00000");
  list = Await([&](WebRequestCallback done) { web.RequestVideoList(1, 2, nullptr, 0, done); });
  ASSERT_EQ(list["data"].size(), 1u);
  const Json::Value changed = list["data"][0];
  EXPECT_EQ(changed["fileId"].asString(), "v1");
  EXPECT_EQ(changed["fileName"].asString(), "新标题");
  EXPECT_EQ(changed["tags"].asString(), "x;y");
  EXPECT_EQ(changed["fileType"].asString(), "5");
  EXPECT_EQ(changed["privatePolicy"].asInt(), 3);

  answer = Await([&](WebRequestCallback done) { web.Complain("v2", "tv2", "理由", done); });
  EXPECT_EQ(answer["code"].asString(), "A00000");
  // A second complaint about the same video is refused.
  answer = Await([&](WebRequestCallback done) { web.Complain("v2", "tv2", "again", done); });
  EXPECT_NE(answer["code"].asString(), "A00000");

  // Deleting all three ids removes only the two the user owns.
  answer = Await([&](WebRequestCallback done) { web.DeleteVideos({"v1", "v2", "v3"}, done); });
  EXPECT_EQ(answer["data"]["deleted"].asInt(), 2) << "another user's video stays";
  list = Await([&](WebRequestCallback done) { web.RequestVideoList(4, 1, nullptr, 0, done); });
  EXPECT_EQ(list["count"].asInt(), 0);
  web.Uninit();
}

// Whatever stops a request before it is sent, its caller hears of it once,
// later, with no request: a caller's busy state always clears.
TEST_F(WebFolderTest, EveryRequestCallsItsCallerBackExactlyOnce) {
  SignIn();
  const std::pair<const char*, std::function<void(WebFolderManager&, WebRequestCallback)>>
      requests[] = {
          {"list", [](WebFolderManager& web,
                      WebRequestCallback done) { web.RequestVideoList(4, 1, nullptr, 0, done); }},
          {"delete",
           [](WebFolderManager& web, WebRequestCallback done) { web.DeleteVideos({"v1"}, done); }},
          {"modify",
           [](WebFolderManager& web, WebRequestCallback done) {
             web.ModifyVideoInfo("v1", 5, 1, "t", "x", "d", 3, "", done);
           }},
          {"complain", [](WebFolderManager& web,
                          WebRequestCallback done) { web.Complain("v1", "tv1", "r", done); }},
      };
  for (const bool started : {false, true}) {
    // Never started: no passport and no client; started and stopped: no client.
    WebFolderManager web;
    // Init followed by Uninit leaves a manager that has been stopped; the other pass never calls
    // Init.
    if (started) {
      ASSERT_TRUE(web.Init());
      web.Uninit();
    }
    for (const auto& [what, send] : requests) {
      SCOPED_TRACE(testing::Message() << what << (started ? " after Uninit" : " before Init"));
      int calls = 0;
      bool gotRequest = false;
      // task is null when no request was made, which is what gotRequest records.
      send(web, WebRequestCallback([&](nvane::Task* task) {
             ++calls;
             gotRequest = task != nullptr;
           }));
      EXPECT_EQ(calls, 0) << "not from inside the call";
      EXPECT_TRUE(PumpUntil([&] { return calls > 0; }));
      // The extra 100 ms would catch a second, late call.
      PumpFor(milliseconds(100));
      EXPECT_EQ(calls, 1);
      EXPECT_FALSE(gotRequest);
    }
  }
}

TEST_F(WebFolderTest, CoversAreDownloadedOnceAndRemembered) {
  // The picture lives in the simulator's data; the manager requests the _160_90 variant of the
  // given URL, and the local name is derived from that variant.
  const fs::path covers = sim().data_dir() / "upload" / "covers";
  fs::create_directories(covers);
  WriteCoverPicture(covers / "0123456789abcdef.png");
  const std::string url = sim().Url("/upload/covers/0123456789abcdef.png");
  const std::string small = sim().Url("/upload/covers/0123456789abcdef_160_90.png");

  std::wstring local;
  {
    WebFolderManager web;
    ASSERT_TRUE(web.Init());
    std::wstring doneId, donePath;
    const CoverCallback callback([&](const std::wstring& id, const std::wstring& path) {
      doneId = id;
      donePath = path;
    });
    // The first call starts the download and returns empty; a second call returns the path being
    // written, even before the download ends.
    EXPECT_EQ(web.GetCover(url, L"f1", callback), L"");
    local = web.GetCover(url, L"f1", callback);
    EXPECT_FALSE(local.empty()) << "the path it is being written to";
    EXPECT_EQ(local,
              get_app_data_root_path() + L"/cover/" + WebFolderManager::CoverFileName(small));
    ASSERT_TRUE(PumpUntil([&] { return !donePath.empty(); }));
    EXPECT_EQ(doneId, L"f1");
    EXPECT_EQ(donePath, local);
    EXPECT_EQ(Md5OfFile(base::WideToUTF8(local)), Md5OfFile(covers / "0123456789abcdef.png"));
    // Two GetCover calls still make a single request.
    EXPECT_EQ(CountRequests("/upload/covers/0123456789abcdef_160_90.png"), 1);

    // A failed download keeps its record and is not tried again.
    const std::string missing = sim().Url("/upload/covers/ffffffffffffffff.png");
    bool called = false;
    const CoverCallback never([&](const std::wstring&, const std::wstring&) { called = true; });
    // The missing picture is requested once; later calls return its recorded path, which holds no
    // file, and the callback never fires.
    EXPECT_EQ(web.GetCover(missing, L"f2", never), L"");
    ASSERT_TRUE(PumpUntil(
        [&] { return CountRequests("/upload/covers/ffffffffffffffff_160_90.png") == 1; }));
    PumpFor(milliseconds(200));
    const std::wstring failedPath = web.GetCover(missing, L"f2", never);
    EXPECT_FALSE(failedPath.empty());
    EXPECT_FALSE(fs::exists(base::WideToUTF8(failedPath)));
    EXPECT_FALSE(called);
    EXPECT_EQ(web.GetCover("file:///etc/passwd", L"f3", never), L"");
    web.Uninit();
  }
  // The saved list holds the f1 and f2 records.
  const Json::Value list = ReadJsonText(ReadTextFile(Root() / "cover" / "covers.json"));
  ASSERT_EQ(list.size(), 2u);

  WebFolderManager again;
  ASSERT_TRUE(again.Init());
  // The remembered cover is returned at once, with no new request.
  EXPECT_EQ(again.GetCover(url, L"f1", CoverCallback()), local);
  PumpFor(milliseconds(200));
  EXPECT_EQ(CountRequests("/upload/covers/0123456789abcdef_160_90.png"), 1);
  again.Uninit();
  EXPECT_EQ(ReadJsonText(ReadTextFile(Root() / "cover" / "covers.json")).size(), 1u)
      << "the failed record is dropped once its file is missing";
}

}  // namespace
}  // namespace zl::test
