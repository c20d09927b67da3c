// A job runs in a child process that is killed (SIGKILL) at a random moment
// during the blocks, three times in a row; each new process resumes from the
// task file. The file arrives whole, and after each kill no more bytes are
// sent again than the blocks that can be in flight.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/ZLUpload/engine/upload_fixture.h"

extern char** environ;

namespace zl::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr int kParallel = 4;
constexpr int64_t kBlockSize = 2 * kMB;

// Merged ranges [first, end).
class Ranges {
 public:
  void Add(int64_t first, int64_t end) { ranges_.emplace_back(first, end); }
  // Bytes of [first, end) that the set holds.
  int64_t Overlap(int64_t first, int64_t end) const {
    std::map<int64_t, int64_t> merged;
    for (const auto& [a, b] : ranges_) {
      const int64_t from = std::max(a, first);
      const int64_t to = std::min(b, end);
      if (from < to) merged[from] = std::max(merged[from], to);
    }
    int64_t bytes = 0;
    int64_t reached = first;
    for (const auto& [from, to] : merged) {
      const int64_t start = std::max(from, reached);
      if (to > start) bytes += to - start;
      reached = std::max(reached, to);
    }
    return bytes;
  }

 private:
  std::vector<std::pair<int64_t, int64_t>> ranges_;
};

class UploadCrashTest : public UploadSimTest {
 protected:
  Json::Value UploadSection() const override {
    Json::Value upload(Json::objectValue);
    upload["blockParallel"] = kParallel;
    upload["blockSizeMB"] = static_cast<int>(kBlockSize / kMB);
    return upload;
  }

  pid_t SpawnRunner(const std::string& add) {
    setenv("ZL_CA_FILE", sim().ca_file().c_str(), 1);
    setenv("ZL_TEST_AUTHCOOKIE", cookie().c_str(), 1);  // kept off the command line
    std::vector<std::string> arguments = {ZL_UPLOAD_JOB_RUNNER, "--program-dir",
                                          program_dir().string(), "--uid", uid()};
    if (!add.empty()) {
      arguments.push_back("--add");
      arguments.push_back(add);
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    return pid;
  }

  int AcceptedCount() {
    int count = 0;
    for (const LoggedBlock& block : LoggedBlocks()) count += block.accepted;
    return count;
  }
};

TEST_F(UploadCrashTest, AJobKilledThreeTimesResumesFromItsTaskFile) {
  const int64_t size = 48 * kMB;
  const fs::path video = work() / "crash.mp4";
  WriteTestFile(video, size, 21);
  // Slow enough for the kills to land among the blocks.
  ASSERT_TRUE(sim().AddFault(ReadJsonText(R"({"path": "/upload/block", "rate": 6000000})")));

  const unsigned seed =
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 random(seed);

  std::vector<int64_t> killMarks;  // the last log id before each restart
  std::vector<Ranges> acceptedAtKill;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const int before = AcceptedCount();
    const pid_t pid = SpawnRunner(round == 0 ? video.string() : std::string());
    ASSERT_GT(pid, 0);
    const int target = before + std::uniform_int_distribution<int>(1, 4)(random);
    const bool reached =
        PumpUntil([&] { return AcceptedCount() >= target; }, std::chrono::seconds(60));
    std::this_thread::sleep_for(milliseconds(std::uniform_int_distribution<int>(0, 300)(random)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(reached) << "the child made no progress";
    ASSERT_TRUE(WIFSIGNALED(status)) << "it finished before the kill";
    // Requests cut by the kill end on the simulator's side.
    std::this_thread::sleep_for(milliseconds(300));
    Ranges accepted;
    int64_t mark = 0;
    for (const LoggedBlock& block : LoggedBlocks()) {
      if (block.accepted) accepted.Add(block.offset, block.offset + block.size);
      mark = std::max(mark, block.id);
    }
    killMarks.push_back(mark);
    acceptedAtKill.push_back(accepted);
  }

  ASSERT_TRUE(sim().ClearFaults());
  const pid_t last = SpawnRunner({});
  int status = 0;
  waitpid(last, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the last run did not complete the job";

  EXPECT_EQ(CountRequests("/split_upload_request"), 1) << "every run resumed the same upload";
  const Json::Value finishes = sim().Requests("/split_upload_finish");
  ASSERT_FALSE(finishes.empty());
  const std::string fileId = finishes[finishes.size() - 1]["query"]["file_id"].asString();
  EXPECT_EQ(Md5OfFile(AssembledFile(fileId)), Md5OfFile(video));

  const auto blocks = LoggedBlocks();
  for (std::size_t k = 0; k < killMarks.size(); ++k) {
    const int64_t until = k + 1 < killMarks.size() ? killMarks[k + 1] : INT64_MAX;
    int64_t resent = 0;
    for (const LoggedBlock& block : blocks)
      if (block.id > killMarks[k] && block.id <= until)
        resent += acceptedAtKill[k].Overlap(block.offset, block.offset + block.size);
    RecordProperty("resent_after_kill_" + std::to_string(k + 1), std::to_string(resent));
    EXPECT_LE(resent, kParallel * kBlockSize) << "kill " << k + 1;
  }
}

}  // namespace
}  // namespace zl::test
