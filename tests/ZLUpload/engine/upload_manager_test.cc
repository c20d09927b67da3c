// The upload task manager against the simulator: the session and its token,
// the verification state, restoring task files, job ids and events, secrets.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "ZLUpload/Model/UploadTaskManager.h"
#include "ZLUpload/Model/UploadVideoInfo.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/os/protect.h"
#include "tests/ZLUpload/engine/upload_fixture.h"
#include "tests/support/hostile_files.h"
#include "tests/support/wide_path.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Each test builds its managers through NewManager, so that the shared passport record holds the
// fixture's uid and cookie before every Init; base_ and recorder_ outlive the managers the tests
// create.
class UploadManagerTest : public UploadSimTest {
 protected:
  void SetUp() override {
    UploadSimTest::SetUp();
    // The UTF-8 form of BaseDir(), so that the std::filesystem checks look at the very folder the
    // manager is given.
    base_ = fs::path(base::WideToUTF8(BaseDir()));
  }

  // The passport record is shared and tests change it (a bad cookie, another user id), so every
  // new manager starts by writing the fixture's user id and cookie back; a second Init on the same
  // manager needs them set again by hand, as the tests below do after Uninit.
  std::unique_ptr<UploadTaskManager> NewManager() {
    ZLPassportInfo& passport = passport_info_record();
    passport.userId = uid();
    passport.authCookie = cookie();
    auto manager = std::make_unique<UploadTaskManager>();
    manager->SetListener(&recorder_);
    return manager;
  }

  // The sibling "other" key lets the token test check that the manager's own save of session.json
  // keeps keys outside "upload".
  void WriteSession(const Json::Value& upload) {
    fs::create_directories(base_);
    Json::Value session;
    session["upload"] = upload;
    session["other"] = "kept";
    WriteTextFile(base_ / "session.json", session.toStyledString());
  }

  // ReadJsonText gives null for a missing or unparsable file, so a damaged session reads as null
  // here rather than failing.
  Json::Value Session() const { return ReadJsonText(ReadTextFile(base_ / "session.json")); }

  // A task file as the uploading page leaves it.
  fs::path WriteTaskFile(const std::string& name, const fs::path& video) {
    fs::create_directories(base_ / "upload");
    Json::Value doc;
    doc["meta"]["src"] = video.string();
    doc["meta"]["title"] = name;
    // Named "<name>_1_1.json" and holding only meta.src and meta.title, with no upload or blocks
    // sections.
    const fs::path path = base_ / "upload" / (name + "_1_1.json");
    WriteTextFile(path, doc.toStyledString());
    return path;
  }

  fs::path base_;
  EventRecorder recorder_;
};

// A token is requested unless the session says partnerAutoLogin and holds an expiry still ahead;
// in every case the manager ends with a token and saves the session at once.
TEST_F(UploadManagerTest, TheSessionDecidesWhetherATokenIsRequested) {
  // "EXP" in the texts becomes now + 3600, an hour ahead, so "partner token in date" is valid; the
  // expired case uses 1000, long in the past.
  const auto now = static_cast<Json::Int64>(std::time(nullptr));
  const struct {
    const char* name;
    const char* upload;  // null: no session file
    bool requested;
  } cases[] = {
      {"no session", nullptr, true},
      {"no partner sign-in",
       R"({"partnerAutoLogin": false, "accessToken": "t1", "tokenExpire": EXP})", true},
      {"partner token in date",
       R"({"partnerAutoLogin": true, "partnerName": "p", "accessToken": "t1", "tokenExpire": EXP})",
       false},
      {"partner token expired",
       R"({"partnerAutoLogin": true, "accessToken": "t1", "tokenExpire": 1000})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty user folder, so no session of the previous case is carried
    // over.
    fs::remove_all(base_);
    if (c.upload) {
      std::string text = c.upload;
      const auto at = text.find("EXP");
      if (at != std::string::npos) text.replace(at, 3, std::to_string(now + 3600));
      WriteSession(ReadJsonText(text));
    }
    // Only this case's authorize calls are counted.
    sim().launcher().ClearRequestLog();
    auto manager = NewManager();
    ASSERT_TRUE(manager->Init(BaseDir()));
    EXPECT_EQ(CountRequests("/api/person/authorize"), c.requested ? 1 : 0);
    const ZLPassportInfo& passport = passport_info_record();
    ASSERT_FALSE(passport.accessToken.empty());
    // Only when the stored partner token was reused do its value and partner name reach the
    // passport.
    if (!c.requested) {
      EXPECT_EQ(passport.accessToken, "t1");
      EXPECT_EQ(passport.partnerName, "p");
    }
    // Saved at once: the token only protected, other keys kept.
    const Json::Value session = Session();
    // The file holds the token only in protected form, and the plain token appears nowhere in its
    // text.
    const std::string stored = session["upload"]["accessToken"].asString();
    EXPECT_TRUE(os::IsProtectedData(stored));
    EXPECT_EQ(session.toStyledString().find(passport.accessToken), std::string::npos);
    std::string opened;
    ASSERT_TRUE(os::UnprotectData(stored, &opened));
    EXPECT_EQ(opened, passport.accessToken);
    // The saved expiry is the manager's and lies ahead of now, even where the session had 1000.
    EXPECT_EQ(session["upload"]["tokenExpire"].asInt64(), manager->token_expiry());
    EXPECT_GT(manager->token_expiry(), now);
    // Checked only when a session existed; without one the manager writes a fresh file.
    if (c.upload) {
      EXPECT_EQ(session["other"].asString(), "kept");
    }
    // Masking with 0777 keeps the permission bits: owner read and write, nothing for group or
    // others.
    struct stat info {};
    ASSERT_EQ(::stat((base_ / "session.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
}

// A cookie the simulator does not know fails the sign-in: Init returns false and loads no task,
// yet the upload and uploaded folders exist and no session file is written.
TEST_F(UploadManagerTest, NoTokenNoJobs) {
  const fs::path video = work() / "v.mp4";
  WriteTestFile(video, 100);
  WriteTaskFile("v", video);
  auto manager = NewManager();
  passport_info_record().authCookie = "not-a-session";
  EXPECT_FALSE(manager->Init(BaseDir()));
  std::list<IUploadTask*> jobs;
  manager->GetTasks(jobs);
  EXPECT_TRUE(jobs.empty());
  EXPECT_TRUE(fs::is_directory(base_ / "upload"));
  EXPECT_TRUE(fs::is_directory(base_ / "uploaded"));
  EXPECT_FALSE(fs::exists(base_ / "session.json"));
}

// phoneVerified on the account decides allowUpload, and Init succeeds either way; Uninit lets the
// next round sign in afresh.
TEST_F(UploadManagerTest, VerificationStateAllowsUploads) {
  for (const bool verified : {true, false}) {
    Json::Value account;
    account["phoneVerified"] = verified;
    PutAccount(uid(), account);
    auto manager = NewManager();
    ASSERT_TRUE(manager->Init(BaseDir()));
    EXPECT_EQ(passport_info_record().allowUpload.load(), verified);
    manager->Uninit();
  }
}

// Only root plus a plain user id is accepted; a folder going up, one with a space, "." and one
// with ".." inside are refused before any request (no authorize call) and nothing is created above
// the root.
TEST_F(UploadManagerTest, OnlyPlainUserIdsNameTheUploadFolder) {
  const std::wstring root = get_app_data_root_path();
  for (const std::wstring& folder :
       {root + L"/..", root + L"/a b", root + L"/.", root + L"/x/../"}) {
    auto manager = NewManager();
    EXPECT_FALSE(manager->Init(folder)) << base::WideToUTF8(folder);
  }
  EXPECT_FALSE(fs::exists(fs::path(base::WideToUTF8(root)) / ".." / "upload"));
  EXPECT_EQ(CountRequests("/api/person/authorize"), 0);
}

TEST_F(UploadManagerTest, DamagedFilesAreSetAsideAndOthersLeftAlone) {
  const fs::path video = work() / "good.mp4";
  WriteTestFile(video, 100);
  const fs::path good = WriteTaskFile("good", video);
  const fs::path orphan = WriteTaskFile("orphan", work() / "nowhere.mp4");
  const std::string orphanText = ReadTextFile(orphan);
  // Truncated JSON, so the file is read but does not parse.
  WriteTextFile(base_ / "upload" / "damaged_1_1.json", "{\"meta\": {\"src\": ");
  // A folder named like a task file.
  fs::create_directories(base_ / "upload" / "x.json");
  WriteTextFile(base_ / "session.json", "not json at all");

  auto manager = NewManager();
  ASSERT_TRUE(manager->Init(BaseDir()));
  std::list<IUploadTask*> jobs;
  manager->GetTasks(jobs);
  // Loading looks at no video file (it may lie on a dead mount), so the job
  // whose video is missing loads too, paused, with its record unchanged: its
  // row shows it, and its start finds the file missing.
  std::set<std::wstring> sources;
  for (IUploadTask* job : jobs) {
    sources.insert(job->GetSrc());
    EXPECT_EQ(job->GetStatus(), UploadStatusPaused);
  }
  // The good job and the orphan both load; the damaged file and the folder give no job.
  EXPECT_EQ(sources, (std::set<std::wstring>{Wide(video), Wide(work() / "nowhere.mp4")}));
  EXPECT_FALSE(fs::exists(base_ / "upload" / "damaged_1_1.json"));
  // Set aside by renaming with ".bad" added, the content unchanged.
  EXPECT_EQ(ReadTextFile(base_ / "upload" / "damaged_1_1.json.bad"), "{\"meta\": {\"src\": ");
  EXPECT_EQ(ReadTextFile(orphan), orphanText) << "the record was changed";
  EXPECT_EQ(ReadTextFile(base_ / "session.json.bad"), "not json at all");
  // The unreadable session counts as none, so one token is requested.
  EXPECT_EQ(CountRequests("/api/person/authorize"), 1);
  EXPECT_FALSE(fs::exists(base_ / "upload" / "x.json"));
  EXPECT_TRUE(fs::is_directory(base_ / "upload" / "x.json.bad"));
}

// A damaged task file is set aside, also over an older damaged copy, and the
// same video's new job is kept and restored at the next sign-in.
TEST_F(UploadManagerTest, ADamagedTaskFileIsSetAsideAndTheVideoCanBeQueuedAgain) {
  const fs::path video = work() / "v.mp4";
  WriteTestFile(video, 100);
  const fs::path taskFile = base_ / "upload" / "v_1_1.json";
  // Each damage case is planted at the same task file name in a fresh upload folder; after Init no
  // job loads and the name is free again, so a new job for the same video can be created, saved
  // and restored.
  for (const auto& c : DamageCases()) {
    SCOPED_TRACE(c.name);
    fs::remove_all(base_ / "upload");
    PlantDamage(taskFile, c);

    auto manager = NewManager();
    ASSERT_TRUE(manager->Init(BaseDir()));
    std::list<IUploadTask*> jobs;
    manager->GetTasks(jobs);
    EXPECT_TRUE(jobs.empty());
    // symlink_status, so a planted link counts as present even when its target is missing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(taskFile)));
    EXPECT_TRUE(DamageSetAside(taskFile, c));

    IUploadTask* job = manager->CreateTask(Wide(video));
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(manager->AddTask(job));
    job->Save(false, L"");
    manager->Uninit();
    // Set again before the second Init on the same manager.
    passport_info_record().userId = uid();
    passport_info_record().authCookie = cookie();
    ASSERT_TRUE(manager->Init(BaseDir()));
    manager->GetTasks(jobs);
    ASSERT_EQ(jobs.size(), 1u) << "the job is restored at the next sign-in";
    EXPECT_EQ(jobs.front()->GetSrc(), Wide(video));
    manager->Uninit();
  }
}

TEST_F(UploadManagerTest, HostileTaskFilesAndSessionNeverStopTheSignIn) {
  const fs::path video = work() / "v.mp4";
  WriteTestFile(video, 100);
  // Each shape gives PlantHostile two texts: one with @N slots, one whose keys hold values of the
  // wrong types.
  const HostileShape task{R"({"meta": {"src": ")" + video.string() +
                              R"("}, "upload": {"id": "f", "url": "http://h/b", "size": @N},
                              "blocks": [{"offset": @N, "size": @N}]})",
                          R"({"meta": [], "upload": {"id": 5, "size": "100"}, "blocks": {}})"};
  const HostileShape session{R"({"upload": {"partnerAutoLogin": true, "tokenExpire": @N}})",
                             R"({"upload": {"partnerAutoLogin": "yes", "tokenExpire": []}})"};
  const fs::path taskFile = base_ / "upload" / "h_1_1.json";
  for (const HostileCase& hostile : HostileCases()) {
    SCOPED_TRACE(hostile.name);
    fs::remove_all(base_);
    PlantHostile(taskFile, hostile.kind, task);
    PlantHostile(base_ / "session.json", hostile.kind, session);
    auto manager = NewManager();
    ASSERT_TRUE(manager->Init(BaseDir()));
    std::list<IUploadTask*> jobs;
    manager->GetTasks(jobs);
    // Only the two huge-number kinds leave a task file that loads, so only they give a job.
    const bool numbers =
        hostile.kind == Hostile::kInteger2p64 || hostile.kind == Hostile::kFloat1e19;
    ASSERT_EQ(jobs.size(), numbers ? 1u : 0u);
    if (numbers) {
      EXPECT_EQ(jobs.front()->GetSrc(), Wide(video));
    }
    // A task file that was read and is no JSON object is set aside, and so is a
    // folder in its place; one that cannot be read (a FIFO or device) is left
    // where it is.
    const bool damaged = hostile.kind == Hostile::kDeepNesting || hostile.kind == Hostile::kFolder;
    EXPECT_EQ(SetAside(taskFile), damaged);
    EXPECT_EQ(fs::exists(fs::symlink_status(taskFile)), !damaged);
    // The session parses only for the huge numbers and the wrong types; every other kind is set
    // aside, yet in every case a regular session.json exists after Init and the expiry lies ahead.
    const bool sessionParses = numbers || hostile.kind == Hostile::kWrongTypes;
    EXPECT_EQ(SetAside(base_ / "session.json"), !sessionParses);
    EXPECT_TRUE(fs::is_regular_file(base_ / "session.json"));
    EXPECT_GT(manager->token_expiry(), static_cast<int64_t>(std::time(nullptr)));
    manager->Uninit();
  }
}

// Adding INT64_MAX seconds to the clock would overflow; the expiry is expected to stop at
// INT64_MAX instead.
TEST_F(UploadManagerTest, ATokenLifetimePastTheClockNeverWrapsIntoThePast) {
  Json::Value account;
  account["tokenLifetime"] = Json::Int64(INT64_MAX);
  PutAccount(uid(), account);
  auto manager = NewManager();
  ASSERT_TRUE(manager->Init(BaseDir()));
  EXPECT_EQ(manager->token_expiry(), INT64_MAX);
  EXPECT_FALSE(passport_info_record().accessToken.empty());
}

// After Uninit no job can be created; a refused Init (a user id with "..", a folder with a space)
// keeps it so, and the upload folder left by the first sign-in stays empty.
TEST_F(UploadManagerTest, ARefusedInitLeavesNoFolderForNewJobs) {
  const fs::path video = work() / "v.mp4";
  WriteTestFile(video, 100);
  auto manager = NewManager();
  ASSERT_TRUE(manager->Init(BaseDir()));
  manager->Uninit();
  EXPECT_EQ(manager->CreateTask(Wide(video)), nullptr) << "signed out";
  passport_info_record().userId = "../other";
  EXPECT_FALSE(manager->Init(get_app_data_root_path() + L"/a b"));
  EXPECT_EQ(manager->CreateTask(Wide(video)), nullptr);
  EXPECT_TRUE(fs::is_empty(base_ / "upload"));
}

// Ids start at kFirstJobId and grow by one per created job; AddTask refuses null and a job already
// added, and CreateTask refuses a source differing from a queued one only in letter case.
TEST_F(UploadManagerTest, JobsAreNamedByIdAndFileAndNeverDuplicated) {
  const fs::path a = work() / "a" / "clip.mp4";
  const fs::path b = work() / "b" / "clip.mp4";
  fs::create_directories(a.parent_path());
  fs::create_directories(b.parent_path());
  WriteTestFile(a, 100);
  WriteTestFile(b, 100);
  auto manager = NewManager();
  ASSERT_TRUE(manager->Init(BaseDir()));

  IUploadTask* first = manager->CreateTask(Wide(a));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetId(), UploadTaskManager::kFirstJobId);
  // The title is the file's base name without its extension.
  EXPECT_EQ(first->GetJson()["meta"]["title"].asString(), "clip");
  EXPECT_FALSE(manager->AddTask(nullptr));
  EXPECT_TRUE(manager->AddTask(first));
  EXPECT_FALSE(manager->AddTask(first));
  first->Save(false, L"");
  std::wstring upper = Wide(a);
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  EXPECT_EQ(manager->CreateTask(upper), nullptr);

  // Same base name, same second: the pseudo-random part tells them apart.
  IUploadTask* second = manager->CreateTask(Wide(b));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetId(), UploadTaskManager::kFirstJobId + 1);
  manager->AddTask(second);
  second->Save(false, L"");
  // One task file per saved job, though both videos are named clip.mp4.
  EXPECT_EQ(std::distance(fs::directory_iterator(base_ / "upload"), fs::directory_iterator()), 2);

  const std::wstring longName = L"这是一个名字很长很长很长很长很长很长的视频文件";
  const fs::path longVideo = work() / (base::WideToUTF8(longName) + ".mp4");
  WriteTestFile(longVideo, 100);
  // Never added to the manager, so the unique_ptr owns it.
  std::unique_ptr<IUploadTask> named(manager->CreateTask(Wide(longVideo)));
  EXPECT_EQ(named->GetJson()["meta"]["title"].asString(), base::WideToUTF8(longName));
  named->Save(false, L"");
  bool found = false;
  // The shortened name carries "..." and its part before the first "_" is at most 20 UTF-16 units.
  for (const auto& entry : fs::directory_iterator(base_ / "upload")) {
    const std::wstring file = Wide(entry.path().filename());
    if (file.find(L"...") == std::wstring::npos) continue;
    found = true;
    EXPECT_LE(base::UTF16Length(file.substr(0, file.find(L"_"))), 20u);
  }
  EXPECT_TRUE(found);
  // Removed so that the count below covers only the first and second jobs.
  named->DeleteTaskFile();

  // RemoveTask takes the job out of the manager without destroying it; the caller deletes it,
  // after which only the first job's file remains.
  EXPECT_TRUE(manager->RemoveTask(second));
  EXPECT_FALSE(manager->HasTask(second));
  delete second;
  EXPECT_EQ(std::distance(fs::directory_iterator(base_ / "upload"), fs::directory_iterator()), 1);

  // Ids keep growing across sign-out and sign-in.
  manager->Uninit();
  passport_info_record().userId = uid();
  passport_info_record().authCookie = cookie();
  ASSERT_TRUE(manager->Init(BaseDir()));
  std::list<IUploadTask*> jobs;
  manager->GetTasks(jobs);
  ASSERT_EQ(jobs.size(), 1u);
  // The restored job gets a new id above the three already handed out, so ids are not reused
  // across sign-ins.
  EXPECT_GT(jobs.front()->GetId(), UploadTaskManager::kFirstJobId + 2);
}

// An event of a destroyed job reaches the page with its own id and no job,
// never as an event of a new job that took its address.
TEST_F(UploadManagerTest, EventsOfADeletedJobNeverReachAnother) {
  const fs::path first = work() / "first.mp4";
  const fs::path second = work() / "second.mp4";
  // 4 MB so that its upload is still raising events when it is deleted; the second video is 100
  // bytes.
  WriteTestFile(first, 4 * 1048576, 1);
  WriteTestFile(second, 100, 2);
  auto manager = NewManager();
  ASSERT_TRUE(manager->Init(BaseDir()));
  IUploadTask* old = manager->CreateTask(Wide(first));
  manager->AddTask(old);
  const int oldId = old->GetId();
  ASSERT_TRUE(old->Start());
  // Its thread raises events while the UI loop is not running.
  std::this_thread::sleep_for(milliseconds(500));
  // Removed and deleted while its events still wait on the UI loop; the fresh job may then take
  // the same address.
  manager->RemoveTask(old);
  delete old;
  IUploadTask* fresh = manager->CreateTask(Wide(second));
  manager->AddTask(fresh);
  // Queues an event of the fresh job.
  fresh->NotifyChanged();
  const auto seen = [&](auto&& match) {
    return std::any_of(recorder_.events.begin(), recorder_.events.end(), match);
  };
  EXPECT_TRUE(PumpUntil([&] {
    return seen([&](const RecordedEvent& event) { return event.jobId == oldId; }) &&
           seen([&](const RecordedEvent& event) { return event.job == fresh; });
  }));
  // Every event of the old id arrives with no job, and every event with a job carries that job's
  // own id.
  for (const RecordedEvent& event : recorder_.events) {
    if (event.jobId == oldId) {
      EXPECT_EQ(event.job, nullptr);
    }
    if (event.job) {
      EXPECT_EQ(event.job->GetId(), event.jobId);
    }
  }
}

TEST_F(UploadManagerTest, SecretsNeverReachTheLog) {
  // Level 8 turns the verbose request lines on; the check on "split_upload_request success" proves
  // they were written.
  logging::SetVlogLevel(8);
  const fs::path video = work() / "secret.mp4";
  WriteTestFile(video, 2 * 1048576, 3);
  auto manager = NewManager();
  ASSERT_TRUE(manager->Init(BaseDir()));
  IUploadTask* job = manager->CreateTask(Wide(video));
  UploadVideoInfo info;
  info.title = L"secret";
  // Policy 3 with a password, so the viewing password is sent with the job's requests.
  info.policy = 3;
  info.pwd = L"viewing-password-77";
  Json::Value doc = job->GetJson();
  WriteInfoIntoMeta(info, {}, doc["meta"]);
  job->MergeJson(doc);
  job->Save(false, L"");
  manager->AddTask(job);
  ASSERT_TRUE(job->Start());
  ASSERT_TRUE(PumpUntil([&] { return job->GetStatus() == UploadStatusCompleted; }));
  const std::string token = passport_info_record().accessToken;
  const std::string secret = ReadJsonText(ReadTextFile(
      work() / "data" / "fixedConfig.json"))["openPlatform"]["clientSecret"]
                                 .asString();
  // The manager is destroyed and the level reset before the log is read.
  manager.reset();
  logging::SetVlogLevel(0);

  const std::string log = ReadTextFile(logging::GetLogFileFullPath());
  EXPECT_NE(log.find("split_upload_request success"), std::string::npos) << "verbose lines were on";
  for (const std::string& hidden : {token, cookie(), secret, std::string("viewing-password-77")}) {
    // An empty string would be found anywhere, so each secret must hold something.
    ASSERT_FALSE(hidden.empty());
    EXPECT_EQ(log.find(hidden), std::string::npos) << hidden;
  }
}

}  // namespace
}  // namespace zl::test
