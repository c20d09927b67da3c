// The settings dialog on the shipped "ZLMain" skin in the headless window
// backend, with the headless browser library for its licence page and the
// real main page for its wiring. The program folder is a temporary one whose
// name holds a space, quotes, "$", a backquote and a backslash.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "ZLMain/Autostart.h"
#include "ZLMain/Page/PageHostWnd.h"
#include "ZLMain/Page/PageSysSetting.h"
#include "ZLUtils/CommonUI/BrowserControlUI.h"
#include "ZLUtils/CommonUI/BrowserControlWnd.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/string_util.h"
#include "platform/fundo/strings.h"
#include "platform/os/paths.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/controls/combo.h"
#include "platform/skindo/layouts/tab_layout.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLMain/sim_page_test.h"
#include "tests/support/browser_driver.h"
#include "tests/support/scoped_mount.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

// Predicate for UiDriver::WhenWindow and for checks that the dialog is still open; the dialog's
// window is found by the title that matches its skin file name.
HWND FindSettings() { return UiDriver::FindWindowByTitle(L"wnd_main_setting.xml"); }

// Counts entries of the top-level list that are live windows and are the window the title lookup
// returns, so the main-page test can tell one update dialog from none.
int CountWindows(const std::wstring& title) {
  int count = 0;
  for (HWND hwnd : UiDriver::TopLevelWindows())
    if (::IsWindow(hwnd) && UiDriver::FindWindowByTitle(title) == hwnd) ++count;
  return count;
}

// dynamic_cast yields null both when no control has that name and when the control is of another
// type, so callers get null rather than a wrong cast.
template <typename T>
T* Find(HWND box, const wchar_t* name) {
  return dynamic_cast<T*>(UiDriver::FindControl(box, name));
}

// A missing control or one that is not an option control reads as unticked rather than failing.
bool Checked(HWND box, const wchar_t* name) {
  auto* check = Find<DuiLib::COptionUI>(box, name);
  return check && check->IsSelected();
}

// Each test shows the settings dialog modally from the fixture's page framework; the fixture
// prepares a program folder, a host script that records how it is launched, and the autostart
// entry's path.
class SettingsDialogTest : public SimulatorPageTest {
 protected:
  void SetUp() override {
    SimulatorPageTest::SetUp();
    // The folder name holds a space, quotes, "$", a backquote and a backslash, so the autostart
    // Exec line and the licence URL are both exercised with characters that need escaping.
    program_ = temp_.path() / "my \"prog\" $HOME `id` a\\b" / "bin";
    InstallProgramAt(program_);
    // The host program is a recorder of its arguments.
    const std::string name = fs::path(base::WideToUTF8(os::ProgramPath())).filename().string();
    host_ = program_ / name;
    // The script writes its argument count and then each argument on its own line; one argument
    // "autostart" gives "1\nautostart\n".
    WriteTextFile(host_, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$ZL_TEST_HOST\"\n");
    // Mode 0755 lets the desktop launcher execute the script.
    chmod(host_.c_str(), 0755);
    // The script reads its output path from this variable; the last argument 1 overwrites any
    // value left by an earlier test.
    setenv("ZL_TEST_HOST", host_record().c_str(), 1);
    // Entry path under the config home's autostart folder, named after the program file plus
    // ".desktop".
    entry_ = env_.config_home() / "autostart" / (name + ".desktop");
    // Baseline: "op_minimize" starts selected, which the table test relies on for its "already
    // selected" row.
    config_->SetBool("sys", "minOnClose", true);
    ZLFixedInfo& fixed = fixed_info_record();
    fixed.windowName = L"Zelvio";
    fixed.versionW = L"7.5.0.6";
    // A cleared passport record makes the About section show the not-logged-in text.
    passport_info_record().Reset();
  }

  void TearDown() override {
    // The About test sets a user id; resetting here keeps it from reaching later tests.
    passport_info_record().Reset();
    SimulatorPageTest::TearDown();
  }

  fs::path host_record() const { return temp_.path() / "host.txt"; }

  // Registers the action to run once the dialog appears, then blocks in ShowModal and returns the
  // close value: 1 for OK, 2 for cancel or the title's close button, 10 for the update check.
  int Show(std::function<void(HWND)> action) {
    UiDriver::WhenWindow(FindSettings, std::move(action));
    return op_->ShowModal(L"ZLMain", L"wnd_main_setting.xml", new PageSysSetting);
  }

  // A page named like the uploading page, which notes what it is sent.
  TestPage* UploadingPage() {
    // Made once per test; the main window is opened first so the tab page can be added. EXPECT is
    // used because gtest's ASSERT only works in functions returning void.
    if (!uploading_) {
      EXPECT_NE(OpenMain(), nullptr);
      uploading_ = NewPage("uploading");
      EXPECT_TRUE(op_->AddTabPage(L"ZLTest", L"page_uploading.xml", uploading_,
                                  TabInfo{L"上传", L"plugin_upload", 1}));
    }
    return uploading_;
  }

  fs::path program_;
  fs::path host_;
  fs::path entry_;
  TestPage* uploading_ = nullptr;
};

// Each row opens a fresh dialog, clicks its controls in order, and checks the section shown, the
// button panel, the browser window, the selection marker and the apply button.
TEST_F(SettingsDialogTest, NotificationsFollowTheTable) {
  // tab is the expected tab index, buttons and browser the expected visibility, markerY the
  // marker's y offset, and apply whether "btn_apply" is enabled.
  struct Row {
    const char* clicks;  // names clicked in order; "combo=N" selects item N
    int tab;
    bool buttons;
    bool browser;
    int markerY;
    bool apply;
  };
  // The marker moves 40 pixels per section: 62, 102, 142 and 182 for tabs 0 to 3. Apply turns on
  // only for a real change, and the combo's item N shows N+1, so item 2 is the "3" already shown.
  const Row rows[] = {
      {"", 0, true, false, 62, false},
      {"op_upload_setting", 1, true, false, 102, false},
      {"op_license", 2, false, true, 142, false},
      {"op_about", 3, false, false, 182, false},
      {"op_upload_setting op_general_setting", 0, true, false, 62, false},
      {"cb_auto_launch", 0, true, false, 62, true},
      {"op_exit", 0, true, false, 62, true},
      {"op_minimize", 0, true, false, 62, false},  // already selected
      {"op_upload_setting cb_auto_upload", 1, true, false, 102, true},
      {"op_upload_setting combo=2", 1, true, false, 102, false},  // the same item
      {"op_upload_setting combo=0", 1, true, false, 102, true},
      {"cb_auto_launch btn_apply", 0, true, false, 62, false},
      {"cb_auto_launch op_license", 2, false, true, 142, true},
  };
  // SCOPED_TRACE labels any failure with the row's click string.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.clicks);
    EXPECT_EQ(Show([&](HWND box) {
                auto* browser = Find<BrowserControlUI>(box, L"browser");
                ASSERT_NE(browser, nullptr);
                // The licence page is waited for before any click, because the browser loads it
                // when the dialog opens, whichever section shows.
                ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 1));
                for (const std::string& click :
                     base::SplitString(std::string(row.clicks), " ", base::TRIM_WHITESPACE,
                                       base::SPLIT_WANT_NONEMPTY)) {
                  // "combo=" is six characters, so substr(6) is the item index.
                  if (click.starts_with("combo=")) {
                    ASSERT_TRUE(UiDriver::SelectComboItem(box, L"cb_upload_maxnum",
                                                          std::stoi(click.substr(6))));
                  } else {
                    ASSERT_TRUE(UiDriver::Click(box, base::UTF8ToWide(click)));
                  }
                }
                // Lets the notifications posted by the clicks run before the state is read.
                UiDriver::PumpUntilIdle();
                EXPECT_EQ(Find<DuiLib::CTabLayoutUI>(box, L"tab_setting")->GetCurSel(), row.tab);
                EXPECT_EQ(UiDriver::FindControl(box, L"panel_buttons")->IsVisible(), row.buttons);
                // The browser's native window must exist before its visibility can be read.
                ASSERT_NE(browser->window(), nullptr);
                EXPECT_EQ(::IsWindowVisible(browser->window()->GetHWND()) != FALSE, row.browser);
                const SIZE marker = UiDriver::FindControl(box, L"line_op_selected")->GetFixedXY();
                // The marker's x stays at 1 for every section; only its y follows the selected
                // item.
                EXPECT_EQ(marker.cx, 1);
                EXPECT_EQ(marker.cy, row.markerY);
                EXPECT_EQ(UiDriver::FindControl(box, L"btn_apply")->IsEnabled(), row.apply);
                // The buttons' panel may be hidden: the title's close button.
                UiDriver::Click(box, L"closebtn");
              }),
              2);
  }
  // The close values of the three buttons.
  EXPECT_EQ(Show([](HWND box) { UiDriver::Click(box, L"btn_ok"); }), 1);
  // Both the close button and cancel give 2, so a caller cannot tell them apart by the return
  // value.
  EXPECT_EQ(Show([](HWND box) { UiDriver::Click(box, L"closebtn"); }), 2);
  // The update check from About closes the dialog with 10; the main-page test below shows an
  // update dialog following it.
  EXPECT_EQ(Show([](HWND box) {
              UiDriver::Click(box, L"op_about");
              UiDriver::Click(box, L"btn_check_update");
            }),
            10);
}

// Each reset restores the defaults of the section on show only, and cancel afterwards leaves the
// stored values and the autostart entry as they were.
TEST_F(SettingsDialogTest, ResetRestoresTheDefaultsOfTheSectionWithoutSaving) {
  config_->SetInt64("upload", "maxParallelTask", 5);
  config_->SetBool("upload", "resumeUploadAfterLaunch", true);
  config_->SetBool("sys", "minOnClose", false);
  EXPECT_EQ(Show([](HWND box) {
              // op_exit is selected because minOnClose was stored as false.
              EXPECT_TRUE(Checked(box, L"op_exit"));
              UiDriver::Click(box, L"cb_auto_launch");
              UiDriver::Click(box, L"btn_reset");
              EXPECT_FALSE(Checked(box, L"cb_auto_launch"));
              EXPECT_TRUE(Checked(box, L"op_minimize"));
              // The upload section keeps its values until its own reset.
              EXPECT_EQ(Find<DuiLib::CComboUI>(box, L"cb_upload_maxnum")->GetText(), L"5");
              UiDriver::Click(box, L"op_upload_setting");
              EXPECT_TRUE(Checked(box, L"cb_auto_upload"));
              UiDriver::Click(box, L"btn_reset");
              // The upload defaults are a limit of "3" with resuming off.
              EXPECT_EQ(Find<DuiLib::CComboUI>(box, L"cb_upload_maxnum")->GetText(), L"3");
              EXPECT_FALSE(Checked(box, L"cb_auto_upload"));
              UiDriver::Click(box, L"btn_cancel");
            }),
            2);
  EXPECT_EQ(config_->GetInt64("upload", "maxParallelTask", 0), 5);
  EXPECT_TRUE(config_->GetBool("upload", "resumeUploadAfterLaunch", false));
  EXPECT_FALSE(config_->GetBool("sys", "minOnClose", true));
  // Cancel never reached the autostart entry, even though the box had been ticked.
  EXPECT_FALSE(fs::exists(entry_));
}

// The uploading page gets a "MaxParallelUpload" notification only when the saved limit differs
// from the stored one, not on every apply.
TEST_F(SettingsDialogTest, LimitIsSentToTheUploadingPageExactlyWhenItChanges) {
  TestPage* uploading = UploadingPage();
  // Counts the limit notifications received so far; other notification types are ignored.
  const auto sent = [&] {
    int count = 0;
    for (const auto& [type, value] : uploading->notifications)
      if (type == L"MaxParallelUpload") ++count;
    return count;
  };
  // Opens the upload section, picks an item if one is given, enables apply by a click and its
  // undoing, applies, then cancels; the values applied stay saved after the cancel.
  const auto apply = [&](const char* combo) {
    return Show([&](HWND box) {
      UiDriver::Click(box, L"op_upload_setting");
      if (combo) {
        ASSERT_TRUE(UiDriver::SelectComboItem(box, L"cb_upload_maxnum", std::stoi(combo)));
      }
      // A change and its undoing enable "btn_apply".
      UiDriver::Click(box, L"cb_auto_upload");
      UiDriver::Click(box, L"cb_auto_upload");
      // Apply must be enabled, or the click that follows would save nothing.
      ASSERT_TRUE(UiDriver::FindControl(box, L"btn_apply")->IsEnabled());
      UiDriver::Click(box, L"btn_apply");
      UiDriver::Click(box, L"btn_cancel");
    });
  };
  // Nothing stored: "3" shows, and saving it is a change (the old value reads 0).
  EXPECT_EQ(apply(nullptr), 2);
  // The first apply stores 3 where nothing was stored, which counts as a change because the old
  // value reads 0.
  ASSERT_EQ(sent(), 1);
  EXPECT_EQ(uploading->notifications.back().second, 3);
  EXPECT_EQ(config_->GetInt64("upload", "maxParallelTask", 0), 3);
  // Applying the unchanged 3 again sends nothing.
  EXPECT_EQ(apply(nullptr), 2);  // the same again: nothing sent
  EXPECT_EQ(sent(), 1);
  // Item 4 is "5", a change from 3, so one more notification goes out.
  EXPECT_EQ(apply("4"), 2);  // "5"
  ASSERT_EQ(sent(), 2);
  EXPECT_EQ(uploading->notifications.back().second, 5);
  EXPECT_EQ(config_->GetInt64("upload", "maxParallelTask", 0), 5);

  // The combo shows the limit the uploads run with (the stored value within
  // 1..5); saving stores it, a change from the stored value.
  struct Row {
    // stored is the raw value put in the config; shown is the text the combo must show for it.
    int64_t stored;
    const wchar_t* shown;
  };
  // A stored value outside 1..5 is clamped for display: 9 shows "5"; 0 and -4 show "1". Saving
  // then writes the clamped value, which differs from the stored one and so is sent.
  for (const Row row : {Row{9, L"5"}, Row{0, L"1"}, Row{-4, L"1"}}) {
    SCOPED_TRACE(row.stored);
    config_->SetInt64("upload", "maxParallelTask", row.stored);
    const int before = sent();
    EXPECT_EQ(Show([&](HWND box) {
                UiDriver::Click(box, L"op_upload_setting");
                auto* combo = Find<DuiLib::CComboUI>(box, L"cb_upload_maxnum");
                EXPECT_EQ(combo->GetText(), row.shown);
                // Ticking auto upload gives OK a change to save.
                UiDriver::Click(box, L"cb_auto_upload");
                UiDriver::Click(box, L"btn_ok");
              }),
              1);
    EXPECT_TRUE(config_->GetBool("upload", "resumeUploadAfterLaunch", false));
    // Cleared so that the next row's click ticks the box again instead of unticking it.
    config_->SetBool("upload", "resumeUploadAfterLaunch", false);
    // The default 7 is outside 1..5, so a missing key cannot pass as a stored value.
    EXPECT_EQ(config_->GetInt64("upload", "maxParallelTask", 7), std::stoi(row.shown));
    EXPECT_EQ(sent(), before + 1);
  }
}

// Changes made in the general section are saved by an OK clicked while the upload section shows.
TEST_F(SettingsDialogTest, OkSavesEveryChangeWhicheverSectionShows) {
  TestPage* uploading = UploadingPage();
  config_->SetInt64("upload", "maxParallelTask", 3);
  EXPECT_EQ(Show([](HWND box) {
              UiDriver::Click(box, L"cb_auto_launch");
              UiDriver::Click(box, L"op_exit");
              UiDriver::Click(box, L"op_upload_setting");
              // Item 1 is "2", the value checked in the config and in the notification below.
              ASSERT_TRUE(UiDriver::SelectComboItem(box, L"cb_upload_maxnum", 1));
              // The general section's changes are not on show, and are kept.
              UiDriver::Click(box, L"btn_ok");
            }),
            1);
  EXPECT_TRUE(config_->GetBool("sys", "autoRun", false));
  EXPECT_FALSE(config_->GetBool("sys", "minOnClose", true));
  // Saving autoRun as true writes the autostart entry as well.
  EXPECT_TRUE(fs::exists(entry_));
  EXPECT_EQ(config_->GetInt64("upload", "maxParallelTask", 0), 2);
  ASSERT_FALSE(uploading->notifications.empty());
  EXPECT_EQ(uploading->notifications.back(),
            std::make_pair(std::wstring(L"MaxParallelUpload"), LPARAM{2}));

  // Without a change since the last apply, OK saves nothing.
  config_->SetBool("sys", "minOnClose", true);
  EXPECT_EQ(Show([](HWND box) { UiDriver::Click(box, L"btn_ok"); }), 1);
  EXPECT_TRUE(config_->GetBool("sys", "minOnClose", false));
}

// A profile on a full disk, then on a read-only one: OK tells why the
// settings were not kept and leaves the dialog open with the choices on show;
// the autostart entry and the settings in force stay as the file holds them.
// Once the disk takes writes again, OK keeps everything and closes.
TEST_F(SettingsDialogTest, SettingsThatCannotBeKeptAreToldAndTheDialogStaysToRetry) {
  // One road per way the profile disk refuses writes; told is the message text the dialog must
  // show.
  struct Road {
    const char* name;
    bool full;  // else read-only
    const wchar_t* told;
  };
  for (const Road& road : {Road{"full", true, L"设置未能保存：磁盘空间不足"},
                           Road{"read-only", false, L"设置未能保存：磁盘为只读"}}) {
    SCOPED_TRACE(road.name);
    // A folder of its own per road, so the two roads' files stay apart.
    const fs::path profile = temp_.path() / road.name;
    std::optional<ScopedTmpfs> disk;
    std::optional<ScopedReadOnly> readOnly;
    fs::create_directories(profile);
    if (road.full) {
      // A 256 KiB tmpfs on the profile; if it cannot be mounted, the whole test is skipped.
      disk.emplace(profile, 256 * 1024);
      if (!disk->ok()) GTEST_SKIP() << MountSkipReason();
    }
    // The file a previous run left.
    const fs::path file = profile / "varConfig.json";
    // A second config bound to this profile's file; Save writes it while the disk still takes
    // writes, and kept holds its bytes to prove later that the failed save left them untouched.
    std::unique_ptr<ZLPersistConfig> config(create_persist_config(
        base::UTF8ToWide((env_.home() / "fixed.json").string()), base::UTF8ToWide(file.string())));
    ASSERT_TRUE(config->Save());
    const std::string kept = ReadTextFile(file);
    // The dialog reads and writes the config registered under this name, so this one replaces the
    // fixture's until the end of the road.
    getShareDataManager()->Unregister("ZLPersistConfig");
    getShareDataManager()->Register("ZLPersistConfig", config.get());
    // Puts the disk in trouble: filled when full, else made read-only through the readOnly holder.
    ASSERT_TRUE(TroubleDisk(road.full, disk ? &*disk : nullptr, profile, readOnly))
        << MountSkipReason();

    int boxes = 0;
    std::wstring told;
    // Registered before each click that raises the message box; it counts the boxes, keeps the
    // message and dismisses with "btn2".
    const auto answerBox = [&] {
      UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"wnd_msgbox.xml"); },
                           [&](HWND box) {
                             ++boxes;
                             told = UiDriver::FindControl(box, L"content")->GetText();
                             UiDriver::Click(box, L"btn2");
                           });
    };
    EXPECT_EQ(Show([&](HWND box) {
                UiDriver::Click(box, L"cb_auto_launch");
                UiDriver::Click(box, L"op_exit");
                UiDriver::Click(box, L"op_upload_setting");
                // Item 4 is "5", the limit the reread config must hold at the end.
                ASSERT_TRUE(UiDriver::SelectComboItem(box, L"cb_upload_maxnum", 4));
                answerBox();
                UiDriver::Click(box, L"btn_ok");
                UiDriver::PumpUntilIdle();
                EXPECT_EQ(boxes, 1);
                EXPECT_EQ(told, road.told);
                // A failed save keeps the dialog open so the user can retry.
                ASSERT_EQ(FindSettings(), box) << "open to retry";
                EXPECT_TRUE(Checked(box, L"cb_auto_launch"));
                // Nothing was applied: no entry, the config still holds its defaults, and the
                // file's bytes match the snapshot.
                EXPECT_FALSE(fs::exists(entry_)) << "the entry follows the kept setting";
                EXPECT_FALSE(config->GetBool("sys", "autoRun", true));
                EXPECT_TRUE(config->GetBool("sys", "minOnClose", false));
                EXPECT_EQ(max_parallel_uploads(config.get()), kDefaultParallelUploads);
                EXPECT_EQ(ReadTextFile(file), kept);
                // Apply fails the same way, with one message of its own.
                answerBox();
                UiDriver::Click(box, L"btn_apply");
                UiDriver::PumpUntilIdle();
                EXPECT_EQ(boxes, 2);
                // Apply stays enabled after its failure, so the same changes can be tried again.
                EXPECT_TRUE(UiDriver::FindControl(box, L"btn_apply")->IsEnabled());
                // Room again: OK keeps it all.
                if (disk) disk->Free();
                if (readOnly) readOnly->Release();
                UiDriver::Click(box, L"btn_ok");
              }),
              1);
    EXPECT_EQ(boxes, 2);
    EXPECT_TRUE(fs::exists(entry_));
    // Reading the file anew proves the values reached the disk, not only the config in memory.
    std::unique_ptr<ZLPersistConfig> reread(create_persist_config(
        base::UTF8ToWide((env_.home() / "fixed.json").string()), base::UTF8ToWide(file.string())));
    EXPECT_TRUE(reread->GetBool("sys", "autoRun", false));
    EXPECT_FALSE(reread->GetBool("sys", "minOnClose", true));
    EXPECT_EQ(reread->GetInt64("upload", "maxParallelTask", 0), 5);

    // The fixture's config goes back in place, and the entry is removed so the next road starts
    // without one.
    getShareDataManager()->Unregister("ZLPersistConfig");
    getShareDataManager()->Register("ZLPersistConfig", config_.get());
    ASSERT_EQ(PageSysSetting::set_autorun(false), 0);
  }
}

// Return on a focused control acts once: the focused box is ticked once, not ticked and unticked,
// and Return on the focused OK saves and closes.
TEST_F(SettingsDialogTest, ReturnOnAFocusedButtonActsOnce) {
  config_->SetBool("sys", "autoRun", false);
  EXPECT_EQ(Show([](HWND box) {
              UiDriver::FindControl(box, L"cb_auto_launch")->SetFocus();
              ASSERT_TRUE(UiDriver::PressKey(box, VK_RETURN));
              EXPECT_TRUE(Checked(box, L"cb_auto_launch"));
              UiDriver::FindControl(box, L"btn_ok")->SetFocus();
              ASSERT_TRUE(UiDriver::PressKey(box, VK_RETURN));
            }),
            1);
  EXPECT_TRUE(config_->GetBool("sys", "autoRun", false));
  EXPECT_TRUE(fs::exists(entry_));
}

// The entry written by the dialog must launch the program path with the single argument
// "autostart" when read by GIO's own desktop-entry reader.
TEST_F(SettingsDialogTest, AutostartEntryRunsTheProgramWithAutostart) {
  // Opens the dialog, finds the box ticked or not, flips it and confirms.
  const auto flip_autostart = [this](bool ticked) {
    // The expectation checks the box's state on opening before the click flips it.
    return Show([ticked](HWND box) {
      EXPECT_EQ(Checked(box, L"cb_auto_launch"), ticked);
      UiDriver::Click(box, L"cb_auto_launch");
      UiDriver::Click(box, L"btn_ok");
    });
  };
  EXPECT_EQ(flip_autostart(false), 1);
  ASSERT_TRUE(fs::exists(entry_));
  EXPECT_TRUE(config_->GetBool("sys", "autoRun", false));
  // The desktop's own reader launches what the entry names.
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry_.c_str());
  ASSERT_NE(info, nullptr);
  GError* error = nullptr;
  // No launch context and no file arguments are passed, so only the Exec line's own arguments
  // reach the script.
  EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error));
  if (error) g_error_free(error);
  g_object_unref(info);
  // The shell creates the record file before printf writes to it, so the short pump after this
  // lets the content land.
  ASSERT_TRUE(UiDriver::PumpUntil([this] { return fs::exists(host_record()); }));
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(100));
  EXPECT_EQ(ReadTextFile(host_record()), "1\nautostart\n");

  // Ticked at the next opening; off removes the entry.
  EXPECT_EQ(flip_autostart(true), 1);
  EXPECT_FALSE(fs::exists(entry_));
  EXPECT_FALSE(config_->GetBool("sys", "autoRun", true));

  // Deleted outside the client, or hidden: unticked, and the setting follows.
  for (const char* outside : {"delete", "Hidden=true", "no Exec"}) {
    SCOPED_TRACE(outside);
    // Writes a fresh entry through the dialog's own code, whose text the Hidden case extends.
    ASSERT_EQ(PageSysSetting::set_autorun(true), 0);
    const std::string text = ReadTextFile(entry_);
    if (std::string(outside) == "delete") {
      fs::remove(entry_);
    } else if (std::string(outside) == "Hidden=true") {
      WriteTextFile(entry_, text + "Hidden=true\n");
    } else {
      WriteTextFile(entry_, "[Desktop Entry]\nType=Application\nName=x\n");
    }
    // The config claims autostart is on; the dialog must judge by the entry and bring the setting
    // in line, even when closed by cancel.
    config_->SetBool("sys", "autoRun", true);
    EXPECT_EQ(Show([](HWND box) {
                EXPECT_FALSE(Checked(box, L"cb_auto_launch"));
                UiDriver::Click(box, L"btn_cancel");
              }),
              2);
    EXPECT_FALSE(config_->GetBool("sys", "autoRun", true));
  }
}

// Takes the file-permission overrides out of this thread's effective
// capabilities, so that a folder of another user refuses root as it refuses
// anyone else; they come back when it goes.
class ScopedNoFileOverride {
 public:
  // Reads the thread's capabilities into saved_, clears three bits in the effective set only, and
  // sets the result; cap / 32 picks the data word and cap % 32 the bit.
  ScopedNoFileOverride() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
      reduced[cap / 32].effective &= ~(1u << (cap % 32));
    // ok_ stays false when capget or capset fails, and then the destructor has nothing to restore.
    ok_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~ScopedNoFileOverride() {
    // The permitted set was left whole, so the saved effective set can be raised again here.
    if (ok_) ::syscall(SYS_capset, &header_, saved_);
  }
  // Copying is deleted so one saved state is restored only once.
  ScopedNoFileOverride(const ScopedNoFileOverride&) = delete;
  ScopedNoFileOverride& operator=(const ScopedNoFileOverride&) = delete;

  bool ok() const { return ok_; }

 private:
  // Version 3 of the interface uses two 32-bit data words; pid 0 means the calling thread.
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool ok_ = false;
};

// An autostart folder on a full disk, read-only, owned by another user, or a
// file in its place: the choice that cannot be made is told once, naming the
// cause; the dialog stays open with the box showing the entry as it stands,
// the other choices kept, and opens again the same way.
TEST_F(SettingsDialogTest, AutostartEntryThatCannotFollowIsToldAndShownAsItStands) {
  // Four ways the autostart folder can refuse the change the user asks for.
  enum class Trouble { kFull, kReadOnly, kForeign, kNotAFolder };
  struct Road {
    const char* name;
    Trouble trouble;
    // entry says whether the entry exists before the dialog opens; the click asks for the
    // opposite.
    bool entry;  // the entry stands before; the user flips it
    const wchar_t* told;
  };
  // The message differs only by cause; a folder replaced by a file is told as a file that cannot
  // be written.
  const Road roads[] = {
      {"full, ticked", Trouble::kFull, false, L"开机自动启动设置未能保存：磁盘空间不足"},
      {"read-only, ticked", Trouble::kReadOnly, false, L"开机自动启动设置未能保存：磁盘为只读"},
      {"read-only, unticked", Trouble::kReadOnly, true, L"开机自动启动设置未能保存：磁盘为只读"},
      {"foreign, ticked", Trouble::kForeign, false, L"开机自动启动设置未能保存：没有写入权限"},
      {"foreign, unticked", Trouble::kForeign, true, L"开机自动启动设置未能保存：没有写入权限"},
      {"not a folder, ticked", Trouble::kNotAFolder, false,
       L"开机自动启动设置未能保存：无法写入文件"},
  };
  const fs::path folder = entry_.parent_path();
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    // Each road starts from a fresh folder and sets the entry to its starting state before the
    // trouble is made.
    fs::remove_all(folder);
    fs::create_directories(folder);
    ASSERT_EQ(PageSysSetting::set_autorun(road.entry), 0);
    // minOnClose starts true, so the op_exit click is a change that must be kept despite the entry
    // failing.
    config_->SetBool("sys", "minOnClose", true);
    std::optional<ScopedTmpfs> disk;
    std::optional<ScopedReadOnly> readOnly;
    std::optional<ScopedNoFileOverride> noOverride;
    switch (road.trouble) {
      case Trouble::kFull:
        disk.emplace(folder, 64 * 1024, true);
        if (!disk->ok()) GTEST_SKIP() << MountSkipReason();
        // Filling the small tmpfs leaves no room for a new entry.
        ASSERT_TRUE(disk->Fill());
        break;
      case Trouble::kReadOnly:
        readOnly.emplace(folder);
        if (!readOnly->ok()) GTEST_SKIP() << MountSkipReason();
        break;
      case Trouble::kForeign:
        // Making a folder owned by another user needs root; other runs skip this case.
        if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        // 0755 leaves write access to the owner only; the capabilities dropped next stop root from
        // ignoring that.
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        noOverride.emplace();
        if (!noOverride->ok()) GTEST_SKIP() << "capabilities cannot be dropped here";
        break;
      case Trouble::kNotAFolder:
        fs::remove_all(folder);
        // A regular file stands where the autostart folder should be.
        WriteTextFile(folder, "not a folder");
        break;
    }

    int boxes = 0;
    std::wstring told;
    EXPECT_EQ(Show([&](HWND box) {
                EXPECT_EQ(Checked(box, L"cb_auto_launch"), road.entry);
                UiDriver::Click(box, L"cb_auto_launch");
                UiDriver::Click(box, L"op_exit");
                UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"wnd_msgbox.xml"); },
                                     [&](HWND msg) {
                                       ++boxes;
                                       told = UiDriver::FindControl(msg, L"content")->GetText();
                                       UiDriver::Click(msg, L"btn2");
                                     });
                UiDriver::Click(box, L"btn_ok");
                UiDriver::PumpUntilIdle();
                EXPECT_EQ(boxes, 1);
                EXPECT_EQ(told, road.told);
                // The dialog stays open after the failure, its box showing the entry as it really
                // is.
                ASSERT_EQ(FindSettings(), box) << "open, showing what is kept";
                EXPECT_EQ(Checked(box, L"cb_auto_launch"), road.entry);
                EXPECT_TRUE(Checked(box, L"op_exit"));
                // The other choices were kept by the same OK, so nothing is left for apply.
                EXPECT_FALSE(UiDriver::FindControl(box, L"btn_apply")->IsEnabled());
                // Nothing is left to keep: OK closes without a second word.
                UiDriver::Click(box, L"btn_ok");
              }),
              1);
    EXPECT_EQ(boxes, 1);
    // The entry stands exactly as before the dialog.
    EXPECT_EQ(fs::is_regular_file(entry_), road.entry);
    // The default is the opposite of the expected value, so a missing key cannot pass.
    EXPECT_EQ(config_->GetBool("sys", "autoRun", !road.entry), road.entry);
    EXPECT_FALSE(config_->GetBool("sys", "minOnClose", true)) << "the other choices are kept";
    // A second opening shows the box the same way, as read from the entry.
    EXPECT_EQ(Show([&](HWND box) {
                EXPECT_EQ(Checked(box, L"cb_auto_launch"), road.entry);
                UiDriver::Click(box, L"btn_cancel");
              }),
              2);

    // Rights return first, then the read-only and tmpfs holders go, so the folder can be removed.
    noOverride.reset();
    readOnly.reset();
    disk.reset();
    fs::remove_all(folder);
  }
}

// The whole path is double-quoted, "$", backquote, double quote and backslash each get a backslash
// before them, "%" is doubled, and " autostart" follows.
TEST(AutostartExec, QuotedAndEscapedByTheDesktopEntryRules) {
  EXPECT_EQ(autostart::ExecLine(L"/opt/z/KVUploader"), "\"/opt/z/KVUploader\" autostart");
  EXPECT_EQ(autostart::ExecLine(L"/a b/$x `y` \"q\" \\z 100%/p"),
            "\"/a b/\\$x \\`y\\` \\\"q\\\" \\\\z 100%%/p\" autostart");
}

// The licence URL is a file URL to the shipped page beside the program folder, percent-encoded,
// and links on the page open outside the dialog.
TEST_F(SettingsDialogTest, LicencePageIsTheShippedFileAndLinksOpenOutside) {
  EXPECT_EQ(
      Show([this](HWND box) {
        auto* browser = Find<BrowserControlUI>(box, L"browser");
        ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 1));
        const std::string licence = PageSysSetting::LicenseUrl();
        // rfind from position 0 checks the prefix only.
        EXPECT_EQ(licence.rfind("file:///", 0), 0u);
        // Space, quote, backquote and backslash are percent-encoded while "$" stays as it is; the
        // page sits at "../data/license/license.html" from bin.
        EXPECT_NE(
            licence.find(
                "my%20%22prog%22%20$HOME%20%60id%60%20a%5Cb/bin/../data/license/license.html"),
            std::string::npos)
            << licence;
        EXPECT_EQ(BrowserDriver::Url(browser), licence);
        EXPECT_NE(BrowserDriver::BodyText(browser).find("用户许可协议"), std::string::npos);
        // Bringing the licence section up lays the browser over the tab.
        UiDriver::Click(box, L"op_license");
        // The browser lies over the tab, 2 pixels inside it.
        const RECT tab = UiDriver::FindControl(box, L"tab_setting")->GetPos();
        const RECT at = browser->GetPos();
        EXPECT_EQ(at.left, tab.left + 2);
        EXPECT_EQ(at.top, tab.top + 2);
        EXPECT_EQ(at.right, tab.right - 2);
        EXPECT_EQ(at.bottom, tab.bottom - 2);
        const std::string link = "http://www.zelvio.example/license.html";
        BrowserDriver::FollowLink(browser, link);
        // opened() is the fixture's record of what was opened outside; the short pump after the
        // wait lets its content land.
        ASSERT_TRUE(UiDriver::PumpUntil([this] { return fs::exists(opened()); }));
        UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(50));
        EXPECT_EQ(ReadTextFile(opened()), link);
        // Following the link does not move the browser off the licence page.
        EXPECT_EQ(BrowserDriver::Url(browser), licence);  // the page stays
        UiDriver::Click(box, L"closebtn");
      }),
      2);
}

// The version line joins the window name and version; the user id button is disabled without a
// login and copies the id once one is set.
TEST_F(SettingsDialogTest, AboutShowsVersionAndUserIdThatCopies) {
  EXPECT_EQ(Show([](HWND box) {
              UiDriver::Click(box, L"op_about");
              EXPECT_EQ(UiDriver::FindControl(box, L"lb_version")->GetText(), L"Zelvio v7.5.0.6");
              DuiLib::CControlUI* uid = UiDriver::FindControl(box, L"btn_uid");
              EXPECT_EQ(uid->GetText(), L"尚未登录");
              EXPECT_FALSE(uid->IsEnabled());
              UiDriver::Click(box, L"closebtn");
            }),
            2);
  passport_info_record().userId = "10086001";
  // The clipboard is emptied first, so the later check shows the click did the copying.
  DuiLib::SetClipboardText(L"");
  EXPECT_EQ(Show([](HWND box) {
              UiDriver::Click(box, L"op_about");
              DuiLib::CControlUI* uid = UiDriver::FindControl(box, L"btn_uid");
              EXPECT_EQ(uid->GetText(), L"10086001");
              EXPECT_EQ(uid->GetToolTip(), L"点击复制UID到剪贴板");
              ASSERT_TRUE(UiDriver::Click(box, L"btn_uid"));
              EXPECT_EQ(DuiLib::GetClipboardText(), L"10086001");
              UiDriver::Click(box, L"closebtn");
            }),
            2);
}

// Settings from the main page's button hand the update check to a single update dialog, which a
// second check brings back instead of duplicating.
TEST_F(SettingsDialogTest, MainPageOpensSettingsAndOneUpdateDialog) {
  auto* main = new PageHostWnd(L"");
  ASSERT_TRUE(op_->CreateMainWindow(L"ZLMain", L"main.xml", main));
  // The main window's handle is shared under "MainWnd" and unregistered at the end.
  const auto mainWnd = static_cast<HWND>(getShareDataManager()->Get("MainWnd"));
  ASSERT_NE(mainWnd, nullptr);
  const auto findUpdate = [] { return UiDriver::FindWindowByTitle(L"wnd_main_check_update.xml"); };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    UiDriver::WhenWindow(FindSettings, [](HWND box) {
      UiDriver::Click(box, L"op_about");
      UiDriver::Click(box, L"btn_check_update");
    });
    ASSERT_TRUE(UiDriver::Click(mainWnd, L"btn_setting"));
    // The settings dialog has closed and the update dialog is up.
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return findUpdate() != nullptr && !FindSettings(); }));
    // Only one update dialog exists, in both rounds.
    EXPECT_EQ(CountWindows(L"wnd_main_check_update.xml"), 1);
    if (round == 0)
      ::ShowWindow(findUpdate(), SW_HIDE);  // minimised during a download
    else
      EXPECT_TRUE(::IsWindowVisible(findUpdate()));  // brought back
  }
  // Cancelled settings open nothing more.
  UiDriver::WhenWindow(FindSettings, [](HWND box) { UiDriver::Click(box, L"btn_cancel"); });
  // Cancel on settings must not open the update dialog or add another.
  ASSERT_TRUE(UiDriver::Click(mainWnd, L"btn_setting"));
  UiDriver::PumpUntil([] { return !FindSettings(); });
  EXPECT_EQ(CountWindows(L"wnd_main_check_update.xml"), 1);
  // The update dialog is closed and waited for, so it does not outlive the test.
  UiDriver::Close(findUpdate(), IDCANCEL);
  UiDriver::PumpUntil([&] { return !findUpdate(); });
  getShareDataManager()->Unregister("MainWnd");
}

}  // namespace
}  // namespace zl::test
