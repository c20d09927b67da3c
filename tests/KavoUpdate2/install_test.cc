/*
 * Tests the updater's install path: encoding of requests for the elevation helper service, the
 * rules that decide when elevation is needed, and CUpdate runs in a temporary program folder.
 * InstallTest puts a recording script in place as the host program and prepares a pending setup
 * the way a completed check leaves it: its MD5 stored in the update description and its path in
 * the pending list. InstallPendingUpdate then runs that setup after ending listed processes,
 * refuses it, or hands over to an elevated copy. HandOverTest adds a ready list with prompts on,
 * so each install there must go through the helper or pkexec, both replaced by recording scripts
 * with chosen exit codes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KavoUpdate2/Elevation.h"
#include "KavoUpdate2/Md5.h"
#include "KavoUpdate2/PendingInstallList.h"
#include "KavoUpdate2/Process.h"
#include "KavoUpdate2/Update.h"
#include "platform/fundo/strings.h"
#include "platform/kavoservice/request.h"
#include "platform/os/ini_file.h"
#include "platform/os/paths.h"
#include "tests/KavoUpdate2/updater_test_util.h"
#include "tests/support/test_environment.h"

namespace kavo {
namespace {

namespace fs = std::filesystem;
using test::RecorderScript;
using test::WaitForRecord;
using test::WriteScript;
using zl::test::TempDir;
using zl::test::WriteTextFile;
using Argv = std::vector<std::string>;

// Only ASCII letters and digits stay as they are. A blank or tab becomes '+', and everything else,
// underscore and comma included, becomes %XX of its UTF-8 bytes, so "视" gives three escapes.
// ServiceRequest puts sender, mark, dacl and cmd first, then exepath and args.
TEST(ServiceRequestTest, EncodesLikeAFormField) {
  EXPECT_EQ(EncodeForService("/opt/IKAVO Video/KavoUpdate"), "%2Fopt%2FIKAVO+Video%2FKavoUpdate");
  EXPECT_EQ(EncodeForService("RUNAS_SILENT,,KVUploader,,a\tb"),
            "RUNAS%5FSILENT%2C%2CKVUploader%2C%2Ca+b");
  EXPECT_EQ(EncodeForService("视"), "%E8%A7%86");
  EXPECT_EQ(ServiceRequest(L"/p/KavoUpdate", L"RUNAS_SILENT,,KVUploader"),
            "sender=client&mark=kavo&dacl=high&cmd=runexe&exepath=%2Fp%2FKavoUpdate&args="
            "RUNAS%5FSILENT%2C%2CKVUploader");
}

// ParseRunRequest must undo the encoding exactly: '&', '=' and blanks inside a value come back
// unchanged, and datadir is empty unless given as the third argument.
TEST(ServiceRequestTest, HelperReadsWhatTheUpdaterWrites) {
  const std::string request =
      ServiceRequest(L"/opt/视频 app/KavoUpdate", L"RUNAS_SILENT,,KVUploader,,a&b=c ");
  const auto parsed = kavoservice::ParseRunRequest(request);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->program, "/opt/视频 app/KavoUpdate");
  EXPECT_EQ(parsed->arguments, "RUNAS_SILENT,,KVUploader,,a&b=c ");
  EXPECT_EQ(parsed->data_dir, "");
  const auto with_folder = kavoservice::ParseRunRequest(
      ServiceRequest(L"/opt/KavoUpdate", L"RUNAS_SILENT,,KVUploader", L"/home/u/a&b=c d"));
  ASSERT_TRUE(with_folder);
  EXPECT_EQ(with_folder->data_dir, "/home/u/a&b=c d");

  // Refused in turn: a sender other than client, no sender, a command other than runexe, no args
  // field, and a cut-off percent escape.
  for (const char* refused :
       {"sender=server&mark=kavo&cmd=runexe&exepath=%2Fx&args=", "mark=kavo&cmd=runexe&exepath=x",
        "sender=client&mark=kavo&cmd=runcmd&exepath=%2Fx&args=",
        "sender=client&mark=kavo&cmd=runexe&exepath=%2Fx",
        "sender=client&mark=kavo&cmd=runexe&exepath=%2&args="}) {
    EXPECT_FALSE(kavoservice::ParseRunRequest(refused)) << refused;
  }
}

// The pass-through follows a second ",," only when it is not empty.
TEST(ElevatedArgumentsTest, ProductAndPassThrough) {
  EXPECT_EQ(ElevatedArguments(L"KVUploader", L""), L"RUNAS_SILENT,,KVUploader");
  EXPECT_EQ(ElevatedArguments(L"KVUploader", L"a b "), L"RUNAS_SILENT,,KVUploader,,a b ");
}

// One machine state and whether it needs elevation; a level of -1 means that flags file is not
// written.
struct ElevationCase {
  const char* name;
  const wchar_t* system;
  bool elevated;
  bool uac_on;
  bool list_ready;
  int installed_level;  // flags.ini; -1: no file
  int pending_level;    // flags.ini.kavo; -1: no file
  bool needed;
};

void PrintTo(const ElevationCase& c, std::ostream* out) { *out << c.name; }

class ElevationTest : public ::testing::TestWithParam<ElevationCase> {};

// The list gets one entry only when list_ready, and each flags file that is written carries a
// [Runas] level.
TEST_P(ElevationTest, IsNeededWhenTheRulesSaySo) {
  const ElevationCase& c = GetParam();
  const TempDir dir;
  const PendingInstallList list((dir.path() / "kavo_update.dat").wstring());
  if (c.list_ready) {
    ASSERT_TRUE(list.write({L"/x/setup"}));
  }
  if (c.installed_level >= 0)
    WriteTextFile(dir.path() / "flags.ini", "[Runas]\nlevel=" + std::to_string(c.installed_level));
  if (c.pending_level >= 0)
    WriteTextFile(dir.path() / "flags.ini.kavo",
                  "[Runas]\nlevel=" + std::to_string(c.pending_level));
  EXPECT_EQ(NeedsElevation({c.system, c.elevated, c.uac_on}, list, dir.path().wstring()), c.needed);
}

// As the table shows, an elevated copy or "WindowsXP" never needs elevation. A ready list needs it
// only with prompts on, on "Win7" and "Vista" alike. Without a ready list it is needed when the
// pending level exceeds the installed one, and pending level 1 with no flags.ini is enough. Equal
// levels, or no pending flags, mean no elevation.
INSTANTIATE_TEST_SUITE_P(
    Cases, ElevationTest,
    ::testing::Values(
        ElevationCase{"ReadyListWithPrompts", L"Win7", false, true, true, -1, -1, true},
        ElevationCase{"ReadyListWithoutPrompts", L"Win7", false, false, true, -1, -1, false},
        ElevationCase{"AlreadyElevated", L"Win7", true, true, true, 1, 2, false},
        ElevationCase{"OlderSystem", L"WindowsXP", false, true, true, 1, 2, false},
        ElevationCase{"Vista", L"Vista", false, true, true, -1, -1, true},
        ElevationCase{"PendingLevelHigher", L"Win7", false, false, false, 1, 2, true},
        ElevationCase{"PendingLevelWithoutInstalledFlags", L"Win7", false, false, false, -1, 1,
                      true},
        ElevationCase{"EqualLevels", L"Win7", false, false, false, 2, 2, false},
        ElevationCase{"NoPendingFlags", L"Win7", false, false, false, 2, -1, false}),
    [](const ::testing::TestParamInfo<ElevationCase>& info) { return info.param.name; });

// Only an existing folder this process may write in passes; a file, a path through a file and a
// missing path all fail.
TEST(CanWriteFolderTest, OnlyAFolderThisProcessMayWriteIn) {
  const TempDir dir;
  WriteTextFile(dir.path() / "file", "x");
  EXPECT_TRUE(CanWriteFolder(dir.path().wstring()));
  EXPECT_FALSE(CanWriteFolder((dir.path() / "file").wstring()));
  EXPECT_FALSE(CanWriteFolder((dir.path() / "file" / "bin").wstring()));
  EXPECT_FALSE(CanWriteFolder((dir.path() / "missing").wstring()));
  if (::geteuid() == 0) return;  // permissions do not bind root
  fs::create_directories(dir.path() / "read-only");
  fs::permissions(dir.path() / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(CanWriteFolder((dir.path() / "read-only").wstring()));
}

// A program folder with a fake host program and a run of the updater that
// works in it; what the host and the elevation programs were given is recorded.
class InstallTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so dir_ must stay declared before program_dir_, which
  // is derived from it, and program_dir_ before context_.
  InstallTest()
      : program_dir_(dir_.path() / "program"),
        context_(test::TestContext(program_dir_)),
        host_record_(dir_.path() / "host.argv") {
    // The fake host writes the arguments it gets into host_record_, and tests wait on that file to
    // see whether the host was started.
    WriteScript(program_dir_ / "KVUploader", RecorderScript(host_record_));
  }

  // Each run gets a fresh CUpdate over the shared context_, set to product KVUploader with the
  // given pass-through.
  std::unique_ptr<CUpdate> Updater(const std::wstring& pass_through = L"") {
    auto update = std::make_unique<CUpdate>(context_);
    update->SetProduct(L"KVUploader", pass_through);
    return update;
  }

  // A verified download waiting in the list, as a check leaves it.
  void PendingSetup(const std::string& content) {
    // The setup and description paths come from a CUpdate, so they are the same ones
    // InstallPendingUpdate checks.
    CUpdate update(context_);
    update.SetProduct(L"KVUploader", L"");
    setup_ = fs::path(update.SetupPath());
    WriteScript(setup_, content);
    // owner_all leaves group and others without write permission; a setup writable by others is
    // refused, as a later test shows.
    fs::permissions(setup_, fs::perms::owner_all);
    // The digest is taken after the final content is written, so any later change to the setup
    // makes it stale.
    os::WritePrivateProfileString(L"SETUP_CONFIG_DAT", L"setup_md5",
                                  base::UTF8ToWide(CMd5().FileMd5(setup_.wstring())),
                                  update.DescriptionPath());
    // The list names the setup, which marks the download as ready to install.
    ASSERT_TRUE(PendingInstallList(update.pending_list_path()).write({setup_.wstring()}));
  }

  fs::path List() const { return program_dir_ / "kavo_update.dat"; }

  TempDir dir_;
  const fs::path program_dir_;
  UpdaterContext context_;
  const fs::path host_record_;
  fs::path setup_;
};

// The 200 ms wait shows that the host is not started either.
TEST_F(InstallTest, NothingPendingStartsNothing) {
  EXPECT_EQ(Updater()->InstallPendingUpdate(), CUpdate::InstallResult::kNothing);
  EXPECT_FALSE(WaitForRecord(host_record_, std::chrono::milliseconds(200)));
}

TEST_F(InstallTest, RunsTheVerifiedSetupAndEndsTheKillList) {
  const fs::path setup_record = dir_.path() / "setup.argv";
  PendingSetup(RecorderScript(setup_record));
  // COUNT=2 limits the kill list to kill0 and kill1; kill1 is empty and kill2 lies beyond the
  // count. kill0 says Tool while the process is tool, so names are compared without regard to
  // case.
  WriteTextFile(program_dir_ / "flags.ini", "[Kills]\nCOUNT=2\nkill0=Tool\nkill1=\nkill2=spare\n");
  // The host runs in a subfolder of the program folder and is still ended. Processes in other
  // folders must survive, including one whose folder name only begins the same.
  const pid_t host = test::StartSleeper(program_dir_ / "bin" / "KVUploader");
  const pid_t tool = test::StartSleeper(program_dir_ / "tool");
  const pid_t spare = test::StartSleeper(program_dir_ / "spare");  // beyond COUNT
  const pid_t elsewhere = test::StartSleeper(dir_.path() / "other" / "tool");
  const pid_t prefix =
      test::StartSleeper(dir_.path() / "program2" / "tool");  // a look-alike folder

  EXPECT_EQ(Updater()->InstallPendingUpdate(), CUpdate::InstallResult::kSetupStarted);
  const auto argv = WaitForRecord(setup_record);
  ASSERT_TRUE(argv);
  // The setup gets its own path as its only argument, and the list is removed once the setup
  // starts.
  EXPECT_EQ(*argv, Argv{setup_.string()});
  EXPECT_FALSE(fs::exists(List()));

  EXPECT_TRUE(test::ChildEnded(host));
  EXPECT_TRUE(test::ChildEnded(tool));
  EXPECT_FALSE(test::ChildEnded(spare, std::chrono::milliseconds(100)));
  EXPECT_FALSE(test::ChildEnded(elsewhere, std::chrono::milliseconds(100)));
  EXPECT_FALSE(test::ChildEnded(prefix, std::chrono::milliseconds(100)));
  // The survivors are ended here so that no sleeper outlives the test.
  for (const pid_t pid : {spare, elsewhere, prefix}) test::EndChild(pid);
  // The setup takes over; the host is not started.
  EXPECT_FALSE(WaitForRecord(host_record_, std::chrono::milliseconds(200)));
}

TEST_F(InstallTest, ProcessesOfOtherUsersAreNotEnded) {
  const pid_t tool = test::StartSleeper(program_dir_ / "tool");
  // Only processes owned by the given user ids are ended: with a foreign uid nothing ends and the
  // call returns false, while with the own uid "TOOL" matches tool.
  EXPECT_FALSE(EndProcessNamed("tool", program_dir_.string(), {::getuid() + 1}));
  EXPECT_TRUE(EndProcessNamed("TOOL", program_dir_.string(), {::getuid()}));
  EXPECT_TRUE(test::ChildEnded(tool));
}

// Rewriting the setup after its MD5 was recorded makes the digests differ, so the setup and the
// list are both deleted and nothing runs.
TEST_F(InstallTest, SetupChangedAfterItsCheckIsNotRun) {
  const fs::path setup_record = dir_.path() / "setup.argv";
  PendingSetup(RecorderScript(setup_record));
  WriteScript(setup_, RecorderScript(setup_record) + "# changed\n");
  fs::permissions(setup_, fs::perms::owner_all);
  EXPECT_EQ(Updater()->InstallPendingUpdate(), CUpdate::InstallResult::kNothing);
  EXPECT_FALSE(fs::exists(setup_));
  EXPECT_FALSE(fs::exists(List()));
  EXPECT_FALSE(WaitForRecord(setup_record, std::chrono::milliseconds(300)));
}

TEST_F(InstallTest, SetupWithoutRecordedMd5IsNotRun) {
  const fs::path setup_record = dir_.path() / "setup.argv";
  PendingSetup(RecorderScript(setup_record));
  CUpdate update(context_);
  update.SetProduct(L"KVUploader", L"");
  // With the recorded digest set to empty text, the setup is expected not to run.
  os::WritePrivateProfileString(L"SETUP_CONFIG_DAT", L"setup_md5", L"", update.DescriptionPath());
  EXPECT_EQ(Updater()->InstallPendingUpdate(), CUpdate::InstallResult::kNothing);
  EXPECT_FALSE(WaitForRecord(setup_record, std::chrono::milliseconds(300)));
}

// Mode 0777 makes the setup writable by others, which alone keeps it from running.
TEST_F(InstallTest, SetupWritableByOthersIsNotRun) {
  const fs::path setup_record = dir_.path() / "setup.argv";
  PendingSetup(RecorderScript(setup_record));
  ::chmod(setup_.c_str(), 0777);
  EXPECT_EQ(Updater()->InstallPendingUpdate(), CUpdate::InstallResult::kNothing);
  EXPECT_FALSE(WaitForRecord(setup_record, std::chrono::milliseconds(300)));
}

// A listed file outside the update's own setup path is never run.
TEST_F(InstallTest, OnlyTheOwnDownloadIsRun) {
  const fs::path setup_record = dir_.path() / "setup.argv";
  const fs::path elsewhere = dir_.path() / "elsewhere.sh";
  WriteScript(elsewhere, RecorderScript(setup_record));
  ASSERT_TRUE(PendingInstallList(List().wstring()).write({elsewhere.wstring()}));
  EXPECT_EQ(Updater()->InstallPendingUpdate(), CUpdate::InstallResult::kNothing);
  EXPECT_FALSE(WaitForRecord(setup_record, std::chrono::milliseconds(300)));
}

// Example: the pass-through "a b " gives the single argument "update,, a b ", and without one the
// argument is just "update".
TEST_F(InstallTest, HostGetsUpdateAndThePassThrough) {
  ASSERT_TRUE(Updater(L"a b ")->StartHostProgram());
  EXPECT_EQ(WaitForRecord(host_record_),
            (Argv{(program_dir_ / "KVUploader").string(), "update,, a b "}));
  fs::remove(host_record_);
  ASSERT_TRUE(Updater()->StartHostProgram());
  EXPECT_EQ(WaitForRecord(host_record_), (Argv{(program_dir_ / "KVUploader").string(), "update"}));
}

// Elevation needed: a ready list while prompts are in force.
class HandOverTest : public InstallTest {
 protected:
  // With system Win7, not elevated and prompts on, a ready list means elevation is needed. The
  // listed path is never run; only the list's presence matters.
  HandOverTest() {
    context_.elevation = {L"Win7", false, true};
    PendingInstallList(List().wstring()).write({L"/x/setup"});
  }

  fs::path helper_record() const { return dir_.path() / "helper.argv"; }
  fs::path pkexec_record() const { return dir_.path() / "pkexec.argv"; }
  // Helper and Pkexec replace the programs named in context_.hand_over with recorders that exit
  // with the given code, and that exit code is how the updater learns the outcome.
  void Helper(int exit_code) {
    WriteScript(context_.hand_over.helper, RecorderScript(helper_record(), exit_code));
  }
  void Pkexec(int exit_code) {
    WriteScript(context_.hand_over.pkexec, RecorderScript(pkexec_record(), exit_code));
  }
};

TEST_F(HandOverTest, HelperThatRanTheCopyEndsTheInstall) {
  Helper(kHelperRan);
  Pkexec(0);
  EXPECT_EQ(Updater(L"a ")->InstallPendingUpdate(), CUpdate::InstallResult::kHandedOver);
  const std::string own = (program_dir_ / "KavoUpdate").string();
  // A zero wait is enough because the record must already exist when InstallPendingUpdate returns.
  // The helper gets "-c" and one service request whose datadir names this user's data folder.
  EXPECT_EQ(WaitForRecord(helper_record(), std::chrono::milliseconds(0)),
            (Argv{context_.hand_over.helper, "-c",
                  "sender=client&mark=kavo&dacl=high&cmd=runexe&exepath=" + EncodeForService(own) +
                      "&args=RUNAS%5FSILENT%2C%2CKVUploader%2C%2Ca+&datadir=" +
                      EncodeForService(base::WideToUTF8(context_.app_data_root))}));
  // Once the helper reports success, pkexec is never tried.
  EXPECT_FALSE(fs::exists(pkexec_record()));
  EXPECT_TRUE(fs::exists(List()));  // the elevated copy reads it
  EXPECT_FALSE(WaitForRecord(host_record_, std::chrono::milliseconds(200)));
}

// Exit code 0 is not kHelperRan, so the updater falls back to pkexec. pkexec gets the updater's
// own path, the elevated arguments, and --data-dir as the last argument, where TakeDataDirArgument
// looks for it.
TEST_F(HandOverTest, PkexecWhenTheHelperCannot) {
  Helper(0);
  Pkexec(0);
  EXPECT_EQ(Updater()->InstallPendingUpdate(), CUpdate::InstallResult::kHandedOver);
  EXPECT_EQ(
      WaitForRecord(pkexec_record(), std::chrono::milliseconds(0)),
      (Argv{context_.hand_over.pkexec, (program_dir_ / "KavoUpdate").string(),
            "RUNAS_SILENT,,KVUploader", "--data-dir=" + base::WideToUTF8(context_.app_data_root)}));

  fs::remove(pkexec_record());
  // With no helper file at all, pkexec is used directly.
  fs::remove(context_.hand_over.helper);  // no helper at all
  EXPECT_EQ(Updater()->InstallPendingUpdate(), CUpdate::InstallResult::kHandedOver);
  EXPECT_TRUE(fs::exists(pkexec_record()));
}

// A declined prompt fails the hand-over and starts the host. pkexec is not tried after the helper
// declined, and nothing is retried after pkexec exits 126 or cannot be found.
TEST_F(HandOverTest, DeclinedPromptStartsTheHost) {
  Helper(kHelperDeclined);
  Pkexec(0);
  EXPECT_EQ(Updater()->InstallPendingUpdate(), CUpdate::InstallResult::kHandOverFailed);
  EXPECT_FALSE(fs::exists(pkexec_record()));  // not asked twice
  EXPECT_TRUE(WaitForRecord(host_record_));

  fs::remove(host_record_);
  fs::remove(context_.hand_over.helper);
  Pkexec(126);  // dismissed
  EXPECT_EQ(Updater()->InstallPendingUpdate(), CUpdate::InstallResult::kHandOverFailed);
  EXPECT_TRUE(WaitForRecord(host_record_));

  fs::remove(host_record_);
  fs::remove(context_.hand_over.pkexec);  // no way to elevate
  EXPECT_EQ(Updater()->InstallPendingUpdate(), CUpdate::InstallResult::kHandOverFailed);
  EXPECT_TRUE(WaitForRecord(host_record_));
}

// An elevated copy that started no setup (it refused a changed one) leaves
// the host program to this run, as a failed hand-over does.
TEST_F(HandOverTest, ElevatedCopyThatInstalledNothingStartsTheHost) {
  // The same exit code fails the hand-over whether the helper or pkexec returns it, and the host
  // starts in both cases.
  Helper(kElevatedCopyInstalledNothing);
  Pkexec(0);
  EXPECT_EQ(Updater()->InstallPendingUpdate(), CUpdate::InstallResult::kHandOverFailed);
  EXPECT_FALSE(fs::exists(pkexec_record()));
  EXPECT_TRUE(WaitForRecord(host_record_));

  fs::remove(host_record_);
  fs::remove(context_.hand_over.helper);
  Pkexec(kElevatedCopyInstalledNothing);
  EXPECT_EQ(Updater()->InstallPendingUpdate(), CUpdate::InstallResult::kHandOverFailed);
  EXPECT_TRUE(WaitForRecord(host_record_));
}

// The real helper asks pkexec itself. A prompt it put up and pkexec refused
// (dismissed, or authentication failed) is the user's answer: the updater
// does not put the same prompt up again, and goes on as when elevation fails.
TEST_F(HandOverTest, PromptRefusedThroughTheHelperIsNotAskedAgain) {
  // The helper here is the real test program, which runs the fake pkexec itself; that pkexec
  // appends its first argument to prompts and exits with 126 or 127.
  fs::copy_file(fs::path(os::ProgramDir()) / "KavoServiceTestPkexec", context_.hand_over.helper);
  WriteScript(program_dir_ / "KavoUpdate", RecorderScript(dir_.path() / "updater.argv"));
  const fs::path prompts = dir_.path() / "prompts";
  const std::string own = (program_dir_ / "KavoUpdate").string();
  for (const int refused : {126, 127}) {
    SCOPED_TRACE(refused);
    fs::remove(prompts);
    fs::remove(host_record_);
    WriteScript(context_.hand_over.pkexec, "#!/bin/sh\necho \"$1\" >> '" + prompts.string() +
                                               "'\nexit " + std::to_string(refused) + "\n");
    EXPECT_EQ(Updater()->InstallPendingUpdate(), CUpdate::InstallResult::kHandOverFailed);
    // Exactly one line means one prompt per run; updater.argv never appearing shows that the
    // updater copy was not started.
    EXPECT_EQ(zl::test::ReadTextFile(prompts), own + "\n");  // one prompt
    EXPECT_TRUE(WaitForRecord(host_record_));
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "updater.argv"));
}

TEST_F(InstallTest, ElevatedCopyNeverStartsTheHost) {
  // Elevated with prompts on; server.ini points at a loopback port where no check can succeed.
  context_.elevation = {L"Win7", true, true};
  WriteTextFile(program_dir_ / "server.ini",
                "[KVUploader]\nVERSION=7.5.0.6\nSERVER=https://127.0.0.1:1/update.ini\n");
  // A RUNAS_SILENT run in an elevated copy starts no host and writes no KavoUpdate.ini, so no
  // check ran.
  CUpdate(context_).Run(L"RUNAS_SILENT,,KVUploader");
  EXPECT_FALSE(WaitForRecord(host_record_, std::chrono::milliseconds(300)));
  EXPECT_FALSE(fs::exists(test::AppDataRoot() / "KavoUpdate.ini"));  // no check either

  CUpdate(context_).Run(L"vo,,KVUploader");  // a plain run as administrator goes on
  EXPECT_TRUE(WaitForRecord(host_record_));
}

// Without server.ini no check is made, and the host still gets the pass-through in its argument.
TEST_F(InstallTest, WithoutServerOnlyTheHostStarts) {
  CUpdate(context_).Run(L"vo,,KVUploader,,x");
  EXPECT_EQ(WaitForRecord(host_record_),
            (Argv{(program_dir_ / "KVUploader").string(), "update,, x "}));
  EXPECT_FALSE(fs::exists(test::AppDataRoot() / "KavoUpdate.ini"));
}

// pkexec hands the elevated copy no environment: the invoking user's copy
// names its data folder, which is taken only when that user owns it.
TEST(ElevatedContextTest, TakesTheHandedFolderOnlyWhenTheInvokingUserOwnsIt) {
  // The chown below needs root. PKEXEC_UID is then set to the owner given to mine, so 4242 counts
  // as the invoking user.
  if (::geteuid() != 0) GTEST_SKIP() << "only an elevated copy takes a handed folder";
  constexpr uid_t kInvoking = 4242;
  const TempDir dir;
  const fs::path mine = dir.path() / "data" / "IKAVO Video" / "Zelvio";
  const fs::path other = dir.path() / "other";
  fs::create_directories(mine);
  fs::create_directories(other);
  ASSERT_EQ(::chown(mine.c_str(), kInvoking, kInvoking), 0);
  ::setenv("PKEXEC_UID", std::to_string(kInvoking).c_str(), 1);
  // The owned folder becomes the data root and is marked as not to be created.
  EXPECT_EQ(SystemUpdaterContext(mine.wstring()).app_data_root, mine.wstring());
  EXPECT_FALSE(SystemUpdaterContext(mine.wstring()).create_app_data_root);
  // A folder with another owner, a relative path and a missing folder are each replaced by some
  // other root.
  for (const fs::path& refused : {other, fs::path("relative"), mine / "missing"})
    EXPECT_NE(SystemUpdaterContext(refused.wstring()).app_data_root, refused.wstring());
  ::unsetenv("PKEXEC_UID");
  // A copy that is not elevated keeps its own folder whatever it is handed.
  EXPECT_NE(SystemUpdaterContext(mine.wstring()).app_data_root, mine.wstring());
}

}  // namespace
}  // namespace kavo
