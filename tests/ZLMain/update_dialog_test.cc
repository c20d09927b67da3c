// The update dialog against the simulator's download site, on the shipped
// "ZLMain" skin in the headless window backend. pkexec is a stand-in script
// that runs the installer it is given (or refuses to), and the installer is a
// script that notes its arguments.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "ZLMain/Page/PageCheckUpdate.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/md5.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/layouts/tab_layout.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLMain/sim_page_test.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

// The installer's path under the simulator's "/product/" site; Publish uploads to it and fault
// rules name it, so both must use this one value.
constexpr char kInstaller[] = "KVUploader/KAVOUploader-7.6.0.0.exe";
// The status text a failed download leaves on tab 0; the failure rows wait for it.
constexpr char kFailed[] = "升级失败，请稍后重试！";

// The dialog is found by the skin file it was built from, which serves as its window title here.
HWND FindUpdate() { return UiDriver::FindWindowByTitle(L"wnd_main_check_update.xml"); }

std::string Text(HWND box, const wchar_t* name) {
  DuiLib::CControlUI* control = UiDriver::FindControl(box, name);
  // An empty string for a missing control lets the wait predicates poll before the dialog has
  // built its controls.
  return control ? base::WideToUTF8(control->GetText()) : std::string();
}

int TabOf(HWND box) {
  auto* tab = dynamic_cast<DuiLib::CTabLayoutUI*>(UiDriver::FindControl(box, L"tab"));
  // Returns -1 when there is no tab layout named "tab"; in these tests tab 1 means a newer version
  // is offered and tab 0 shows a status text.
  return tab ? tab->GetCurSel() : -1;
}

class UpdateDialogTest : public SimulatorPageTest {
 protected:
  void SetUp() override {
    SimulatorPageTest::SetUp();
    fixed_info_record().versionW = L"7.5.0.6";
    fs::create_directories(data_root());
    // The elevation stand-in notes the program it was given and runs it.
    WritePkexec("printf '%s\\n' \"$@\" > \"$ZL_TEST_PKEXEC\"\nexec \"$@\"\n");
    setenv("ZL_TEST_PKEXEC", (temp_.path() / "pkexec.txt").c_str(), 1);
    // The scripts read these variables only when they run, so setting them after the scripts are
    // written is enough.
    setenv("ZL_TEST_INSTALLER", installer_record().c_str(), 1);
  }

  fs::path data_root() const { return env_.data_home() / "IKAVO Video/Zelvio"; }
  fs::path installer_file() const { return data_root() / "KAVOUploader.exe"; }
  fs::path installer_record() const { return temp_.path() / "installer.txt"; }
  // The folder name contains a space; the tests that start the installer pass only if the page
  // runs this path as one word.
  std::string pkexec() const { return (temp_.path() / "fake pkexec/pkexec").string(); }

  void WritePkexec(const std::string& body) {
    WriteTextFile(pkexec(), "#!/bin/sh\n" + body);
    chmod(pkexec().c_str(), 0755);
  }

  // An installer script that notes its arguments, padded to `size` bytes.
  static std::string InstallerScript(std::size_t size = 0) {
    // The script ends in "#", so any padding lands in a comment line. For size 2 << 20 (2097152),
    // the x's fill size minus the script length minus one bytes, and the newline brings the total
    // to exactly 2097152. For size 0, or any size not above the script's length, the script is
    // left as is.
    std::string script =
        "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$ZL_TEST_INSTALLER\"\nexit 0\n#";
    if (script.size() < size) script.append(size - script.size() - 1, 'x').append("\n");
    return script;
  }

  // Stores the installer and a description built from it; `ask` adds to the
  // control request (version 7.6.0.0 unless it says otherwise).
  // The installer arrives at `rate` bytes per second.
  bool SlowInstaller(int rate) {
    // A fault rule throttles downloads of the installer path. For example, 4 << 20 bytes per
    // second takes about 0.75 s for the 3 MiB installer of ProgressNeverDecreases.
    Json::Value slow;
    slow["path"] = std::string("/product/") + kInstaller;
    slow["rate"] = rate;
    return sim_.AddFault(slow);
  }
  void Publish(const std::string& installer, Json::Value ask = Json::Value(Json::objectValue)) {
    // ASSERT inside this void helper only returns from Publish; the calling test goes on after a
    // failed upload.
    ASSERT_EQ(CallJson("POST", std::string("/product/") + kInstaller, installer)["code"], "A00000");
    ask["installer"] = kInstaller;
    if (!ask.isMember("version")) ask["version"] = "7.6.0.0";
    ASSERT_EQ(CallJson("POST", "/sim/download-site/update-info", ask.toStyledString())["code"],
              "A00000");
  }

  // Opens the dialog and waits until the description's answer has been shown.
  HWND Open() {
    EXPECT_TRUE(
        op_->ShowModeless(L"ZLMain", L"wnd_main_check_update.xml",
                          new PageCheckUpdate(pkexec(), base::UTF8ToWide(data_root().string()))));
    const HWND box = FindUpdate();
    EXPECT_NE(box, nullptr);
    // The wait ends on either outcome: tab 1 for a newer version, or a status text, all of which
    // in these tests contain a full-width exclamation mark.
    EXPECT_TRUE(UiDriver::PumpUntil(
        [box] { return TabOf(box) == 1 || Text(box, L"status").find("！") != std::string::npos; }));
    return box;
  }

  // Starts the download and pumps until the dialog has closed or shows
  // `until`; every progress text seen on the way is kept.
  void Download(HWND box, const std::string& until = "") {
    ASSERT_TRUE(UiDriver::Click(box, L"btn_update"));
    // progress_ holds only this download's texts. Each poll appends one entry, repeats included,
    // until the dialog is gone or shows `until` on tab 0.
    progress_.clear();
    // The wait's result is not checked: after 30 s the test goes on, and its own checks decide.
    UiDriver::PumpUntil(
        [&] {
          // A successful start closes the dialog, which ends the wait before any control of the
          // destroyed window is read.
          if (!::IsWindow(box)) return true;
          progress_.push_back(Text(box, L"download_progress"));
          return !until.empty() && Text(box, L"status") == until && TabOf(box) == 0;
        },
        base::TimeDelta::FromSeconds(30));
  }

  std::vector<std::string> progress_;
};

TEST(CompareVersions, NumericPartsDecide) {
  struct Row {
    const wchar_t* current;
    const wchar_t* latest;
    bool older;
  };
  const Row rows[] = {
      {L"7.5.0.6", L"7.5.0.10", true},  {L"7.5.0.6", L"7.5.0.6.1", false},
      {L"7.5.0.6", L"7.5.0.6", false},  {L"7.5", L"7.5.0.0", false},
      {L"7.5", L"7.5.0.1", true},       {L"7.5.1", L"7.5.0.9", false},
      {L"8", L"7.99.99.99", false},     {L"7.5.0.6", L"", false},
      {L"", L"7.5.0.6", false},         {L"7.x.0.6", L"7.0.0.7", true},
      {L"7.5a.0.6", L"7.5.0.7", true},  {L"7..0.6", L"7.0.0.6", false},
      {L"7.5.0.6", L"7.5.0.6b", false}, {L"1.2.3.4.5", L"1.2.3.4.9", false},
      {L"7.5.0.6", L"abc", false},      {L"0.0.0.0", L"abc.1", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(base::WideToUTF8(std::wstring(row.current) + L" vs " + row.latest));
    EXPECT_EQ(compare_versions(row.current, row.latest), row.older);
  }
}

TEST(UpdateAddress, HttpsOrLoopbackHttpOnly) {
  struct Row {
    const char* url;
    bool allowed;
  };
  const Row rows[] = {
      {"https://dl.example.com/KAVOUploader.exe", true},
      {"HTTPS://dl.example.com:8443/a", true},
      {"http://127.0.0.1:17380/product/x.exe", true},
      {"http://127.10.0.1/x", true},
      {"http://localhost:80/x", true},
      {"http://[::1]:8080/x", true},
      {"http://dl.example.com/x.exe", false},
      {"http://127.0.0.1.example.com/x", false},
      {"http://127.0.0.1@evil.example/x", false},
      {"http://128.0.0.1/x", false},
      {"http://127.0.0.256/x", false},
      {"ftp://127.0.0.1/x", false},
      {"file:///tmp/x.exe", false},
      {"https:///x", false},
      {"https://a b/x", false},
      {"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(PageCheckUpdate::IsAllowedAddress(row.url), row.allowed);
  }
}

TEST_F(UpdateDialogTest, DescriptionAnswersShowTheirStatus) {
  struct Row {
    const char* what;
    const char* description;  // null: none stored
    const char* status;
  };
  const Row rows[] = {
      {"missing", nullptr, "获取升级信息失败，请稍后重试！"},
      {"not JSON", "<html>busy</html>", "获取升级信息失败，请稍后重试！"},
      {"a JSON array", "[1, 2]", "获取升级信息失败，请稍后重试！"},
      {"same version", R"({"LatestVersion": "7.5.0.6", "MD5": "x", "DownloadSite": "https://a/b"})",
       "已经是最新版本！"},
      {"empty version", R"({"LatestVersion": "", "DownloadSite": "https://a/b"})",
       "已经是最新版本！"},
      {"older version", R"({"LatestVersion": "7.4.9.9"})", "已经是最新版本！"},
      {"over 1 MiB", "BIG", "获取升级信息失败，请稍后重试！"},
      {"installer over plain http elsewhere",
       R"({"LatestVersion": "7.6", "MD5": "x", "DownloadSite": "http://dl.example.com/a.exe"})",
       "获取升级信息失败，请稍后重试！"},
  };
  // The rows share one simulator and nothing removes a stored description, so the "missing" row
  // must stay first.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The "BIG" marker is swapped for a description whose padding alone is 1 << 20 (1048576)
    // bytes, so the whole body is just over 1 MiB; the row expects it refused even though it
    // offers 9.0.
    if (row.description && std::string(row.description) == "BIG") {
      const std::string big =
          R"({"LatestVersion": "9.0", "MD5": "x", "DownloadSite": "https://a/b", "pad": ")" +
          std::string(1 << 20, 'x') + "\"}";
      ASSERT_EQ(CallJson("POST", "/product/KVUploader/UpdateInfo.json", big)["code"], "A00000");
    } else if (row.description) {
      ASSERT_EQ(CallJson("POST", "/product/KVUploader/UpdateInfo.json", row.description)["code"],
                "A00000");
    }
    const HWND box = Open();
    EXPECT_EQ(TabOf(box), 0);
    EXPECT_EQ(Text(box, L"status"), row.status);
    // Every status, whatever its cause, leaves the client area at 524 by 380.
    RECT client{};
    ::GetClientRect(box, &client);
    EXPECT_EQ(client.right - client.left, 524);
    EXPECT_EQ(client.bottom - client.top, 380);
    UiDriver::Click(box, L"closebtn");
    // Waiting for the window to go keeps the next row's Open from finding this closing dialog.
    ASSERT_TRUE(PageFrameworkTest::WaitGone(box));
  }
}

TEST_F(UpdateDialogTest, SevenNewsLinesAreAllAddedSixShown) {
  Json::Value ask;
  // Seven news lines: the list keeps all seven, but its height fits only six.
  for (int i = 1; i <= 7; ++i) ask["logs"].append("新功能 " + std::to_string(i));
  Publish(InstallerScript(), ask);
  const HWND box = Open();
  ASSERT_EQ(TabOf(box), 1);
  EXPECT_EQ(Text(box, L"new_version"), "[7.6.0.0]");
  EXPECT_EQ(Text(box, L"download_progress"), "发现新版本！");
  auto* logs = dynamic_cast<DuiLib::CContainerUI*>(UiDriver::FindControl(box, L"update_logs"));
  ASSERT_NE(logs, nullptr);
  ASSERT_EQ(logs->GetCount(), 7);
  EXPECT_EQ(base::WideToUTF8(logs->GetItemAt(6)->GetText()), "新功能 7");
  const RECT inset = logs->GetInset();
  // Six rows of 22 pixels give 132, plus the list's top and bottom insets; with news shown, the
  // window grows to 504 high against 380 for a status.
  EXPECT_EQ(logs->GetFixedHeight(), 22 * 6 + inset.top + inset.bottom);
  RECT client{};
  ::GetClientRect(box, &client);
  EXPECT_EQ(client.bottom - client.top, 504);
  UiDriver::Close(box, IDCANCEL);
  ASSERT_TRUE(PageFrameworkTest::WaitGone(box));

  // Without news lines: the one placeholder line.
  Publish(InstallerScript());
  // A fresh dialog after a Publish without "logs" shows one placeholder row, so the list is one
  // row high.
  const HWND second = Open();
  logs = dynamic_cast<DuiLib::CContainerUI*>(UiDriver::FindControl(second, L"update_logs"));
  ASSERT_EQ(logs->GetCount(), 1);
  EXPECT_EQ(base::WideToUTF8(logs->GetItemAt(0)->GetText()), "暂无更新日志");
  EXPECT_EQ(logs->GetFixedHeight(), 22 + inset.top + inset.bottom);
  UiDriver::Close(second, IDCANCEL);
  ASSERT_TRUE(PageFrameworkTest::WaitGone(second));
}

TEST_F(UpdateDialogTest, RightMd5StartsTheInstallerElevatedWithUpdate) {
  const std::string script = InstallerScript();
  // Neither "md5" nor "noMd5" is sent, and this test expects the published description's checksum
  // to match the uploaded script.
  Publish(script);
  const HWND box = Open();
  ASSERT_EQ(TabOf(box), 1);
  Download(box);
  EXPECT_FALSE(::IsWindow(box));
  // Small download: 0 until the end, then 100.
  const std::set<std::string> seen(progress_.begin(), progress_.end());
  for (const std::string& text : seen)
    EXPECT_TRUE(text == "正在升级...0%" || text == "正在升级...100%") << text;
  // pkexec received the saved installer's path and one argument; the installer's record starts
  // with its argument count, 1.
  EXPECT_EQ(ReadTextFile(temp_.path() / "pkexec.txt"), installer_file().string() + "\n--update\n");
  EXPECT_EQ(ReadTextFile(installer_record()), "1\n--update\n");
  EXPECT_EQ(ReadTextFile(installer_file()), script);
  // Exactly owner read, write and execute: masking with perms::all drops any special bits before
  // comparing with 0700.
  EXPECT_EQ(fs::status(installer_file()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(LogHas("the installer ran"));
}

TEST_F(UpdateDialogTest, ProgressNeverDecreases) {
  // 3 MiB at 4 MiB per second leaves time for several polls while the download runs.
  Publish(InstallerScript(3 << 20));
  ASSERT_TRUE(SlowInstaller(4 << 20));
  const HWND box = Open();
  Download(box);
  ASSERT_FALSE(progress_.empty());
  int last = 0;
  std::set<int> percents;
  for (const std::string& text : progress_) {
    // rfind at position 0 is a starts-with test.
    ASSERT_EQ(text.rfind("正在升级...", 0), 0u) << text;
    // std::stoi reads the leading digits after the prefix and stops at "%", so "42%" gives 42.
    const int percent = std::stoi(text.substr(std::string("正在升级...").size()));
    EXPECT_GE(percent, last);
    last = percent;
    percents.insert(percent);
  }
  EXPECT_EQ(last, 100);
  // Three or more distinct values means at least one value strictly between 0 and 100 was shown.
  EXPECT_GT(percents.size(), 2u);  // steps between 0 and 100 were shown
  EXPECT_EQ(ReadTextFile(installer_record()), "1\n--update\n");
}

TEST_F(UpdateDialogTest, FailuresShowTheDialogAgainWithTheFailure) {
  struct Row {
    const char* what;
    const char* ask;     // added to the control request
    const char* fault;   // a fault rule on the installer, or null
    const char* pkexec;  // the stand-in's body, or null for the runner
    const char* log;     // a line the failure logs
  };
  const std::string installerPath = std::string("/product/") + kInstaller;
  const Row rows[] = {
      {"wrong MD5", R"({"md5": "0123456789abcdef0123456789abcdef"})", nullptr, nullptr,
       "MD5 not match"},
      {"missing MD5", R"({"noMd5": true})", nullptr, nullptr, "MD5 not match"},
      {"404", R"({"site": "SITE/product/KVUploader/none.exe"})", nullptr, nullptr,
       "the installer download failed"},
      {"cut mid-body", "{}", R"({"drop": true})", nullptr, "the installer download failed"},
      {"elevation refused", "{}", nullptr, "exit 126\n", "update cancel by user"},
      {"not authorised", "{}", nullptr, "exit 127\n", "update cancel by user"},
      {"installer failed", "{}", nullptr, "exit 3\n", "update start failed, code is 3"},
      {"no elevation program", "{}", nullptr, "", "update start failed: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row starts without the previous row's fault rules and installer record, so the later
    // checks see only this row.
    ASSERT_TRUE(sim_.ClearFaults());
    fs::remove(installer_record());
    WritePkexec(row.pkexec ? row.pkexec : "exec \"$@\"\n");
    // An empty body marks the row where pkexec is missing altogether: the file just written is
    // deleted.
    if (row.pkexec && !*row.pkexec) fs::remove(pkexec());
    std::string ask = row.ask;
    // The word SITE is replaced with the simulator's plain http address, so the download points at
    // a path where nothing was published.
    if (const auto site = ask.find("SITE"); site != std::string::npos)
      ask.replace(site, 4, sim_.PlainUrl(""));
    Json::Value extra;
    Json::Reader().parse(ask, extra);
    Publish(InstallerScript(2 << 20), extra);
    if (row.fault) {
      Json::Value rule;
      Json::Reader().parse(row.fault, rule);
      rule["path"] = installerPath;
      // The row's fault rule is added after Publish and tied to the installer path, so it affects
      // only the download.
      ASSERT_TRUE(sim_.AddFault(rule));
    }
    const HWND box = Open();
    ASSERT_EQ(TabOf(box), 1);
    // The second click hides the dialog; the failure shows it again.
    ASSERT_TRUE(UiDriver::Click(box, L"btn_update"));
    ASSERT_TRUE(UiDriver::Click(box, L"btn_update"));
    EXPECT_FALSE(::IsWindowVisible(box));
    ASSERT_TRUE(UiDriver::PumpUntil([box] { return Text(box, L"status") == kFailed; },
                                    base::TimeDelta::FromSeconds(30)));
    EXPECT_TRUE(::IsWindowVisible(box));
    EXPECT_EQ(TabOf(box), 0);
    EXPECT_FALSE(fs::exists(installer_file())) << "a failed download is never left behind";
    EXPECT_FALSE(fs::exists(installer_record()));
    EXPECT_TRUE(LogHas(row.log)) << row.log;
    UiDriver::Close(box, IDCANCEL);
    ASSERT_TRUE(PageFrameworkTest::WaitGone(box));
  }
}

TEST_F(UpdateDialogTest, ClosingDuringTheDownloadEndsIt) {
  Publish(InstallerScript(4 << 20));
  // 4 MiB at 1 MiB per second lasts about four seconds, so the close after 600 ms lands
  // mid-download.
  ASSERT_TRUE(SlowInstaller(1 << 20));
  const HWND box = Open();
  ASSERT_TRUE(UiDriver::Click(box, L"btn_update"));
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(600));
  UiDriver::Close(box, IDCANCEL);
  ASSERT_TRUE(PageFrameworkTest::WaitGone(box));
  // Nothing of the page runs afterwards (the sanitizer watches), nothing starts.
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(1500));
  // The extra 1.5 s gives any late step of the closed page time to leave a pkexec record, an
  // installer record or a kept file.
  EXPECT_FALSE(fs::exists(temp_.path() / "pkexec.txt"));
  EXPECT_FALSE(fs::exists(installer_record()));
  EXPECT_FALSE(fs::exists(installer_file())) << "the partial download is deleted";
}

}  // namespace
}  // namespace zl::test
