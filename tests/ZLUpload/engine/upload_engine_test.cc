// The upload engine against the simulator: the whole road, pause and resume,
// restart from the task file, refusals, and the mended faults.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "ZLUpload/Model/BlockFlowControl.h"
#include "ZLUpload/Model/UploadTaskAsync.h"
#include "ZLUpload/Model/UploadTaskManager.h"
#include "ZLUpload/Model/UploadVideoInfo.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/strings.h"
#include "tests/ZLUpload/engine/upload_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/wide_path.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Parse errors are not reported; a caller sees only the returned value and compares it or reads
// members from it directly.
Json::Value ReadJson(const fs::path& path) {
  Json::Value value;
  std::ifstream in(path);
  Json::CharReaderBuilder builder;
  std::string errors;
  Json::parseFromStream(builder, in, &value, &errors);
  return value;
}

// Ranges [offset, end) merged.
std::map<int64_t, int64_t> Union(std::vector<std::pair<int64_t, int64_t>> ranges) {
  // The pairs are (offset, size) despite the comment above, and the map built here runs from
  // offset to end. Sorting by offset lets each range be checked only against the last merged one.
  // Touching ranges join because the test is >=. For example, (0,2), (2,3) and (7,1) give {0:5,
  // 7:8}.
  std::sort(ranges.begin(), ranges.end());
  std::map<int64_t, int64_t> merged;
  for (const auto& [first, size] : ranges) {
    const int64_t end = first + size;
    if (!merged.empty() && std::prev(merged.end())->second >= first)
      std::prev(merged.end())->second = std::max(std::prev(merged.end())->second, end);
    else
      merged[first] = end;
  }
  // A single entry {0: size} means the ranges leave no gap from the start of the file to its end.
  return merged;
}

// No byte lies in two of the ranges (offset, size).
bool Disjoint(std::vector<std::pair<int64_t, int64_t>> ranges) {
  // After the sort by offset, comparing each range with the one before it is enough: the first
  // overlap in the sorted order is always between neighbours. Ranges that only touch count as
  // disjoint, so (0,4) and (4,2) pass while (0,4) and (3,1) fail.
  std::sort(ranges.begin(), ranges.end());
  for (std::size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i].first < ranges[i - 1].first + ranges[i - 1].second) return false;
  return true;
}

// Each test drives an UploadTaskManager against the simulator from UploadSimTest. It then checks
// the simulator's block log, its request log and state files, and the task files the engine
// writes.
class UploadEngineTest : public UploadSimTest {
 protected:
  // The shared passport record gets the test's uid and cookie before the manager is built and
  // initialised on BaseDir(). Every event the manager raises goes to recorder_.
  std::unique_ptr<UploadTaskManager> SignIn() {
    ZLPassportInfo& passport = passport_info_record();
    passport.userId = uid();
    passport.authCookie = cookie();
    auto manager = std::make_unique<UploadTaskManager>();
    manager->SetListener(&recorder_);
    EXPECT_TRUE(manager->Init(BaseDir()));
    return manager;
  }

  // What the uploading page does with an accepted form.
  IUploadTask* AddJob(UploadTaskManager& manager, const fs::path& video,
                      const UploadVideoInfo& form = UploadVideoInfo()) {
    // The steps follow what the page does: create the job for the path, write the form into the
    // document's "meta", merge that back, reset the job, save it, and only then queue it with
    // AddTask.
    IUploadTask* job = manager.CreateTask(Wide(video));
    EXPECT_NE(job, nullptr);
    Json::Value doc = job->GetJson();
    UploadVideoInfo info = form;
    // An empty title is replaced with a placeholder, so callers may pass a default form.
    if (info.title.empty()) info.title = L"title";
    WriteInfoIntoMeta(info, {}, doc["meta"]);
    job->MergeJson(doc);
    job->Reset();
    job->Save(false, L"");
    manager.AddTask(job);
    return job;
  }

  // The check polls through PumpUntil, so the test's own loop keeps running while it waits; a
  // return of false means the time ran out.
  bool WaitForStatus(IUploadTask* job, int status, seconds limit = seconds(60)) {
    return PumpUntil([&] { return job->GetStatus() == status; }, limit);
  }

  // The id stays empty until the service has granted a slot; the stalled-bar test polls this value
  // for that moment.
  static std::string FileIdOf(IUploadTask* job) {
    return job->GetJson()["upload"]["id"].asString();
  }

  std::vector<fs::path> TaskFiles() const {
    std::vector<fs::path> files;
    std::error_code error;
    // Because the iterator takes an error_code, a folder that does not exist yet yields an empty
    // list instead of throwing. Only files ending in ".json" count as task files.
    for (const auto& entry : fs::directory_iterator(UploadFolder(), error))
      if (entry.path().extension() == ".json") files.push_back(entry.path());
    return files;
  }

  Json::Value OnlyTaskFile() const {
    const auto files = TaskFiles();
    // The test fails unless exactly one task file exists. With none it returns a null value, so
    // later member reads do not crash.
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? Json::Value() : ReadJson(files.front());
  }

  // Each "incompleteBlocks" entry becomes an (offset, size) pair, the same shape AcceptedRanges
  // returns, so the two lists can be merged by Union.
  static std::vector<std::pair<int64_t, int64_t>> Incomplete(const Json::Value& taskFile) {
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (const Json::Value& block : taskFile["incompleteBlocks"])
      ranges.emplace_back(block["offset"].asInt64(), block["size"].asInt64());
    return ranges;
  }

  // Only accepted blocks from the simulator's log count. A range that was accepted twice appears
  // twice.
  std::vector<std::pair<int64_t, int64_t>> AcceptedRanges() {
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (const LoggedBlock& block : LoggedBlocks())
      if (block.accepted) ranges.emplace_back(block.offset, block.size);
    return ranges;
  }

  // This counts accepted log entries, not distinct ranges.
  bool WaitForAcceptedBlocks(std::size_t count, seconds limit = seconds(30)) {
    return PumpUntil([&] { return AcceptedRanges().size() >= count; }, limit);
  }

  // The bytes the service holds of an upload; -1 while its state cannot be read.
  int64_t StoredBytes(const std::string& fileId) const {
    // The meta file is read from the simulator's state. Anything other than an object, for example
    // before the upload exists, gives -1, which callers treat as unknown.
    const Json::Value meta = SimState("upload/" + fileId + "/meta.json");
    if (!meta.isObject()) return -1;
    int64_t stored = 0;
    for (const Json::Value& range : meta["received"])
      stored += range[1].asInt64() - range[0].asInt64();
    return stored;
  }

  // The last event of a kind the job raised (null when none).
  const RecordedEvent* LastEvent(UploadEventSource kind, int code = -1) const {
    // Events are scanned from newest to oldest. A code of -1 matches any code, so LastEvent(kind)
    // returns the newest event of that kind.
    for (auto it = recorder_.events.rbegin(); it != recorder_.events.rend(); ++it)
      if (it->kind == kind && (code == -1 || it->code == code)) return &*it;
    return nullptr;
  }

  Json::Value RegistrationForm() {
    // The form of the most recent /api/file/info request is used; it is null when no registration
    // was made.
    const Json::Value registrations = sim().Requests("/api/file/info");
    return registrations.empty() ? Json::Value() : registrations[registrations.size() - 1]["form"];
  }

  // This listener is shared by every manager SignIn creates and collects the events of all their
  // jobs in order.
  EventRecorder recorder_;
};

TEST_F(UploadEngineTest, WholeRoadCompletesAndTheServiceAssemblesTheSameBytes) {
  const fs::path video = work() / "clip.mp4";
  // The extra 123 bytes leave a short final block after the full-sized ones.
  WriteTestFile(video, 5 * kMB + 123);
  const fs::path cover = work() / "cover.png";
  WriteCoverPicture(cover);
  auto manager = SignIn();
  UploadVideoInfo form;
  form.title = L"我的视频";
  form.tags = L"a b c";
  form.desc = L"描述";
  form.type = 1;
  form.behaviour = 2;
  form.policy = 3;
  form.pwd = L"pw123";
  form.cover = Wide(cover);
  IUploadTask* job = AddJob(*manager, video, form);
  // The counter is reset after the job is added, so the expected 2 below counts only requests made
  // by the run itself.
  passport_info_record().totalUpload = 0;

  ASSERT_TRUE(job->Start());
  ASSERT_TRUE(WaitForStatus(job, UploadStatusCompleted)) << job->GetStatus();

  const std::string fileId = FileIdOf(job);
  EXPECT_EQ(Md5OfFile(AssembledFile(fileId)), Md5OfFile(video));
  const auto blocks = LoggedBlocks();
  EXPECT_EQ(blocks.size(), 6u);
  for (const LoggedBlock& block : blocks) {
    EXPECT_TRUE(block.accepted);
    EXPECT_EQ(block.md5, Md5OfRange(video, block.offset, block.size));
  }
  EXPECT_EQ(CountRequests("/split_upload_request"), 1);
  EXPECT_EQ(CountRequests("/split_upload_finish"), 1);
  EXPECT_EQ(CountRequests("/common_upload"), 1);

  const Json::Value form_sent = RegistrationForm();
  EXPECT_EQ(form_sent["file_id"].asString(), fileId);
  EXPECT_EQ(form_sent["uid"].asString(), uid());
  EXPECT_EQ(form_sent["file_name"].asString(), "我的视频");
  // Spaces in the tags reach the service as semicolons.
  EXPECT_EQ(form_sent["tags"].asString(), "a;b;c");
  EXPECT_EQ(form_sent["description"].asString(), "描述");
  EXPECT_EQ(form_sent["file_type"].asString(), "1");
  EXPECT_EQ(form_sent["behaviour_type"].asString(), "2");
  EXPECT_EQ(form_sent["private_policy"].asString(), "3");
  EXPECT_EQ(form_sent["video_pwd"].asString(), "pw123");
  EXPECT_EQ(form_sent["extend"].asString(), R"({"coverImageSize":"4_3"})");
  // The cover URL must begin with the simulator's cover path; rfind(..., 0) == 0 is a prefix test.
  EXPECT_EQ(form_sent["img_url"].asString().rfind(sim().Url("/upload/covers/"), 0), 0u);
  EXPECT_EQ(passport_info_record().totalUpload.load(), 2) << "the slot and the cover";

  // The task file keeps the identity; the viewing password only protected.
  const Json::Value taskFile = OnlyTaskFile();
  EXPECT_EQ(taskFile["upload"]["id"].asString(), fileId);
  EXPECT_TRUE(taskFile["incompleteBlocks"].empty());
  // The saved password carries the "enc1:" prefix, and the whole styled document is searched to
  // make sure the plain text appears nowhere in it.
  EXPECT_EQ(taskFile["meta"]["pwd"].asString().rfind("enc1:", 0), 0u);
  EXPECT_EQ(taskFile.toStyledString().find("pw123"), std::string::npos);

  ASSERT_TRUE(PumpUntil([&] { return recorder_.Has(UploadEventStatusChanged); }));
  for (const RecordedEvent& event : recorder_.events) {
    EXPECT_EQ(event.jobId, job->GetId());
    EXPECT_EQ(event.job, job);
  }
  // Every phase from slot to registration must have raised at least one phase event.
  for (int phase : {UploadPhaseRequestSlot, UploadPhaseBlocks, UploadPhaseFinish, UploadPhaseCover,
                    UploadPhaseRegister})
    EXPECT_TRUE(recorder_.Has(UploadEventPhase, phase)) << phase;
  EXPECT_TRUE(recorder_.Has(UploadEventStarted));
  EXPECT_TRUE(recorder_.Has(UploadEventStatusChanged));

  const Json::Value videos = SimState("platform/state.json")["videos"];
  ASSERT_EQ(videos.size(), 1u);
  EXPECT_EQ(videos[0]["fileId"].asString(), fileId);
  EXPECT_EQ(videos[0]["fields"]["fileName"].asString(), "我的视频");
  // The test file holds bytes that no media reader parses, so the service records a duration of 0.
  EXPECT_EQ(videos[0]["fields"]["duration"].asInt(), 0) << "bytes no media reader takes";
}

TEST_F(UploadEngineTest, PauseSavesBlocksInFlightWholeAndResumeCompletes) {
  const int64_t size = 10 * kMB;
  const fs::path video = work() / "pause.mp4";
  WriteTestFile(video, size, 2);
  // The simulator's block endpoint is throttled to 1,500,000 bytes per second, so several blocks
  // are still being sent when the pause comes.
  ASSERT_TRUE(sim().AddFault(ReadJsonText(R"({"path": "/upload/block", "rate": 1500000})")));
  auto manager = SignIn();
  IUploadTask* job = AddJob(*manager, video);
  ASSERT_TRUE(job->Start());
  // The first four blocks are accepted and the next ones are on their way.
  ASSERT_TRUE(WaitForAcceptedBlocks(4));
  // A short delay lets the next blocks get under way before the pause.
  PumpFor(milliseconds(300));
  ASSERT_TRUE(job->Pause());
  EXPECT_EQ(job->GetStatus(), UploadStatusPaused);
  PumpFor(milliseconds(300));

  // This snapshot of the task file is taken at the pause and compared again after the cancelled
  // requests have ended.
  const Json::Value atPause = OnlyTaskFile();
  const auto incomplete = Incomplete(atPause);
  int64_t incompleteBytes = 0;
  // Cut as measured: the probe first, then pieces of the block size.
  const int64_t probe = BlockFlowControl::kProbeBlockSize;
  for (const auto& [offset, blockSize] : incomplete) {
    // An offset below the probe size is only accepted if it is 0, the probe block itself. Any
    // other offset must be the probe size plus a multiple of kMB, so probe + 3*kMB gives 0 and
    // passes.
    EXPECT_EQ(offset < probe ? offset : (offset - probe) % kMB, 0) << "saved whole, as cut";
    incompleteBytes += blockSize;
  }
  EXPECT_TRUE(Disjoint(incomplete)) << "no range saved twice";
  auto everything = incomplete;
  for (const auto& range : AcceptedRanges()) everything.push_back(range);
  // Saved and accepted ranges together must cover [0, size) in one piece, so no byte is neither
  // confirmed nor owed.
  const auto covered = Union(everything);
  ASSERT_EQ(covered.size(), 1u);
  EXPECT_EQ(covered.begin()->first, 0);
  EXPECT_EQ(covered.begin()->second, size);
  // At least one block was confirmed, so the saved ranges cannot account for the whole file.
  EXPECT_LT(incompleteBytes, size);

  // The cancelled requests end later; their blocks are not taken again.
  PumpFor(milliseconds(1500));
  // The requests cancelled by the pause end during the previous 1.5 s. The saved ranges must not
  // change, and the job must stay paused.
  EXPECT_EQ(OnlyTaskFile()["incompleteBlocks"], atPause["incompleteBlocks"]);
  EXPECT_EQ(job->GetStatus(), UploadStatusPaused);

  ASSERT_TRUE(sim().ClearFaults());
  ASSERT_TRUE(job->Start());
  ASSERT_TRUE(WaitForStatus(job, UploadStatusCompleted));
  EXPECT_EQ(Md5OfFile(AssembledFile(FileIdOf(job))), Md5OfFile(video));
  // One slot request across pause and resume means the resume reused the same upload.
  EXPECT_EQ(CountRequests("/split_upload_request"), 1);
}

TEST_F(UploadEngineTest, ANewSignInResumesFromTheTaskFile) {
  const fs::path video = work() / "restart.mp4";
  WriteTestFile(video, 8 * kMB, 3);
  ASSERT_TRUE(sim().AddFault(ReadJsonText(R"({"path": "/upload/block", "rate": 2000000})")));
  auto manager = SignIn();
  IUploadTask* job = AddJob(*manager, video);
  ASSERT_TRUE(job->Start());
  ASSERT_TRUE(WaitForAcceptedBlocks(2));
  const std::string fileId = FileIdOf(job);
  // Dropping the manager ends the session, while the job's task file stays in the upload folder.
  manager.reset();  // signs out: the jobs stop, their task files stay

  ASSERT_TRUE(sim().ClearFaults());
  manager = SignIn();
  std::list<IUploadTask*> jobs;
  manager->GetTasks(jobs);
  ASSERT_EQ(jobs.size(), 1u);
  IUploadTask* restored = jobs.front();
  // A job read back from its task file comes up paused and keeps its upload id.
  EXPECT_EQ(restored->GetStatus(), UploadStatusPaused);
  EXPECT_EQ(FileIdOf(restored), fileId);
  ASSERT_TRUE(restored->Start());
  ASSERT_TRUE(WaitForStatus(restored, UploadStatusCompleted));
  EXPECT_EQ(Md5OfFile(AssembledFile(fileId)), Md5OfFile(video));
  EXPECT_EQ(CountRequests("/split_upload_request"), 1);
}

TEST_F(UploadEngineTest, DailyLimitFailsTheSlotWithErrorFour) {
  // The simulator account allows one upload a day, so the second slot request is refused.
  PutAccount(uid(), ReadJsonText(R"({"dailyLimit": 1})"));
  const fs::path first = work() / "first.mp4";
  const fs::path second = work() / "second.mp4";
  WriteTestFile(first, kMB / 2, 4);
  WriteTestFile(second, kMB / 2, 5);
  auto manager = SignIn();
  IUploadTask* done = AddJob(*manager, first);
  ASSERT_TRUE(done->Start());
  ASSERT_TRUE(WaitForStatus(done, UploadStatusCompleted));

  IUploadTask* refused = AddJob(*manager, second);
  ASSERT_TRUE(refused->Start());
  ASSERT_TRUE(WaitForStatus(refused, UploadStatusFailed));
  EXPECT_EQ(refused->GetErrorCode(), L"4");
  EXPECT_EQ(refused->GetErrorMessage(), L"今天上传次数已用完，请第二天重试");
  // The refused job still asks for a slot, which gives two slot requests, but it sends no blocks.
  EXPECT_EQ(CountRequests("/split_upload_request"), 2);
  int64_t sent = 0;
  for (const LoggedBlock& block : LoggedBlocks()) sent += block.size;
  // The logged block sizes add up to exactly the first file's half megabyte.
  EXPECT_EQ(sent, kMB / 2) << "only the first file's blocks";
}

TEST_F(UploadEngineTest, CoverIsOptional) {
  const struct {
    const char* name;
    bool refuse;
    bool decodable;
    // The "refused" case makes the cover upload return an error code. The "undecodable" case
    // uploads a file that is not a picture, which is still registered with a 0_0 size.
    const char* extend;  // null: no cover in the registration
  } cases[] = {
      {"refused", true, true, nullptr},
      {"undecodable", false, false, R"({"coverImageSize":"0_0"})"},
  };
  auto manager = SignIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Faults are cleared at the top of each case, so the first case's refusal does not carry into
    // the second.
    ASSERT_TRUE(sim().ClearFaults());
    if (c.refuse) {
      ASSERT_TRUE(sim().AddFault(ReadJsonText(R"({"path": "/common_upload", "code": "A00020"})")));
    }
    const fs::path video = work() / (std::string(c.name) + ".mp4");
    WriteTestFile(video, kMB, 6);
    const fs::path cover = work() / (std::string(c.name) + ".jpg");
    if (c.decodable)
      WriteCoverPicture(cover);
    else
      WriteTextFile(cover, "not a picture");
    UploadVideoInfo form;
    form.cover = Wide(cover);
    IUploadTask* job = AddJob(*manager, video, form);
    ASSERT_TRUE(job->Start());
    // Both cases must complete, since a failed or unreadable cover does not fail the job.
    ASSERT_TRUE(WaitForStatus(job, UploadStatusCompleted));
    const Json::Value sent = RegistrationForm();
    EXPECT_EQ(sent["file_id"].asString(), FileIdOf(job));
    if (c.extend) {
      EXPECT_EQ(sent["extend"].asString(), c.extend);
      EXPECT_FALSE(sent["img_url"].asString().empty());
    } else {
      EXPECT_FALSE(sent.isMember("extend"));
      EXPECT_FALSE(sent.isMember("img_url"));
    }
  }
}

// The job fails (its place in the queue is free again) and sends nothing.
TEST_F(UploadEngineTest, StartingWithoutTheVideoFailsWithErrorTwo) {
  const fs::path video = work() / "gone.mp4";
  WriteTestFile(video, kMB, 7);
  auto manager = SignIn();
  IUploadTask* job = AddJob(*manager, video);
  // The video is removed after the job is saved and queued but before it starts.
  fs::remove(video);
  // Start() still returns true here; the missing file shows up later as the job's error and then
  // its status.
  ASSERT_TRUE(job->Start());
  ASSERT_TRUE(PumpUntil([&] { return job->GetLastError() == UploadErrorFileMissing; }));
  EXPECT_EQ(job->GetErrorCode(), L"2");
  EXPECT_EQ(job->GetErrorMessage(), L"上传文件不存在");
  ASSERT_TRUE(PumpUntil([&] { return job->GetStatus() == UploadStatusFailed; }));
  // The extra wait gives a stray slot request time to arrive before the count is checked.
  PumpFor(milliseconds(200));
  EXPECT_EQ(CountRequests("/split_upload_request"), 0);
}

// A failed block of the minimum size waits for its retry; meanwhile it is
// saved, survives a pause and keeps the job from finishing.
TEST_F(UploadEngineTest, ABlockWaitingForItsRetryIsNeverLost) {
  const fs::path video = work() / "retry.mp4";
  // The file holds the probe and two more megabytes.
  WriteTestFile(video, BlockFlowControl::kProbeBlockSize + 2 * kMB, 8);
  // The second block fails (the first, the probe, is measured alone).
  ASSERT_TRUE(sim().AddFault(
      ReadJsonText(R"({"path": "/upload/block", "fail": 503, "share": 0.5, "count": 1})")));
  auto manager = SignIn();
  IUploadTask* job = AddJob(*manager, video);
  ASSERT_TRUE(job->Start());
  // Three blocks logged means the probe and both others have reached the service. The short pause
  // that follows lets the job save its task file.
  ASSERT_TRUE(PumpUntil([&] { return LoggedBlocks().size() >= 3; }));
  PumpFor(milliseconds(150));
  int64_t failed = -1;
  for (const LoggedBlock& block : LoggedBlocks())
    if (!block.accepted) failed = block.offset;
  ASSERT_GE(failed, 0);

  // The two others are confirmed and saved; the waiting one is still owed.
  auto incomplete = Incomplete(OnlyTaskFile());
  ASSERT_EQ(incomplete.size(), 1u);
  // The only range still owed is the failed block, at its own offset with the size of one
  // megabyte.
  EXPECT_EQ(incomplete[0], std::make_pair(failed, kMB));
  // The finish must wait while a block is still owed.
  EXPECT_EQ(CountRequests("/split_upload_finish"), 0) << "finished with a block owed";

  ASSERT_TRUE(job->Pause());
  PumpFor(milliseconds(300));
  incomplete = Incomplete(OnlyTaskFile());
  ASSERT_EQ(incomplete.size(), 1u);
  // The pause keeps the waiting block in the task file unchanged.
  EXPECT_EQ(incomplete[0], std::make_pair(failed, kMB));

  ASSERT_TRUE(job->Start());
  ASSERT_TRUE(WaitForStatus(job, UploadStatusCompleted));
  EXPECT_EQ(CountRequests("/split_upload_finish"), 1);
  EXPECT_EQ(Md5OfFile(AssembledFile(FileIdOf(job))), Md5OfFile(video));
}

TEST_F(UploadEngineTest, TheLastBlockRetriedBeforeTheFinish) {
  const fs::path video = work() / "retry-last.mp4";
  WriteTestFile(video, 3 * kMB, 9);
  ASSERT_TRUE(
      sim().AddFault(ReadJsonText(R"({"path": "/upload/block", "fail": 503, "count": 1})")));
  auto manager = SignIn();
  IUploadTask* job = AddJob(*manager, video);
  ASSERT_TRUE(job->Start());
  ASSERT_TRUE(WaitForStatus(job, UploadStatusCompleted));
  const Json::Value finishes = sim().Requests("/split_upload_finish");
  ASSERT_EQ(finishes.size(), 1u);
  // Block log ids and request ids are compared as one sequence here, so every block, the retry
  // included, must come before the finish request.
  for (const LoggedBlock& block : LoggedBlocks()) EXPECT_LT(block.id, finishes[0]["id"].asInt64());
  EXPECT_EQ(Md5OfFile(AssembledFile(FileIdOf(job))), Md5OfFile(video));
}

// Compares every progress the job reports with what the shared link had
// passed to the simulator just after.
class LinkBarWatcher : public IUploadEventListener {
 public:
  explicit LinkBarWatcher(SimulatorProcess& sim) : sim_(sim) {}
  void onEvent(uint64_t uploaded, uint64_t, UploadEventSource kind, int code, IUploadTask*,
               int) override {
    // Only block-phase progress ticks are compared.
    if (kind != UploadEventPhase || code != UploadPhaseBlocks) return;
    // "up" is the number of bytes the simulator's link has passed so far.
    const int64_t passed = sim_.launcher().LinkState()["up"].asInt64();
    // The largest lead of the bar over the link is tracked; it starts at INT64_MIN so the first
    // tick always sets it. A negative value means the bar stayed behind the link.
    mostAhead = std::max(mostAhead, static_cast<int64_t>(uploaded) - passed);
    ++ticks;
  }
  int64_t mostAhead = INT64_MIN;
  int ticks = 0;

 private:
  SimulatorProcess& sim_;
};

TEST_F(UploadEngineTest, ASlowSharedLinkUploadsWhileTheBarFollowsWhatItPassed) {
  // Four 1 MB blocks share 200 kB/s, so each takes about 21 s, while the
  // sockets take them whole at once: counted by bytes handed over, every
  // block stalled after 15 s, again and again.
  ASSERT_TRUE(sim().launcher().SetLink(ReadJsonText(R"({"rate": 200000, "latency": 60})")));
  const fs::path video = work() / "slow.mp4";
  WriteTestFile(video, 4 * kMB + 4321, 12);
  ZLPassportInfo& passport = passport_info_record();
  passport.userId = uid();
  passport.authCookie = cookie();
  // A separate manager with its own listener is used so the watcher sees the ticks as they happen.
  // The passport is filled by hand, as SignIn would do.
  LinkBarWatcher watcher(sim());
  UploadTaskManager manager;
  manager.SetListener(&watcher);
  ASSERT_TRUE(manager.Init(BaseDir()));
  IUploadTask* job = AddJob(manager, video);
  ASSERT_TRUE(job->Start());
  ASSERT_TRUE(WaitForStatus(job, UploadStatusCompleted, seconds(120)))
      << job->GetStatus() << " " << base::WideToUTF8(job->GetErrorMessage());

  EXPECT_EQ(Md5OfFile(AssembledFile(FileIdOf(job))), Md5OfFile(video));
  for (const LoggedBlock& block : LoggedBlocks())
    EXPECT_TRUE(block.accepted) << "a block failed at " << block.offset;
  // The bar never ran ahead of the link by more than the simulator's
  // receive buffers of the four connections hold.
  EXPECT_GT(watcher.ticks, 10);
  // The allowance is 4 × 96 × 1024 = 393,216 bytes, one receive buffer for each of the four
  // connections.
  EXPECT_LE(watcher.mostAhead, 4 * 96 * 1024);
}

TEST_F(UploadEngineTest, AWaveOfTimeoutsHalvesTheBlocksInFlightAndTheJobCompletes) {
  // Once the job has measured the link and keeps four blocks in flight, the
  // service stops reading the next four half way for longer than the block
  // timeout: all four in flight time out together.
  LogCapture::Start(LogCapture::Keep::kMessage);
  // Throttling the block endpoint makes the first blocks slow enough for the test to step in after
  // three have been accepted.
  ASSERT_TRUE(sim().AddFault(ReadJsonText(R"({"path": "/upload/block", "rate": 2000000})")));
  const fs::path video = work() / "stalled.mp4";
  WriteTestFile(video, 24 * kMB + 17, 13);
  auto manager = SignIn();
  IUploadTask* job = AddJob(*manager, video);
  ASSERT_TRUE(job->Start());
  ASSERT_TRUE(WaitForAcceptedBlocks(3));
  ASSERT_TRUE(
      sim().AddFault(ReadJsonText(R"({"path": "/upload/block", "stall": 20, "count": 4})")));
  const bool completed = WaitForStatus(job, UploadStatusCompleted, seconds(120));
  LogCapture::Stop();
  ASSERT_TRUE(completed) << job->GetStatus();

  EXPECT_EQ(Md5OfFile(AssembledFile(FileIdOf(job))), Md5OfFile(video));
  // The job gave up on the four stalled requests (the service may still
  // finish them from what its sockets hold once the stall ends).
  int timedOut = 0;
  // Each log line with this failure text marks one block request the job gave up on.
  for (const std::string& line : LogCapture::Lines())
    timedOut += line.find("/upload/block status 0 failed (28:") != std::string::npos ? 1 : 0;
  EXPECT_EQ(timedOut, 4);
  EXPECT_TRUE(LogCapture::Has("blocks in flight reduced to 2 after repeated timeouts"));
  // A single wave must halve the number of blocks in flight only once, from four to two.
  EXPECT_FALSE(LogCapture::Has("blocks in flight reduced to 1")) << "one wave halves once";
}

// The service reads every block slowly, so the sockets take the blocks in
// flight far ahead of it; the pause drops them.
TEST_F(UploadEngineTest, APausedRowShowsWhatTheServiceStored) {
  const int64_t size = 10 * kMB;
  const fs::path video = work() / "paused-bar.mp4";
  WriteTestFile(video, size, 14);
  ASSERT_TRUE(sim().AddFault(ReadJsonText(R"({"path": "/upload/block", "rate": 1000000})")));
  auto manager = SignIn();
  IUploadTask* job = AddJob(*manager, video);
  ASSERT_TRUE(job->Start());
  ASSERT_TRUE(WaitForAcceptedBlocks(1));
  const std::string fileId = FileIdOf(job);
  // The bar counts blocks in flight: more than a block beyond what is stored.
  ASSERT_TRUE(PumpUntil([&] {
    const RecordedEvent* tick = LastEvent(UploadEventPhase, UploadPhaseBlocks);
    const int64_t stored = StoredBytes(fileId);
    return tick && stored >= 0 && static_cast<int64_t>(tick->uploaded) > stored + kMB;
  }));

  // Only events raised after this index, that is after the pause, are checked below.
  const std::size_t before = recorder_.events.size();
  ASSERT_TRUE(job->Pause());
  ASSERT_TRUE(PumpUntil([&] {
    for (std::size_t i = before; i < recorder_.events.size(); ++i)
      if (recorder_.events[i].kind == UploadEventStatusChanged) return true;
    return false;
  }));
  const int64_t storedAtPause = StoredBytes(fileId);
  const RecordedEvent* paused = LastEvent(UploadEventStatusChanged);
  ASSERT_NE(paused, nullptr);
  EXPECT_EQ(job->GetStatus(), UploadStatusPaused);
  // The paused event's progress equals the bytes the service stored, and also the file size minus
  // the ranges still owed in the task file.
  EXPECT_EQ(static_cast<int64_t>(paused->uploaded), storedAtPause)
      << "the paused row shows what the service stored";
  int64_t owed = 0;
  for (const auto& [offset, blockSize] : Incomplete(OnlyTaskFile())) owed += blockSize;
  EXPECT_EQ(static_cast<int64_t>(paused->uploaded), size - owed) << "and what the task file says";
  // Late answers from the dropped requests arrive during this wait, and no event may push the
  // progress above what was stored at the pause.
  PumpFor(milliseconds(1500));  // a later tick or answer would raise it again
  for (std::size_t i = before; i < recorder_.events.size(); ++i)
    EXPECT_LE(static_cast<int64_t>(recorder_.events[i].uploaded), storedAtPause)
        << "event " << recorder_.events[i].kind;

  // Resumed, the row goes on from there.
  ASSERT_TRUE(sim().ClearFaults());
  // From here, only the first Started event after the resume is checked, and it must start from
  // the paused figure.
  const std::size_t resumed = recorder_.events.size();
  ASSERT_TRUE(job->Start());
  ASSERT_TRUE(WaitForStatus(job, UploadStatusCompleted));
  ASSERT_GT(recorder_.events.size(), resumed);
  for (std::size_t i = resumed; i < recorder_.events.size(); ++i) {
    if (recorder_.events[i].kind != UploadEventStarted) continue;
    EXPECT_EQ(static_cast<int64_t>(recorder_.events[i].uploaded), size - owed);
    break;
  }
  EXPECT_EQ(Md5OfFile(AssembledFile(fileId)), Md5OfFile(video));
}

// Compares every progress tick with what the service holds just after it.
class StoredBarWatcher : public IUploadEventListener {
 public:
  // The callback is called on every blocks-phase tick to read what the service holds at that
  // moment.
  explicit StoredBarWatcher(std::function<int64_t()> stored) : stored_(std::move(stored)) {}
  void onEvent(uint64_t uploaded, uint64_t total, UploadEventSource kind, int code, IUploadTask*,
               int) override {
    if (kind != UploadEventPhase || code != UploadPhaseBlocks) return;
    // Each tick records the bar, the total and the stored bytes read right after it; the stored
    // value is -1 while the upload id is unknown.
    ticks.push_back({static_cast<int64_t>(uploaded), static_cast<int64_t>(total), stored_()});
  }
  struct Tick {
    int64_t bar;
    int64_t total;
    int64_t stored;  // -1: not known
  };
  std::vector<Tick> ticks;

 private:
  std::function<int64_t()> stored_;
};

TEST_F(UploadEngineTest, AStalledBlockNeverFillsTheBar) {
  // Two blocks; the service stops reading the second half way for longer
  // than the block timeout, while the sockets took all of it.
  const fs::path video = work() / "stalled-bar.mp4";
  WriteTestFile(video, 2 * kMB, 15);
  // Only one block request stalls, for 20, and it stops halfway through the body.
  ASSERT_TRUE(sim().AddFault(
      ReadJsonText(R"({"path": "/upload/block", "stall": 20, "share": 0.5, "count": 1})")));
  ZLPassportInfo& passport = passport_info_record();
  passport.userId = uid();
  passport.authCookie = cookie();
  std::string fileId;
  // The callback captures fileId by reference, so it gives -1 until the loop below has filled in
  // the id.
  StoredBarWatcher watcher([&] { return fileId.empty() ? -1 : StoredBytes(fileId); });
  UploadTaskManager manager;
  manager.SetListener(&watcher);
  ASSERT_TRUE(manager.Init(BaseDir()));
  IUploadTask* job = AddJob(manager, video);
  ASSERT_TRUE(job->Start());
  // The assignment inside the condition keeps fileId up to date until the slot's id appears.
  ASSERT_TRUE(PumpUntil([&] { return !(fileId = FileIdOf(job)).empty(); }));
  ASSERT_TRUE(WaitForStatus(job, UploadStatusCompleted, seconds(120)));
  EXPECT_EQ(Md5OfFile(AssembledFile(fileId)), Md5OfFile(video));

  ASSERT_FALSE(watcher.ticks.empty());
  int stalledTicks = 0;
  for (const StoredBarWatcher::Tick& tick : watcher.ticks) {
    // Ticks taken before the id was known are skipped.
    if (tick.stored < 0) continue;
    // Full only once the service holds the whole file.
    if (tick.stored < tick.total) {
      EXPECT_LT(tick.bar, tick.total) << "stored " << tick.stored;
    }
    // A tick counts as stalled when the bar shows exactly what is stored while the file is only
    // partly stored.
    if (tick.stored > 0 && tick.stored < tick.total && tick.bar == tick.stored) ++stalledTicks;
  }
  // While the second block stalls (15 s until the job gives up on it), the
  // bar soon shows only what is stored.
  EXPECT_GE(stalledTicks, 5);
}

// A link that serves one connection at a time, slow enough that a block
// waiting behind another would get nothing for longer than the block
// timeout: the job measures its first block before it sends more.
TEST_F(UploadEngineTest, AnUnfairSlowLinkSendsNoByteTwice) {
  const int64_t size = 2 * kMB - 100000;
  // The link passes 58,000 bytes per second and serves its connections one at a time.
  ASSERT_TRUE(sim().launcher().SetLink(ReadJsonText(R"({"rate": 58000, "fifo": true})")));
  const fs::path video = work() / "fifo.mp4";
  WriteTestFile(video, size, 16);
  LogCapture::Start(LogCapture::Keep::kMessage);
  auto manager = SignIn();
  IUploadTask* job = AddJob(*manager, video);
  ASSERT_TRUE(job->Start());
  const bool completed = WaitForStatus(job, UploadStatusCompleted, seconds(100));
  LogCapture::Stop();
  ASSERT_TRUE(completed) << job->GetStatus() << " " << base::WideToUTF8(job->GetErrorMessage());
  EXPECT_EQ(Md5OfFile(AssembledFile(FileIdOf(job))), Md5OfFile(video));

  // A request given up while it waited for the link may never have reached
  // the service: the job's own log and the link's count tell.
  for (const std::string& line : LogCapture::Lines())
    EXPECT_EQ(line.find("/upload/block status 0 failed"), std::string::npos) << line;
  const int64_t passed = sim().launcher().LinkState()["up"].asInt64();
  // The link may carry under 64 KiB beyond the file itself, which leaves room for the request
  // heads.
  EXPECT_LT(passed - size, 64 * 1024) << "bytes through the link beyond the file and the heads";
  std::vector<std::pair<int64_t, int64_t>> ranges;
  int64_t received = 0;
  for (const LoggedBlock& block : LoggedBlocks()) {
    EXPECT_TRUE(block.accepted) << "a block request abandoned at " << block.offset;
    ranges.emplace_back(block.offset, block.size);
    received += block.received;
  }
  EXPECT_TRUE(Disjoint(ranges)) << "a byte range sent twice";
  // The simulator's received byte counts must add up to exactly the file size, so no byte was sent
  // twice.
  EXPECT_EQ(received, size) << "bytes sent twice: " << received - size;
}

// This fixture sends one block at a time with 4 MB blocks, so a block sized for a fast link is
// longer than a megabyte.
class UploadEngineLongBlockTest : public UploadEngineTest {
 protected:
  Json::Value UploadSection() const override {
    return ReadJsonText(R"({"blockParallel": 1, "blockSizeMB": 4})");
  }
};

TEST_F(UploadEngineLongBlockTest, ARecutPieceCarriesTheMd5OfItsOwnBytes) {
  const fs::path video = work() / "recut.mp4";
  WriteTestFile(video, 9 * kMB, 10);
  // The first blocks (the probe, measured alone, and the next) pass; the
  // third, sized for the fast link, fails.
  ASSERT_TRUE(sim().AddFault(
      ReadJsonText(R"({"path": "/upload/block", "fail": 503, "share": 0.34, "count": 1})")));
  auto manager = SignIn();
  IUploadTask* job = AddJob(*manager, video);
  ASSERT_TRUE(job->Start());
  ASSERT_TRUE(WaitForStatus(job, UploadStatusCompleted, seconds(30)));
  const auto blocks = LoggedBlocks();
  ASSERT_GE(blocks.size(), 4u);
  EXPECT_EQ(blocks[0].size, BlockFlowControl::kProbeBlockSize);
  EXPECT_TRUE(blocks[0].accepted);
  EXPECT_TRUE(blocks[1].accepted);
  EXPECT_GT(blocks[2].size, kMB) << "sized for the fast link";
  EXPECT_FALSE(blocks[2].accepted);
  for (std::size_t i = 3; i < blocks.size(); ++i) {
    // Pieces after the failure must each be exactly one megabyte, except the one that reaches the
    // end of the file, which may be shorter.
    if (blocks[i].offset + blocks[i].size < 9 * kMB) {
      EXPECT_EQ(blocks[i].size, kMB) << "every later piece is of the minimum size";
    } else {
      EXPECT_LE(blocks[i].size, kMB) << "the rest of the file";
    }
    EXPECT_EQ(blocks[i].md5, Md5OfRange(video, blocks[i].offset, blocks[i].size));
    EXPECT_TRUE(blocks[i].accepted);
  }
  // The job must also have raised a network event with code 0.
  EXPECT_TRUE(recorder_.Has(UploadEventNetwork, 0));
  EXPECT_EQ(Md5OfFile(AssembledFile(FileIdOf(job))), Md5OfFile(video));
}

TEST_F(UploadEngineTest, ACancelledJobNeverComesBack) {
  auto manager = SignIn();
  // Without a file id nothing is sent.
  const fs::path idle = work() / "idle.mp4";
  WriteTestFile(idle, kMB, 11);
  IUploadTask* unstarted = AddJob(*manager, idle);
  // A job that was never started and has no file id leaves no task file when cancelled, and no
  // cancel request is sent.
  unstarted->Cancel();
  EXPECT_TRUE(TaskFiles().empty());
  manager->RemoveTask(unstarted);
  // The test deletes the job itself after RemoveTask.
  delete unstarted;
  EXPECT_EQ(CountRequests("/cancelupload"), 0);

  // Cancelled while blocks complete: no later save brings the file back.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // The request log is cleared each round, so the cancel count below covers only this round.
    sim().launcher().ClearRequestLog();
    const fs::path video = work() / ("cancel" + std::to_string(round) + ".mp4");
    WriteTestFile(video, 16 * kMB, 12 + round);
    IUploadTask* job = AddJob(*manager, video);
    ASSERT_TRUE(job->Start());
    // Each round cancels later than the one before, after 2, 5 and then 8 accepted blocks.
    ASSERT_TRUE(WaitForAcceptedBlocks(2 + 3 * round));
    const std::string fileId = FileIdOf(job);
    job->Cancel();
    EXPECT_EQ(job->GetStatus(), UploadStatusCancelled);
    manager->RemoveTask(job);
    PumpFor(milliseconds(700));  // the job lives on while its requests end
    // Saves made while the cancelled requests end must not bring the task file back.
    EXPECT_TRUE(TaskFiles().empty());
    EXPECT_EQ(job->GetStatus(), UploadStatusCancelled);
    delete job;
    // The cancel request names the file id the job held before it was cancelled.
    const Json::Value cancels = sim().WaitForRequests("/cancelupload");
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0]["form"]["file_id"].asString(), fileId);
  }
}

TEST_F(UploadEngineTest, ASavedBlockAddressThatIsNotHttpStartsOver) {
  const fs::path video = work() / "bad-url.mp4";
  WriteTestFile(video, 2 * kMB, 13);
  fs::create_directories(UploadFolder());
  Json::Value taskFile;
  taskFile["meta"]["src"] = video.string();
  taskFile["meta"]["title"] = "bad-url";
  taskFile["upload"]["id"] = "0123456789abcdef0123456789abcdef";
  // The saved block address has a file: scheme, and loading must not reuse it: the job asks for a
  // new slot and gets a new id.
  taskFile["upload"]["url"] = "file:///etc/passwd";
  taskFile["incompleteBlocks"][0]["offset"] = 0;
  taskFile["incompleteBlocks"][0]["size"] = static_cast<Json::Int64>(2 * kMB);
  // The task file's name follows the pattern the loader scans for.
  WriteTextFile(UploadFolder() / "bad-url_1_2.json", taskFile.toStyledString());

  auto manager = SignIn();
  std::list<IUploadTask*> jobs;
  manager->GetTasks(jobs);
  ASSERT_EQ(jobs.size(), 1u);
  ASSERT_TRUE(jobs.front()->Start());
  ASSERT_TRUE(WaitForStatus(jobs.front(), UploadStatusCompleted));
  EXPECT_EQ(CountRequests("/split_upload_request"), 1);
  EXPECT_NE(FileIdOf(jobs.front()), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(Md5OfFile(AssembledFile(FileIdOf(jobs.front()))), Md5OfFile(video));
}

TEST_F(UploadEngineTest, TheVideoChangingSizeFailsTheJobWithErrorThree) {
  const int64_t size = 6 * kMB;
  const fs::path video = work() / "grows.mp4";
  WriteTestFile(video, size, 14);
  ASSERT_TRUE(sim().AddFault(ReadJsonText(R"({"path": "/upload/block", "rate": 1000000})")));
  auto manager = SignIn();
  IUploadTask* job = AddJob(*manager, video);
  ASSERT_TRUE(job->Start());
  ASSERT_TRUE(WaitForAcceptedBlocks(1));
  std::ofstream(video, std::ios::binary | std::ios::app) << "more bytes";
  ASSERT_TRUE(WaitForStatus(job, UploadStatusFailed, seconds(20)));
  EXPECT_EQ(job->GetErrorCode(), L"3");
  EXPECT_EQ(job->GetErrorMessage(), L"打开文件失败");
  // After the failure the task file still records the size the job started with.
  EXPECT_EQ(OnlyTaskFile()["upload"]["size"].asInt64(), size);

  // Restarting the changed file fails again at once; the original resumes.
  ASSERT_TRUE(sim().ClearFaults());
  recorder_.events.clear();
  ASSERT_TRUE(job->Start());
  // With the file still changed, the restart raises a status event and fails at once.
  ASSERT_TRUE(PumpUntil([&] { return recorder_.Has(UploadEventStatusChanged); }));
  EXPECT_EQ(job->GetStatus(), UploadStatusFailed);
  // Cutting the file back to its first size lets the same upload resume; one slot and one finish
  // in total confirm it.
  fs::resize_file(video, size);
  ASSERT_TRUE(job->Start());
  ASSERT_TRUE(WaitForStatus(job, UploadStatusCompleted));
  EXPECT_EQ(CountRequests("/split_upload_finish"), 1);
  EXPECT_EQ(CountRequests("/split_upload_request"), 1);
  EXPECT_EQ(Md5OfFile(AssembledFile(FileIdOf(job))), Md5OfFile(video));
}

TEST_F(UploadEngineTest, TaskFilesDecideWhereAJobStarts) {
  const fs::path video = work() / "start.mp4";
  WriteTestFile(video, kMB, 15);
  fs::create_directories(UploadFolder());
  // A known upload without unconfirmed ranges goes straight to the finish.
  Json::Value finished;
  finished["meta"]["src"] = video.string();
  finished["upload"]["id"] = "ffffffffffffffffffffffffffffffff";
  finished["upload"]["url"] = sim().Url("/upload/block");
  WriteTextFile(UploadFolder() / "a_1_1.json", finished.toStyledString());
  // Ranges without an upload identity start with the slot.
  Json::Value fresh;
  fresh["meta"]["src"] = (work() / "start2.mp4").string();
  fresh["meta"]["title"] = "start2";
  fresh["incompleteBlocks"][0]["offset"] = 0;
  // The saved range here is only 10 bytes, yet without an upload id the job starts with a slot and
  // uploads the whole file.
  fresh["incompleteBlocks"][0]["size"] = 10;
  WriteTestFile(work() / "start2.mp4", kMB, 16);
  WriteTextFile(UploadFolder() / "b_1_1.json", fresh.toStyledString());

  auto manager = SignIn();
  std::list<IUploadTask*> jobs;
  manager->GetTasks(jobs);
  ASSERT_EQ(jobs.size(), 2u);
  // The test takes the first listed job as the one with a known upload and the last as the new
  // one.
  IUploadTask* known = jobs.front();
  IUploadTask* unknown = jobs.back();
  ASSERT_TRUE(known->Start());
  ASSERT_TRUE(WaitForStatus(known, UploadStatusFailed));
  // The simulator has no upload with this id, so the finish is refused. The counts show that no
  // slot request and no block came first.
  EXPECT_EQ(known->GetErrorCode(), L"A00102") << "the simulator has no such upload";
  EXPECT_EQ(CountRequests("/split_upload_finish"), 1);
  EXPECT_EQ(CountRequests("/split_upload_request"), 0);
  EXPECT_TRUE(LoggedBlocks().empty());

  ASSERT_TRUE(unknown->Start());
  ASSERT_TRUE(WaitForStatus(unknown, UploadStatusCompleted));
  EXPECT_EQ(CountRequests("/split_upload_request"), 1);
  EXPECT_EQ(Md5OfFile(AssembledFile(FileIdOf(unknown))), Md5OfFile(work() / "start2.mp4"));
}

TEST_F(UploadEngineTest, LoadReplacesTheWholeDocument) {
  const fs::path video = work() / "load.mp4";
  WriteTestFile(video, 1000, 17);
  Json::Value doc;
  doc["meta"]["src"] = video.string();
  doc["meta"]["title"] = "load";
  const fs::path path = work() / "load_1_1.json";
  WriteTextFile(path, doc.toStyledString());
  // A standalone job is built without a manager.
  UploadTaskAsync job(nullptr, 1, nullptr);
  Json::Value extra;
  extra["extra"] = 1;
  // The merged "extra" key must be gone after Load, because loading replaces the whole document.
  ASSERT_TRUE(job.MergeJson(extra));
  ASSERT_TRUE(job.Load(Wide(path)));
  EXPECT_EQ(job.GetStatus(), UploadStatusPaused);
  EXPECT_FALSE(job.GetJson().isMember("extra"));
  // Merging a value that is not an object is refused.
  EXPECT_FALSE(job.MergeJson(Json::Value(5))) << "the document stays an object";

  WriteTextFile(path, "{ not json");
  // A file that is not valid JSON fails the load and sets error code 1.
  EXPECT_FALSE(job.Load(Wide(path)));
  EXPECT_EQ(job.GetErrorCode(), L"1");
  // The video is not looked at (the caller may be the UI thread, the file on
  // a dead mount): a job whose file is gone loads, and its start tells.
  doc["meta"]["src"] = (work() / "missing.mp4").string();
  WriteTextFile(path, doc.toStyledString());
  // A job whose video is missing still loads, paused.
  EXPECT_TRUE(job.Load(Wide(path)));
  EXPECT_EQ(job.GetStatus(), UploadStatusPaused);
}

}  // namespace
}  // namespace zl::test
