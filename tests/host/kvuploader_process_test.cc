// The host program as a process: one instance per user, later starts hand
// over their command line or end, and a request to end closes it cleanly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/KVUploader/single_instance.h"
#include "platform/fundo/base64.h"
#include "tests/host/signed_in_client.h"
#include "tests/host/stalled_peer.h"
#include "tests/support/run_program.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/stalled_file.h"
#include "tests/support/stalled_path.h"
#include "tests/support/test_environment.h"
#include "tests/support/wait.h"

namespace fs = std::filesystem;

namespace {

// Starts the client (the staged program unless `program` is given); its
// standard error goes to `stderr_file` when given.
pid_t Start(const std::vector<std::string>& args, const fs::path& stderr_file = {},
            const fs::path& program = fs::path(ZL_STAGE_DIR) / "bin/KVUploader") {
  const pid_t child = fork();
  if (child == 0) {
    if (!stderr_file.empty()) {
      const int fd = open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) dup2(fd, 2);
    }
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return child;
}

using zl::test::WaitForExit;
using zl::test::WaitUntil;

bool WaitForFile(const fs::path& path) {
  return WaitUntil([&] { return fs::exists(path); });
}

// How many times the log files below `root` hold `text`.
int CountLogLines(const fs::path& root, const std::string& text) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
    if (entry.path().extension() != ".log") continue;
    const std::string log = zl::test::ReadTextFile(entry.path());
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  }
  return count;
}

// Whether the log files below `root` come to hold `text` at least `count` times.
bool WaitForLogLine(const fs::path& root, const std::string& text, int count = 1) {
  return WaitUntil([&] { return CountLogLines(root, text) >= count; });
}

// The lines of the log files below `root` that hold `text`.
std::vector<std::string> LogLinesWith(const fs::path& root, const std::string& text) {
  std::vector<std::string> lines;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
    if (entry.path().extension() != ".log") continue;
    const std::string log = zl::test::ReadTextFile(entry.path());
    for (size_t start = 0; start < log.size();) {
      const size_t end = std::min(log.find('\n', start), log.size());
      std::string line = log.substr(start, end - start);
      if (line.find(text) != std::string::npos) lines.push_back(std::move(line));
      start = end + 1;
    }
  }
  return lines;
}

bool FindFile(const fs::path& root, const std::string& name) {
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(root, error))
    if (entry.path().filename() == name) return true;
  return false;
}

TEST(KVUploaderProcessTest, SecondStartForwardsAndTheFirstEndsCleanly) {
  zl::test::ScopedUserEnvironment environment;
  fs::create_directories(environment.runtime_dir());
  fs::permissions(environment.runtime_dir(), fs::perms::owner_all);

  const pid_t first = Start({});
  ASSERT_TRUE(WaitForFile(environment.runtime_dir() / "KVUploader.sock"));

  // The transcoder is installed separately: its absence is information, not a fault.
  EXPECT_TRUE(WaitForLogLine(environment.home(), "ZLTranscode is installed separately"));
  for (const std::string& line : LogLinesWith(environment.home(), "ZLTranscode"))
    EXPECT_NE(line.find(":INFO:"), std::string::npos) << line;

  const pid_t second = Start({"--myvideo=W10="});
  EXPECT_EQ(WaitForExit(second), 0);
  // The first one keeps running.
  EXPECT_EQ(WaitForExit(first, std::chrono::milliseconds(0)), -1);

  // An update request other than the forced one reaches the main window and is only logged.
  const std::string socket = (environment.runtime_dir() / "KVUploader.sock").string();
  EXPECT_TRUE(kvuploader::SendToRunningInstance(socket, {"update", "1"}));
  EXPECT_TRUE(WaitForLogLine(environment.home(), "on message WM_COPYDATA, iFlag = 1"));
  EXPECT_EQ(WaitForExit(first, std::chrono::milliseconds(0)), -1);

  ASSERT_EQ(kill(first, SIGTERM), 0);
  EXPECT_EQ(WaitForExit(first), 0);
  EXPECT_TRUE(FindFile(environment.home(), "varConfig.json"));
  EXPECT_FALSE(fs::exists(environment.runtime_dir() / "KVUploader.sock"));
}

class KVUploaderInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(environment_.runtime_dir());
    fs::permissions(environment_.runtime_dir(), fs::perms::owner_all);
  }
  void TearDown() override {
    if (first_ <= 0) return;
    kill(first_, SIGTERM);
    EXPECT_EQ(WaitFirst(zl::test::kWaitCeiling), 0);
  }

  // The running client's exit status, -1 while it runs.
  int WaitFirst(std::chrono::milliseconds timeout) {
    const int status = WaitForExit(first_, timeout);
    if (status != -1) first_ = -1;
    return status;
  }

  fs::path SocketPath() const { return environment_.runtime_dir() / "KVUploader.sock"; }
  // Starts the client and waits until its UI loop answers.
  void StartFirst() {
    first_ = Start({});
    ASSERT_TRUE(WaitForFile(SocketPath()));
    ASSERT_TRUE(WaitUntil([&] {
      return kvuploader::SendToRunningInstance(SocketPath().string(), {"update", "1"});
    }));
    ASSERT_TRUE(WaitForLogLine(environment_.home(), "on message WM_COPYDATA, iFlag = 1"));
  }
  // Opens the forced update's box in the running client.
  void OpenForcedUpdateBox() {
    ASSERT_TRUE(kvuploader::SendToRunningInstance(SocketPath().string(), {"update", "2"}));
    ASSERT_TRUE(WaitForLogLine(environment_.home(), "on message WM_COPYDATA, iFlag = 2"));
    // The box opens from a message posted then; one more round through the UI
    // loop has passed it.
    const int served = CountLogLines(environment_.home(), "on message WM_COPYDATA, iFlag = 1");
    ASSERT_TRUE(kvuploader::SendToRunningInstance(SocketPath().string(), {"update", "1"}));
    ASSERT_TRUE(
        WaitForLogLine(environment_.home(), "on message WM_COPYDATA, iFlag = 1", served + 1));
  }
  // Seconds a later start takes to end, and its exit status.
  std::pair<double, int> TimeLaterStart(const std::vector<std::string>& args,
                                        const fs::path& stderr_file = {}) {
    const auto begin = std::chrono::steady_clock::now();
    const int status = WaitForExit(Start(args, stderr_file));
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(),
            status};
  }

  zl::test::ScopedUserEnvironment environment_;
  pid_t first_ = -1;
};

// A quit under a modal ends the whole client; the settings are written on the way out.
TEST_F(KVUploaderInstanceTest, SigtermWithTheForcedUpdateBoxOpenEndsWithZeroAndSaves) {
  StartFirst();
  OpenForcedUpdateBox();
  // A later start is handed over while the box is open.
  // Exit status 0 only once the running client took the command line.
  EXPECT_EQ(TimeLaterStart({"--myvideo=W10="}).second, 0);

  // The settings file is written on the way out.
  ASSERT_FALSE(FindFile(environment_.home(), "varConfig.json"));
  ASSERT_EQ(kill(first_, SIGTERM), 0);
  EXPECT_EQ(WaitFirst(zl::test::kWaitCeiling), 0);
  EXPECT_TRUE(FindFile(environment_.home(), "varConfig.json"));
  EXPECT_FALSE(fs::exists(SocketPath()));
}

// Peers that connect and stall hold neither the client nor later starts.
TEST_F(KVUploaderInstanceTest, StalledPeersDoNotKeepALaterStartFromHandingOver) {
  StartFirst();
  std::vector<int> stalled;
  const uint32_t length = 100;
  const std::string partial = std::string(reinterpret_cast<const char*>(&length), 4) + "cmd";
  for (int i = 0; i < 5; ++i)
    stalled.push_back(zl::test::ConnectAndStall(SocketPath(), i % 2 ? partial : ""));
  for (int fd : stalled) ASSERT_GE(fd, 0);
  // The listener serves others while the stalled peers wait for their
  // deadline: the send is answered before any of them is cut off.
  EXPECT_TRUE(kvuploader::SendToRunningInstance(SocketPath().string(), {"update", "1"}));
  for (int fd : stalled) {
    pollfd entry{fd, POLLIN, 0};
    EXPECT_EQ(poll(&entry, 1, 0), 0) << "a stalled peer was cut off before its deadline";
  }
  EXPECT_EQ(TimeLaterStart({"--myvideo=W10="}).second, 0);
  EXPECT_EQ(WaitFirst(std::chrono::seconds(0)), -1);
  // The stalled peers are cut off once their time is up.
  for (int fd : stalled) {
    char byte = 0;
    EXPECT_EQ(read(fd, &byte, 1), 0);
    close(fd);
  }
}

// A command line too long for one frame cannot be handed over: the later
// start says so and ends, and the running client stays the only one.
TEST_F(KVUploaderInstanceTest, CommandLineTooLongToHandOverEndsTheLaterStart) {
  StartFirst();
  const std::vector<std::string> args(3, "--upload=" + std::string(100 * 1024, 'a'));
  const fs::path errors = environment_.home() / "stderr.txt";
  // It says why: it ended at once instead of retrying until it gave up.
  EXPECT_EQ(TimeLaterStart(args, errors).second, 1);
  EXPECT_NE(zl::test::ReadTextFile(errors).find("too long to hand over"), std::string::npos);
  EXPECT_EQ(WaitFirst(std::chrono::seconds(0)), -1);
}

// Whoever holds the lock is the client: a start that cannot reach it ends
// after a while instead of running beside it.
TEST_F(KVUploaderInstanceTest, HeldLockWithoutListenerEndsTheLaterStart) {
  const fs::path lock = environment_.runtime_dir() / "KVUploader.lock";
  const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  const fs::path errors = environment_.home() / "stderr.txt";
  const auto [seconds, status] = TimeLaterStart({"--myvideo=W10="}, errors);
  EXPECT_EQ(status, 1);
  EXPECT_GT(seconds, 5.0);  // it kept trying to reach the holder
  EXPECT_NE(zl::test::ReadTextFile(errors).find("already runs"), std::string::npos);
  EXPECT_FALSE(fs::exists(SocketPath()));
  close(fd);
}

// The client signed in to a simulator account, run from a program folder of
// its own whose settings point at the simulator.
class KVUploaderSignedInTest : public KVUploaderInstanceTest {
 protected:
  void SetUp() override {
    KVUploaderInstanceTest::SetUp();
    ASSERT_TRUE(sim_.ok());
    sim_.InstallClientCopy(program_dir_);
    ASSERT_NO_FATAL_FAILURE(zl::test::RememberNewSession(sim_, uid_, environment_.data_home()));
  }

  fs::path program() const { return program_dir_ / "bin/KVUploader"; }

  // Hands `path` to the running client as a file to upload, as a later start
  // does.
  bool HandOverUpload(const fs::path& path) {
    Json::Value files(Json::arrayValue);
    files.append(Json::Value(Json::objectValue))["path"] = path.string();
    std::string encoded;
    base::Base64Encode(Json::FastWriter().write(files), &encoded);
    return kvuploader::SendToRunningInstance(SocketPath().string(),
                                             {"cmdline", "--upload=" + encoded});
  }

  // One more round through the client's UI loop.
  void RoundTrip() {
    const std::string line = "on message WM_COPYDATA, iFlag = 1";
    const int served = CountLogLines(environment_.home(), line);
    ASSERT_TRUE(kvuploader::SendToRunningInstance(SocketPath().string(), {"update", "1"}));
    ASSERT_TRUE(WaitForLogLine(environment_.home(), line, served + 1));
  }

  zl::test::SimulatorProcess sim_;
  zl::test::ScopedEnvVar ca_{"ZL_CA_FILE", sim_.ca_file()};
  zl::test::TempDir scratch_;
  const fs::path program_dir_ = scratch_.path() / "program";
  const std::string uid_ = "30300001";
};

// A damaged data-protection key, with no keyring: the sign-in that the account
// service confirms is remembered under a new key, and the next start signs in
// by itself. Two starts per case: the other damages are ProtectTest's.
TEST_F(KVUploaderSignedInTest, ADamagedKeyIsReplacedAndTheNextStartSignsInByItself) {
  const struct {
    const char* name;
    bool folder;  // over an older ".bad" folder; else an empty file
  } cases[] = {{"empty", false}, {"folder over an older .bad folder", true}};
  const zl::test::ScopedEnvVar noKeyring("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  const fs::path key = environment_.config_home() / "IKAVO Video" / "protect.key";
  const fs::path aside = key.string() + ".bad";
  const fs::path session = environment_.data_home() / "IKAVO Video/Zelvio/lastSession.json";
  const std::string signedIn = "upload list ready for the signed-in user";
  int starts = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(key);
    fs::remove_all(aside);
    // The session below is one an earlier version remembered in clear text,
    // which is read only while the sign-in has no key of its own.
    fs::remove(key.parent_path() / "protect-signin.key");
    if (c.folder) {
      zl::test::WriteTextFile(aside / "older" / "protect.key", "older");
      fs::create_directories(key / "inner");
    } else {
      zl::test::WriteTextFile(key, "");
    }
    // The remembered session is the account service's to confirm.
    ASSERT_NO_FATAL_FAILURE(zl::test::RememberNewSession(sim_, uid_, environment_.data_home()));

    first_ = Start({}, {}, program());
    ASSERT_TRUE(WaitForLogLine(environment_.home(), signedIn, ++starts));
    ASSERT_EQ(kill(first_, SIGTERM), 0);
    ASSERT_EQ(WaitFirst(zl::test::kWaitCeiling), 0);
    Json::Value remembered;
    Json::Reader().parse(zl::test::ReadTextFile(session), remembered);
    ASSERT_TRUE(remembered["authCookie"].asString().starts_with("enc1:"))
        << "the sign-in is not remembered: " << remembered.toStyledString();
    EXPECT_TRUE(fs::is_regular_file(key));
    EXPECT_EQ(fs::is_directory(aside / "inner"), c.folder);
    EXPECT_FALSE(fs::exists(aside / "older"));

    // The next start opens the cookie with the new key and signs in by itself.
    const int islogin = static_cast<int>(sim_.Requests("/apis/user/islogin.php").size());
    first_ = Start({}, {}, program());
    ASSERT_TRUE(WaitForLogLine(environment_.home(), signedIn, ++starts));
    EXPECT_EQ(sim_.Requests("/apis/user/islogin.php").size(), static_cast<unsigned>(islogin + 1));
    ASSERT_EQ(kill(first_, SIGTERM), 0);
    ASSERT_EQ(WaitFirst(zl::test::kWaitCeiling), 0);
  }
}

// SIGTERM while the media check of a handed-over file stalls in its open (as
// on a dead mount): the client ends while the stall still stands, with status
// 0 and no sanitizer report, without opening the file again and without
// building the video-information form.
TEST_F(KVUploaderSignedInTest, SigtermWhileAFileCheckStallsEndsSoonWithoutReadingItAgain) {
  const fs::path clip = scratch_.path() / "stalled.mp4";
  ASSERT_TRUE(zl::test::RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                    "testsrc=size=320x240:rate=25:d=3.5", "-c:v", "libx264",
                                    "-pix_fmt", "yuv420p", clip.string()}));
  zl::test::StalledFile stalled(clip);
  ASSERT_TRUE(stalled.ok());
  const fs::path errors = environment_.home() / "stderr.txt";
  // The remembered session is verified late, after the category tree came:
  // a file handed over before the sign-in ends opens the sign-in dialog, and
  // while it is open later files are not taken.
  Json::Value slowSignIn(Json::objectValue);
  slowSignIn["path"] = "/apis/user/islogin.php";
  slowSignIn["latency"] = 2000;
  ASSERT_TRUE(sim_.AddFault(slowSignIn));
  first_ = Start({}, errors, program());
  ASSERT_TRUE(WaitForFile(SocketPath()));
  ASSERT_TRUE(WaitForLogLine(environment_.home(),
                             "upload list ready for the signed-in user, 0 jobs, upload allowed"));
  // Until the category tree is read, the client refuses a file with a tip.
  // A file that is no video tells when it is taken: its check waits, as often
  // as it was handed over, then fails.
  const fs::path notVideo = scratch_.path() / "ready.mp4";
  zl::test::WriteTextFile(notVideo, "not a video");
  zl::test::StalledFile ready(notVideo);
  ASSERT_TRUE(ready.ok());
  ASSERT_TRUE(WaitUntil([&] {
    if (ready.WaitingOpens() > 0) return true;
    EXPECT_TRUE(HandOverUpload(notVideo));
    RoundTrip();
    return ready.WaitingOpens() > 0;
  }));
  ready.Release();

  ASSERT_TRUE(HandOverUpload(clip));
  ASSERT_TRUE(WaitUntil([&] { return stalled.WaitingOpens() > 0; }));
  ASSERT_EQ(stalled.WaitingOpens(), 1);

  const auto signalled = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(first_, SIGTERM), 0);
  int waitingMost = 0;
  int status = -1;
  ASSERT_TRUE(WaitUntil([&] {
    waitingMost = std::max(waitingMost, stalled.WaitingOpens());
    return (status = WaitFirst(std::chrono::milliseconds(0))) != -1;
  })) << "the client still runs after SIGTERM";
  std::printf("the client ended %.2f s after SIGTERM, with the file check stalled\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count());
  // A client that waited on the file could only end once the kernel broke the
  // lease, after its break time.
  EXPECT_TRUE(stalled.Standing()) << "the client waited on the stalled check";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(waitingMost, 1) << "the file was opened again";
  EXPECT_EQ(CountLogLines(environment_.home(), "page: wnd_upload_info_edit.xml"), 0)
      << "the video-information form was built";
  const std::string report = zl::test::ReadTextFile(errors);
  EXPECT_EQ(report.find("Sanitizer"), std::string::npos) << report;
  EXPECT_EQ(report.find("runtime error"), std::string::npos) << report;
}

// Every look at a video hangs, as on a dead network mount that stops
// answering, and the client starts with a saved job for it. The client's UI
// loop keeps answering while the stall stands, and SIGTERM ends it soon with
// status 0; the saved job is still there for the next start.
class KVUploaderStalledVideoTest : public KVUploaderSignedInTest {
 protected:
  fs::path UploadFolder() const {
    return environment_.data_home() / "IKAVO Video/Zelvio" / uid_ / "upload";
  }
  // A saved job for `video`, as a client closed mid-upload leaves it.
  fs::path SaveJob(const fs::path& video) {
    Json::Value task(Json::objectValue);
    task["meta"]["src"] = video.string();
    task["meta"]["title"] = "stalled";
    task["meta"]["type"] = 1;
    task["meta"]["acgnTag"] = 1;
    const fs::path file = UploadFolder() / "stalled_1700000000_1.json";
    fs::create_directories(file.parent_path());
    zl::test::WriteTextFile(file, task.toStyledString());
    return file;
  }
  // Starts the client with looks at the stalled path hanging.
  void StartStalled(const zl::test::StalledPath& stall, const fs::path& errors) {
    std::vector<std::unique_ptr<zl::test::ScopedEnvVar>> env;
    for (const auto& [name, value] : stall.Environment())
      env.push_back(std::make_unique<zl::test::ScopedEnvVar>(name, value));
    first_ = Start({}, errors, program());
  }
  // Whether the UI loop answers a request from a later start, within the
  // ceiling.
  bool UiLoopAnswers() {
    const std::string line = "on message WM_COPYDATA, iFlag = 1";
    const int served = CountLogLines(environment_.home(), line);
    return kvuploader::SendToRunningInstance(SocketPath().string(), {"update", "1"}) &&
           WaitForLogLine(environment_.home(), line, served + 1);
  }
  // Sends SIGTERM; the seconds until the client ended, and its status.
  std::pair<double, int> Terminate() {
    const auto signalled = std::chrono::steady_clock::now();
    EXPECT_EQ(kill(first_, SIGTERM), 0);
    const int status = WaitFirst(zl::test::kWaitCeiling);
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count(),
            status};
  }
  void ExpectCleanReport(const fs::path& errors) {
    const std::string report = zl::test::ReadTextFile(errors);
    EXPECT_EQ(report.find("Sanitizer"), std::string::npos) << report;
    EXPECT_EQ(report.find("runtime error"), std::string::npos) << report;
  }
};

TEST_F(KVUploaderStalledVideoTest, StartWithASavedJobOfAStalledVideo) {
  const fs::path video = scratch_.path() / "stalled.mp4";
  zl::test::WriteTextFile(video, std::string(4096, 'v'));
  const fs::path job = SaveJob(video);
  const std::string saved = zl::test::ReadTextFile(job);
  zl::test::StalledPath stall(video);
  const fs::path errors = environment_.home() / "stderr.txt";
  StartStalled(stall, errors);
  ASSERT_TRUE(WaitForFile(SocketPath()));
  ASSERT_TRUE(WaitUntil([&] { return stall.Waiting() > 0; })) << "the video was never looked at";
  // The restored row is listed while its look waits, and the loop answers.
  EXPECT_TRUE(
      WaitForLogLine(environment_.home(), "upload list ready for the signed-in user, 1 jobs"))
      << "the start waits on the video";
  EXPECT_TRUE(UiLoopAnswers()) << "the UI loop waits on the video";
  const auto [seconds, status] = Terminate();
  std::printf(
      "the client ended %.2f s after SIGTERM, with the look at the saved job's video "
      "stalled\n",
      seconds);
  EXPECT_TRUE(stall.Standing());
  EXPECT_EQ(status, 0);
  ExpectCleanReport(errors);
  EXPECT_EQ(zl::test::ReadTextFile(job), saved) << "the saved job changed";

  // The next start, with the mount back, lists the job.
  stall.Release();
  first_ = Start({}, errors, program());
  EXPECT_TRUE(
      WaitForLogLine(environment_.home(), "upload list ready for the signed-in user, 1 jobs", 2));
}

// A later start hands over a video whose look hangs: the running client's UI
// loop answers the next start's request while the look waits, and SIGTERM
// ends it with status 0 while the stall still stands.
TEST_F(KVUploaderStalledVideoTest, HandOverOfAStalledVideo) {
  const fs::path video = scratch_.path() / "stalled.mp4";
  zl::test::WriteTextFile(video, std::string(4096, 'v'));
  zl::test::StalledPath stall(video);
  const fs::path errors = environment_.home() / "stderr.txt";
  StartStalled(stall, errors);
  ASSERT_TRUE(WaitForFile(SocketPath()));
  ASSERT_TRUE(WaitForLogLine(environment_.home(), "upload list ready for the signed-in user"));
  ASSERT_TRUE(HandOverUpload(video));
  ASSERT_TRUE(WaitUntil([&] { return stall.Waiting() > 0; })) << "the video was never looked at";
  EXPECT_TRUE(UiLoopAnswers()) << "the UI loop waits on the handed-over video";
  EXPECT_TRUE(UiLoopAnswers()) << "the UI loop waits on the handed-over video";
  const auto [seconds, status] = Terminate();
  std::printf(
      "the client ended %.2f s after SIGTERM, with the look at the handed-over video "
      "stalled\n",
      seconds);
  EXPECT_TRUE(stall.Standing());
  EXPECT_EQ(status, 0);
  ExpectCleanReport(errors);
  EXPECT_EQ(CountLogLines(environment_.home(), "page: wnd_upload_info_edit.xml"), 0)
      << "the video-information form was built";
}

}  // namespace
