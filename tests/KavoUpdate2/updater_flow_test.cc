// The updater program itself, run from a program folder of its own against
// the simulator's download site.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "KavoUpdate2/PendingInstallList.h"
#include "platform/fundo/md5.h"
#include "platform/fundo/strings.h"
#include "platform/os/ini_file.h"
#include "platform/os/paths.h"
#include "tests/KavoUpdate2/updater_test_util.h"
#include "tests/support/hostile_files.h"
#include "tests/support/log_capture.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_environment.h"

extern char** environ;

namespace kavo {
namespace {

namespace fs = std::filesystem;
using test::RecorderScript;
using test::WaitForRecord;
using test::WriteScript;
using zl::test::ReadTextFile;
using zl::test::SimulatorProcess;
using zl::test::TempDir;
using zl::test::WriteTextFile;
using Argv = std::vector<std::string>;

constexpr char kDescriptionPath[] = "/update/KVUploader/update.ini";
constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; KavoUpdate)";

size_t Collect(char* data, size_t size, size_t count, void* text) {
  static_cast<std::string*>(text)->append(data, size * count);
  return size * count;
}

// A time zone in which it is now about noon, so that the release's default
// hour window (hours 1 to 22) passes whenever the test runs.
std::string NoonTimeZone() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  const int west = utc.tm_hour - 12;  // POSIX offsets count hours west of UTC
  return "TZ=ZLT" + std::string(west < 0 ? "-" : "+") + std::to_string(west < 0 ? -west : west);
}

struct Finished {
  int exit_code = -1;
  std::string errors;
  std::chrono::milliseconds took{0};
};

class UpdaterFlowTest : public ::testing::Test {
 protected:
  UpdaterFlowTest() : program_(dir_.path() / "program"), host_record_(dir_.path() / "host.argv") {
    fs::create_directories(program_);
    fs::copy_file(zl::test::StageDir() / "bin" / "KavoUpdate", program_ / "KavoUpdate");
    WriteScript(program_ / "KVUploader", RecorderScript(host_record_));
    ServerIni(sim_.Url(kDescriptionPath));
  }

  void SetUp() override { ASSERT_TRUE(sim_.ok()); }

  void ServerIni(const std::string& server, const std::string& extra = "") {
    WriteTextFile(program_ / "server.ini", "[KVUploader]\nVERSION=7.5.0.6\nSERVER=" + server +
                                               "\nIPLOCATION=" + sim_.Url("") +
                                               "\nCAFILE=" + sim_.ca_file() + "\n" + extra);
  }

  // A request to the simulator's site; the answer's body.
  std::string Call(const char* method, const std::string& path, const std::string& body) {
    CURL* curl = curl_easy_init();
    std::string answer;
    const std::string url = sim_.Url(path);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_CAINFO, sim_.ca_file().c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    EXPECT_EQ(result, CURLE_OK) << method << " " << path;
    return answer;
  }

  // Publishes a fake setup that records its argv, and a release naming it.
  void Publish(const std::string& release_extra = "") {
    Call("PUT", "/update/setup/fake-setup", RecorderScript(setup_record()));
    const std::string answer =
        Call("POST", "/update/KVUploader/release",
             R"({"version": "7.6.0.0", "setup": "fake-setup", "cmd": "/S")" + release_extra + "}");
    ASSERT_NE(answer.find("A00000"), std::string::npos) << answer;
  }

  // `second`: a second argument when not empty.
  pid_t Start(const std::string& arguments, const fs::path& errors,
              const std::string& second = "") {
    std::vector<std::string> environment = {
        "LD_LIBRARY_PATH=" + (zl::test::StageDir() / "bin").string(), NoonTimeZone()};
    for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string program = (program_ / "KavoUpdate").string();
    std::string argument = arguments;
    std::string extra = second;
    char* argv[] = {const_cast<char*>(program.c_str()), argument.data(),
                    second.empty() ? nullptr : extra.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  Finished Wait(pid_t pid, const fs::path& errors,
                std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now()) {
    Finished finished;
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
      finished.exit_code = WEXITSTATUS(status);
    finished.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    finished.errors = ReadTextFile(errors);
    return finished;
  }

  // Runs the updater to its end.
  Finished Run(const std::string& arguments) {
    const fs::path errors = dir_.path() / ("run" + std::to_string(++runs_) + ".log");
    const auto started = std::chrono::steady_clock::now();
    Finished finished = Wait(Start(arguments, errors), errors, started);
    EXPECT_EQ(finished.exit_code, 0) << finished.errors;
    return finished;
  }

  fs::path setup_record() const { return dir_.path() / "setup.argv"; }
  fs::path AppData() const { return test::AppDataRoot(); }
  fs::path List() const { return program_ / "kavo_update.dat"; }
  fs::path Setup() const { return AppData() / "KAVOUploader_u_00.exe"; }
  std::wstring State(const wchar_t* section, const wchar_t* key) const {
    return os::GetPrivateProfileString(section, key, L"-",
                                       (AppData() / "KavoUpdate.ini").wstring());
  }
  std::string HostPath() const { return (program_ / "KVUploader").string(); }

  SimulatorProcess sim_;
  TempDir dir_;
  const fs::path program_;
  const fs::path host_record_;
  int runs_ = 0;
};

TEST_F(UpdaterFlowTest, NoUpdateStartsTheHostAndRecordsTheState) {
  Call("POST", "/update/KVUploader/release", R"({"version": "7.5.0.6"})");
  Run("vo,,KVUploader");
  EXPECT_EQ(WaitForRecord(host_record_), (Argv{HostPath(), "update"}));
  EXPECT_EQ(sim_.Requests(kDescriptionPath).size(), 1u);
  EXPECT_EQ(sim_.Requests("/cityjson").size(), 1u);
  EXPECT_EQ(State(L"Info", L"state"), L"STATE_NEW");
  EXPECT_EQ(State(L"KVUploader", L"state"), L"STATE_NEW");
  EXPECT_FALSE(fs::exists(List()));
  EXPECT_EQ(os::GetPrivateProfileString(L"UpdateStartegy", L"ispflag", L"",
                                        (AppData() / "GrayUpdate.ini").wstring()),
            L"1");
  // The description lives in the private data folder.
  EXPECT_TRUE(fs::exists(AppData() / "KVUploader_update.ini"));
  // Every file and folder it makes is the user's alone.
  for (const fs::path& folder : {AppData(), AppData().parent_path()})
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
  for (const char* name : {"KVUploader_update.ini", "GrayUpdate.ini", "KavoUpdate.ini"}) {
    EXPECT_EQ(fs::status(AppData() / name).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << name;
  }

  // A forced update takes the same road; the operator and area are known now.
  fs::remove(host_record_);
  Run("FORCEUPDATE KVUploader");
  EXPECT_EQ(WaitForRecord(host_record_), (Argv{HostPath(), "update"}));
  EXPECT_EQ(sim_.Requests(kDescriptionPath).size(), 2u);
  EXPECT_EQ(sim_.Requests("/cityjson").size(), 1u);
}

TEST_F(UpdaterFlowTest, HostileFilesAndAnswersNeverHangTheRun) {
  Call("POST", "/update/KVUploader/release", R"({"version": "7.5.0.6"})");
  const fs::path files[] = {List(), AppData() / "GrayUpdate.ini",
                            AppData() / "KVUploader_update.ini", AppData() / "KavoUpdate.ini"};
  for (const zl::test::Hostile kind : {zl::test::Hostile::kFifo, zl::test::Hostile::kFolder,
                                       zl::test::Hostile::kDevZero, zl::test::Hostile::kHuge}) {
    SCOPED_TRACE(static_cast<int>(kind));
    for (const fs::path& file : files) {
      std::error_code ignored;
      fs::remove_all(file.string() + ".bad", ignored);
      zl::test::PlantHostile(file, kind, {});
    }
    fs::remove(host_record_);
    const Finished finished = Run("vo,,KVUploader");
    EXPECT_LT(finished.took, std::chrono::seconds(30));
    EXPECT_EQ(WaitForRecord(host_record_), (Argv{HostPath(), "update"}));
    EXPECT_EQ(State(L"KVUploader", L"state"), L"STATE_NEW");
    fs::remove_all(List());
  }

  // A description of 1 GB is cut off at its cap and not kept.
  ServerIni(sim_.Url("/diag/download?size=1073741824"));
  Run("vo,,KVUploader");
  EXPECT_LT(fs::file_size(AppData() / "KVUploader_update.ini"), 4096u);
}

// pkexec clears the environment: the elevated copy installs from the data
// folder its caller hands it, not from a folder guessed from the home.
TEST_F(UpdaterFlowTest, AnElevatedCopyInstallsFromTheFolderItIsHanded) {
  if (::geteuid() != 0) GTEST_SKIP() << "only an administrator runs an elevated copy";
  constexpr uid_t kInvoking = 4242;  // a user without a home
  fs::create_directories(AppData());
  const std::string setup = RecorderScript(setup_record());
  WriteScript(Setup(), setup);
  fs::permissions(Setup(), fs::perms::owner_all);
  os::WritePrivateProfileString(L"SETUP_CONFIG_DAT", L"setup_md5",
                                base::UTF8ToWide(base::MD5String(setup)),
                                (AppData() / "KVUploader_update.ini").wstring());
  ASSERT_TRUE(PendingInstallList(List().wstring()).write({Setup().wstring()}));
  ASSERT_EQ(::chown(AppData().c_str(), kInvoking, kInvoking), 0);
  fs::permissions(AppData(), fs::perms::owner_all);

  ::setenv("PKEXEC_UID", std::to_string(kInvoking).c_str(), 1);
  const fs::path errors = dir_.path() / "elevated.log";
  const pid_t pid = Start("RUNAS_SILENT,,KVUploader", errors, "--data-dir=" + AppData().string());
  ::unsetenv("PKEXEC_UID");
  EXPECT_EQ(Wait(pid, errors).exit_code, 0);
  EXPECT_EQ(WaitForRecord(setup_record()), Argv{Setup().string()});
  EXPECT_FALSE(fs::exists(List()));
  EXPECT_FALSE(WaitForRecord(host_record_, std::chrono::milliseconds(300)));
}

TEST_F(UpdaterFlowTest, UpdateIsDownloadedVerifiedAndInstalledByTheNextRun) {
  Publish();
  Run("vo,,KVUploader,,a,,b");
  EXPECT_EQ(WaitForRecord(host_record_), (Argv{HostPath(), "update,, a b "}));
  const Json::Value downloads = sim_.Requests("/update/setup/fake-setup");
  ASSERT_EQ(downloads.size(), 2u);  // the test's upload, the updater's download
  EXPECT_EQ(downloads[1]["method"].asString(), "GET");
  EXPECT_EQ(downloads[1]["headers"]["User-Agent"].asString(), kUserAgent);
  EXPECT_EQ(ReadTextFile(Setup()), RecorderScript(setup_record()));
  EXPECT_EQ(fs::status(Setup()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::file_size(List()), 541u);
  EXPECT_EQ(State(L"KVUploader", L"state"), L"STATE_OLD");
  EXPECT_EQ(State(L"KVUploader", L"version"), L"7.6.0.0");

  // The next run installs it; the setup takes over from the host program.
  fs::remove(host_record_);
  Run("vo,,KVUploader");
  EXPECT_EQ(WaitForRecord(setup_record()), Argv{Setup().string()});
  EXPECT_FALSE(fs::exists(List()));
  EXPECT_FALSE(WaitForRecord(host_record_, std::chrono::milliseconds(300)));
}

// The pending list lives beside the program. In a program folder the user
// cannot write (a root install) the setup could never be installed, so it is
// not downloaded; the run says why once and goes on as before.
TEST_F(UpdaterFlowTest, ProgramFolderTheUserCannotWriteDownloadsNoSetup) {
  Publish();
  const std::string reason = "updates need an install the user owns";
  // Folder permissions do not bind root: the check stands in for them.
  UpdaterContext context = test::TestContext(program_);
  context.can_write_folder = [this](const std::wstring& folder) {
    return folder != program_.wstring() && CanWriteFolder(folder);
  };
  zl::test::LogCapture::Clear();
  zl::test::LogCapture::Start(zl::test::LogCapture::Keep::kMessage);
  CUpdate(context).Run(L"vo,,KVUploader");
  zl::test::LogCapture::Stop();
  const std::vector<std::string> lines = zl::test::LogCapture::Lines();
  EXPECT_EQ(std::count_if(
                lines.begin(), lines.end(),
                [&](const std::string& line) { return line.find(reason) != std::string::npos; }),
            1);
  EXPECT_EQ(sim_.Requests("/update/setup/fake-setup").size(), 1u);  // the test's upload only
  EXPECT_FALSE(fs::exists(Setup()));
  EXPECT_FALSE(fs::exists(List()));
  EXPECT_EQ(WaitForRecord(host_record_), (Argv{HostPath(), "update"}));
  EXPECT_EQ(State(L"KVUploader", L"state"), L"STATE_OLD");  // the check itself still ran

  // A real read-only program folder, for the program itself (where permissions bind).
  if (::geteuid() == 0) return;
  fs::remove(host_record_);
  fs::permissions(program_, fs::perms::owner_read | fs::perms::owner_exec);
  const Finished finished = Run("vo,,KVUploader");
  fs::permissions(program_, fs::perms::owner_all);
  EXPECT_EQ(finished.errors.find(reason), finished.errors.rfind(reason));
  EXPECT_NE(finished.errors.find(reason), std::string::npos) << finished.errors;
  EXPECT_EQ(sim_.Requests("/update/setup/fake-setup").size(), 1u);
  EXPECT_FALSE(fs::exists(List()));
  EXPECT_TRUE(WaitForRecord(host_record_));
}

TEST_F(UpdaterFlowTest, WrongMd5RunsNothing) {
  Publish(R"(, "md5": "0123456789abcdef0123456789abcdef")");
  const Finished first = Run("vo,,KVUploader");
  EXPECT_NE(first.errors.find("download setup file = " + Setup().string() + " damage"),
            std::string::npos)
      << first.errors;
  EXPECT_FALSE(fs::exists(List()));
  EXPECT_FALSE(fs::exists(Setup()));
  for (const auto& entry : fs::directory_iterator(AppData()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("KAVOUploader_u_00")) << entry.path();

  fs::remove(host_record_);
  Run("vo,,KVUploader");
  EXPECT_TRUE(WaitForRecord(host_record_));
  EXPECT_FALSE(WaitForRecord(setup_record(), std::chrono::milliseconds(300)));
}

TEST_F(UpdaterFlowTest, SetupChangedBetweenRunsIsNotRun) {
  Publish();
  Run("vo,,KVUploader");
  ASSERT_TRUE(fs::exists(List()));
  WriteTextFile(Setup(), RecorderScript(setup_record()) + "# changed\n");

  fs::remove(host_record_);  // the first run's
  Run("vo,,KVUploader");
  EXPECT_FALSE(WaitForRecord(setup_record(), std::chrono::milliseconds(300)));
  // Nothing was started for the install, so the host is, and the check
  // fetches the setup again for the next run.
  EXPECT_TRUE(WaitForRecord(host_record_));
  EXPECT_TRUE(fs::exists(List()));
  EXPECT_EQ(ReadTextFile(Setup()), RecorderScript(setup_record()));
}

// A user who keeps dismissing the elevation prompt: the setup downloaded for
// the release is kept, checked again at every start and used again; a copy
// that no longer matches is removed and fetched once more.
TEST_F(UpdaterFlowTest, DeclinedElevationUsesTheDownloadedSetupAgain) {
  Publish();
  UpdaterContext context = test::TestContext(program_);
  context.elevation = {L"Win7", false, true};
  WriteScript(context.hand_over.helper,
              "#!/bin/sh\nexit " + std::to_string(kHelperDeclined) + "\n");
  const auto downloads = [this] {
    return sim_.Requests("/update/setup/fake-setup").size() - 1;  // less the test's upload
  };
  for (int run = 1; run <= 4; ++run) {
    SCOPED_TRACE(run);
    fs::remove(host_record_);
    CUpdate(context).Run(L"vo,,KVUploader");
    EXPECT_TRUE(WaitForRecord(host_record_));
    EXPECT_EQ(downloads(), 1u);
    EXPECT_TRUE(PendingInstallList(List().wstring()).ready());
  }
  EXPECT_EQ(ReadTextFile(Setup()), RecorderScript(setup_record()));

  WriteTextFile(Setup(), RecorderScript(setup_record()) + "# changed\n");
  CUpdate(context).Run(L"vo,,KVUploader");
  EXPECT_EQ(downloads(), 2u);
  EXPECT_EQ(ReadTextFile(Setup()), RecorderScript(setup_record()));
  EXPECT_TRUE(PendingInstallList(List().wstring()).ready());
  CUpdate(context).Run(L"vo,,KVUploader");
  EXPECT_EQ(downloads(), 2u);
  EXPECT_FALSE(fs::exists(setup_record()));  // never run unelevated
}

// The elevated copy refuses a setup that changed after its download: the
// caller then starts the host program as after any failed update, and the
// check fetches the setup again. Through the helper and through pkexec alone.
TEST_F(UpdaterFlowTest, ElevatedCopyThatInstallsNothingLeavesTheHostStarted) {
  if (::geteuid() != 0) GTEST_SKIP() << "only an administrator runs an elevated copy";
  Publish();
  UpdaterContext context = test::TestContext(program_);
  CUpdate(context).Run(L"vo,,KVUploader");
  ASSERT_TRUE(fs::exists(List()));
  context.elevation = {L"Win7", false, true};
  // The stand-in for pkexec runs the real updater copy as this (root) user,
  // in a runtime folder of its own as pkexec's copy has.
  const fs::path runtime = dir_.path() / "elevated-runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  WriteScript(context.hand_over.pkexec,
              "#!/bin/sh\nexport LD_LIBRARY_PATH='" + (zl::test::StageDir() / "bin").string() +
                  "' XDG_RUNTIME_DIR='" + runtime.string() + "'\nexec \"$@\"\n");
  for (const bool helper : {true, false}) {
    SCOPED_TRACE(helper ? "helper" : "pkexec");
    std::error_code ignored;
    fs::remove(context.hand_over.helper, ignored);
    if (helper)
      fs::copy_file(fs::path(os::ProgramDir()) / "KavoServiceTestPkexec", context.hand_over.helper);
    WriteTextFile(Setup(), RecorderScript(setup_record()) + "# changed\n");
    fs::permissions(Setup(), fs::perms::owner_all);
    const std::size_t before = sim_.Requests("/update/setup/fake-setup").size();
    fs::remove(host_record_);

    CUpdate(context).Run(L"vo,,KVUploader");
    EXPECT_EQ(WaitForRecord(host_record_), (Argv{HostPath(), "update"}));
    EXPECT_FALSE(fs::exists(setup_record()));
    EXPECT_EQ(sim_.Requests("/update/setup/fake-setup").size(), before + 1);
    EXPECT_EQ(ReadTextFile(Setup()), RecorderScript(setup_record()));
    EXPECT_TRUE(fs::exists(List()));
  }
}

TEST_F(UpdaterFlowTest, PlainHttpDescriptionOnlyFromLoopbackWhenAllowed) {
  Publish();
  // Outside loopback: refused before anything is sent, whatever the setting.
  ServerIni("http://192.0.2.10:9/update/KVUploader/update.ini", "LOOPBACKHTTP=1\n");
  Run("vo,,KVUploader");
  EXPECT_EQ(State(L"KVUploader", L"state"), L"STATE_NEW");
  EXPECT_FALSE(fs::exists(List()));

  // Loopback without the setting: refused as well.
  ServerIni(sim_.PlainUrl(kDescriptionPath));
  Run("vo,,KVUploader");
  EXPECT_EQ(sim_.Requests(kDescriptionPath).size(), 0u);
  EXPECT_FALSE(fs::exists(List()));

  ServerIni(sim_.PlainUrl(kDescriptionPath), "LOOPBACKHTTP=1\n");
  fs::remove(host_record_);  // the last run's
  Run("vo,,KVUploader");
  EXPECT_EQ(sim_.Requests(kDescriptionPath).size(), 1u);
  EXPECT_EQ(State(L"KVUploader", L"state"), L"STATE_OLD");
  EXPECT_TRUE(fs::exists(List()));
  EXPECT_TRUE(WaitForRecord(host_record_));
}

TEST_F(UpdaterFlowTest, SecondUpdaterForTheSameProductExitsAtOnce) {
  Call("POST", "/update/KVUploader/release", R"({"version": "7.5.0.6"})");
  Json::Value slow(Json::objectValue);
  slow["path"] = kDescriptionPath;
  slow["latency"] = 6000;
  ASSERT_TRUE(sim_.AddFault(slow));

  const fs::path first_errors = dir_.path() / "first.log";
  const auto started = std::chrono::steady_clock::now();
  const pid_t first = Start("vo,,KVUploader", first_errors);
  // The host is started before the check, which now waits for the slow answer.
  ASSERT_TRUE(WaitForRecord(host_record_));
  fs::remove(host_record_);

  const Finished second = Run("vo,,KVUploader");
  EXPECT_NE(second.errors.find("A update program is running ,so exit."), std::string::npos)
      << second.errors;
  // It did not wait for the lock: the first run still holds it.
  int status = 0;
  EXPECT_EQ(::waitpid(first, &status, WNOHANG), 0);
  EXPECT_FALSE(WaitForRecord(host_record_, std::chrono::milliseconds(200)));

  const Finished done = Wait(first, first_errors, started);
  EXPECT_EQ(done.exit_code, 0) << done.errors;
  EXPECT_GE(done.took, std::chrono::milliseconds(6000));
  // Another product is not held up.
  EXPECT_EQ(Run("vo,,OtherProduct").errors.find("so exit"), std::string::npos);
}

TEST_F(UpdaterFlowTest, KillListEndsOnlyProcessesOfTheProgramFolder) {
  WriteTextFile(program_ / "flags.ini", "[Kills]\nCOUNT=1\nkill0=tool\n");
  WriteTextFile(List(), "not a list");
  const pid_t inside = test::StartSleeper(program_ / "tool");
  const pid_t outside = test::StartSleeper(dir_.path() / "elsewhere" / "tool");

  Run("vo,,KVUploader");
  EXPECT_TRUE(test::ChildEnded(inside));
  EXPECT_FALSE(test::ChildEnded(outside, std::chrono::milliseconds(200)));
  test::EndChild(outside);
  EXPECT_FALSE(fs::exists(List()));  // a damaged list is dropped
  EXPECT_TRUE(WaitForRecord(host_record_));
}

}  // namespace
}  // namespace kavo
