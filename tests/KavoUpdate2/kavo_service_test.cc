// The elevation helper program, run from a folder of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "KavoUpdate2/Elevation.h"
#include "KavoUpdate2/Process.h"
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

// Each test gets a fresh temporary folder: a "program" subfolder with a copy of the built
// elevation helper, and a KavoUpdate script there that records its arguments into record_, which
// lies outside that subfolder.
class KavoServiceTest : public ::testing::Test {
 protected:
  // folder_ and record_ are built from dir_, so dir_ must stay declared before them; the folder
  // must exist before the helper is copied into it.
  KavoServiceTest() : folder_(dir_.path() / "program"), record_(dir_.path() / "updater.argv") {
    fs::create_directories(folder_);
    fs::copy_file(zl::test::StageDir() / "bin" / kElevationHelperName, Helper());
    WriteScript(folder_ / "KavoUpdate", RecorderScript(record_));
  }

  fs::path Helper() const { return folder_ / kElevationHelperName; }

  // Starts the helper copy and waits up to 20 seconds; when WaitForChild yields no exit code the
  // result is -1, a value no test expects.
  int RunHelper(const std::vector<std::string>& args) {
    const pid_t pid = StartProgram(Helper().string(), args);
    const std::optional<int> code = WaitForChild(pid, std::chrono::seconds(20));
    return code.value_or(-1);
  }

  // Every request names `program` with the same argument string; its trailing space comes back
  // unchanged in the recorded arguments.
  std::string Request(const fs::path& program) {
    return ServiceRequest(program.wstring(), L"RUNAS_SILENT,,KVUploader,,a ");
  }

  TempDir dir_;
  const fs::path folder_;
  const fs::path record_;
};

// The decoys are a KavoUpdate in the parent folder, a KVUploader beside the helper and a link in
// sub to the real updater. Each refused list must end with exit code 0, and none of them may run a
// script.
TEST_F(KavoServiceTest, RefusesAnythingButTheUpdaterBesideIt) {
  WriteScript(dir_.path() / "KavoUpdate", RecorderScript(record_));
  WriteScript(folder_ / "KVUploader", RecorderScript(record_));
  fs::create_directories(folder_ / "sub");
  fs::create_symlink(folder_ / "KavoUpdate", folder_ / "sub" / "KavoUpdate");
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"-c"},
      {"-x", Request(folder_ / "KavoUpdate")},
      {"-c", "sender=client&mark=kavo&cmd=runexe"},
      {"-c", Request(dir_.path() / "KavoUpdate")},             // another folder
      {"-c", Request(folder_ / "KVUploader")},                 // another program
      {"-c", Request(folder_ / "sub" / ".." / "KavoUpdate")},  // not its real path
      {"-c", Request(folder_ / "sub" / "KavoUpdate")},         // a link
      {"-c", Request("KavoUpdate")},                           // relative
  };
  for (const auto& args : refused) {
    // The last argument names the failing case; an empty list prints nothing.
    EXPECT_EQ(RunHelper(args), 0) << (args.empty() ? "" : args.back());
  }
  // record_ is never removed inside the loop, so this one check covers every case.
  EXPECT_FALSE(fs::exists(record_));
}

TEST_F(KavoServiceTest, RunsTheUpdaterWithItsArguments) {
  if (::geteuid() != 0) GTEST_SKIP() << "only an administrator runs it without a prompt";
  EXPECT_EQ(RunHelper({"-c", Request(folder_ / "KavoUpdate")}), kHelperRan);
  // A wait of zero means the record must already be there once the helper has exited.
  EXPECT_EQ(WaitForRecord(record_, std::chrono::milliseconds(0)),
            (std::vector<std::string>{(folder_ / "KavoUpdate").string(),
                                      "RUNAS_SILENT,,KVUploader,,a "}));
  // The invoking user's data folder goes along as a second argument.
  fs::remove(record_);
  // A third request field is passed on as a separate "--data-dir=" argument, and this request has
  // no ",,a " tail.
  EXPECT_EQ(RunHelper({"-c", ServiceRequest((folder_ / "KavoUpdate").wstring(),
                                            L"RUNAS_SILENT,,KVUploader", L"/home/u/IKAVO Video")}),
            kHelperRan);
  EXPECT_EQ(WaitForRecord(record_, std::chrono::milliseconds(0)),
            (std::vector<std::string>{(folder_ / "KavoUpdate").string(), "RUNAS_SILENT,,KVUploader",
                                      "--data-dir=/home/u/IKAVO Video"}));
}

// The updater's own answer that it started no setup is passed on; any other
// answer of a copy that ran still counts as ran.
TEST_F(KavoServiceTest, PassesOnThatTheUpdaterInstalledNothing) {
  // The helper is swapped for the KavoServiceTestPkexec build, and the pkexec script beside it
  // runs its arguments unchanged.
  fs::remove(Helper());
  fs::copy_file(fs::path(os::ProgramDir()) / "KavoServiceTestPkexec", Helper());
  WriteScript(folder_ / "pkexec", "#!/bin/sh\nexec \"$@\"\n");
  // Updater exit codes 0 and 7 both come back as kHelperRan; only kElevatedCopyInstalledNothing is
  // returned as it is.
  for (const auto& [answer, passed_on] :
       {std::pair{0, kHelperRan}, std::pair{7, kHelperRan},
        std::pair{kElevatedCopyInstalledNothing, kElevatedCopyInstalledNothing}}) {
    SCOPED_TRACE(answer);
    // Removed each round so that the check below proves this round's updater ran.
    fs::remove(record_);
    WriteScript(folder_ / "KavoUpdate", RecorderScript(record_, answer));
    EXPECT_EQ(RunHelper({"-c", Request(folder_ / "KavoUpdate")}), passed_on);
    EXPECT_TRUE(fs::exists(record_));
  }
}

}  // namespace
}  // namespace kavo
