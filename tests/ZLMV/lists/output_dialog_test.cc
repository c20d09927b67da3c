// The output dialog: the output name rules, and the dialog through the UI
// driver with its refusals, folder creation, drops and remembered settings.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <functional>

#include "ZLMV/PageSelectOutput.h"
#include "ZLMain/IMainOperation.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/check_box.h"
#include "tests/ZLMV/lists/lists_fixture.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

// Window title the UI driver searches for to find the output dialog; the same name is handed to
// ShowModal as the skin file, so both refer to one dialog.
constexpr wchar_t kDialog[] = L"wnd_mv_output_select.xml";

// Each row pairs a typed name with the name CleanName must return: each forbidden character
// becomes one "-", so the seven characters of "?|<>/\\\"" give seven dashes, while spaces and
// Chinese characters pass through unchanged.
TEST(OutputNameTest, CleanNameReplacesEveryForbiddenCharacter) {
  const struct {
    const wchar_t* typed;
    const wchar_t* saved;
  } cases[] = {
      {L"a:b*c", L"a-b-c"},
      {L"视频:第1集", L"视频-第1集"},
      {L"?|<>/\\\"", L"-------"},
      {L"plain name", L"plain name"},
  };
  // The typed name streamed after the check labels a failing row in the gtest output.
  for (const auto& c : cases) EXPECT_EQ(PageSelectOutput::CleanName(c.typed), c.saved) << c.typed;
}

// FolderOfDropped must give the parent folder for a file and for a folder alike, ignore trailing
// and doubled separators (".../MV//" gives ".../Videos"), keep "/" for a file at the root, and
// accept backslash paths.
TEST(OutputNameTest, DroppedItemGivesItsFolder) {
  const struct {
    const wchar_t* dropped;
    const wchar_t* folder;
  } cases[] = {
      {L"/home/u/Videos/a.mp4", L"/home/u/Videos"},
      {L"/home/u/Videos/MV", L"/home/u/Videos"},
      {L"/home/u/Videos/MV//", L"/home/u/Videos"},
      {L"/home/u//Videos", L"/home/u"},
      {L"/a.mp4", L"/"},
      {L"C:\\Videos\\a.mp4", L"C:\\Videos"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PageSelectOutput::FolderOfDropped(c.dropped), c.folder) << c.dropped;
}

// OutputPath at a fixed clock: the plain name first, then the name with a "_YYYYmmddHHMMSS" stamp,
// then the stamp with "_2", "_3" and so on.
TEST(OutputNameTest, AnExistingNameNeverGetsOverwritten) {
  TempDir dir;
  // The folder is passed with a trailing "/" and each expected path joins folder and name by
  // exactly one "/", so the answer is folder plus file name.
  const std::wstring folder = Wide(dir.path()) + L"/";
  // A fixed instant makes the stamp reproducible; the test builds it with the same format and the
  // same instant OutputPath receives.
  const int64_t now = 1700000000;
  const std::wstring stamp = get_date_time_str(L"_%Y%m%d%H%M%S", 64, &now);
  // Each row: the file made before asking, then the answer.
  const struct {
    std::wstring existing;
    std::wstring expected;
  } steps[] = {
      {L"", L"clip.mp4"},
      {L"clip.mp4", L"clip" + stamp + L".mp4"},
      {L"clip" + stamp + L".mp4", L"clip" + stamp + L"_2.mp4"},
      {L"clip" + stamp + L"_2.mp4", L"clip" + stamp + L"_3.mp4"},
  };
  // Rows run in order and files pile up, so each step sees every file made before it: at the third
  // step both "clip.mp4" and the stamped name exist, which gives "_2".
  for (const auto& step : steps) {
    if (!step.existing.empty())
      std::ofstream(dir.path() / base::WideToUTF8(step.existing)) << "video";
    const std::wstring path = PageSelectOutput::OutputPath(folder, L"clip", now);
    EXPECT_EQ(path, Wide(dir.path()) + L"/" + step.expected) << step.existing;
    // The answer must be a free path, never one of the files already made.
    EXPECT_FALSE(fs::exists(base::WideToUTF8(path)));
  }
  // A dangling link counts as taken too.
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "link.mp4");
  EXPECT_EQ(PageSelectOutput::OutputPath(folder, L"link", now),
            Wide(dir.path()) + L"/link" + get_date_time_str(L"_%Y%m%d%H%M%S", 64, &now) + L".mp4");
}

// Fixture for the dialog tests: builds on MakerListsTest and loads the client before any dialog is
// shown.
class OutputDialogTest : public MakerListsTest {
 protected:
  void SetUp() override {
    MakerListsTest::SetUp();
    // Stops when the base setup already failed fatally, so LoadClient never runs on a half-built
    // fixture.
    if (HasFatalFailure()) return;
    LoadClient(false);
  }

  // The shared persistent config, looked up by name on each call; the dialog's remembered folder
  // and checkbox are read back from it.
  static ZLPersistConfig* Config() { return GetSharedObject<ZLPersistConfig>("ZLPersistConfig"); }

  // Runs the dialog; `act` gets its window. The close value and the path.
  std::pair<int, std::wstring> Run(const std::wstring& initialFolder,
                                   const std::function<void(HWND)>& act) {
    // PageSelectOutput gets this string and writes the chosen path into it; in every cancelled
    // case below it comes back empty.
    std::wstring result;
    // The callback must be registered before ShowModal, which blocks until the dialog closes;
    // `act` runs once a window with kDialog's title appears and pending messages have been pumped.
    UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(kDialog); },
                         [&](HWND dialog) {
                           UiDriver::PumpUntilIdle();
                           act(dialog);
                         });
    // The close value is 1 after a save and 2 after cancel or the close button in these tests; the
    // page object is created with new and handed to ShowModal, and the test never deletes it.
    const int closed =
        Operation()->ShowModal(L"ZLMV", kDialog, new PageSelectOutput(initialFolder, result));
    return {closed, result};
  }

  // Clicks the field to focus it, clears it, then types, so the text arrives as key input the way
  // a user's would; the ASSERT only ends this helper, not the calling test.
  static void SetText(HWND dialog, const wchar_t* name, const std::wstring& text) {
    ASSERT_TRUE(UiDriver::Click(dialog, name)) << name;
    UiDriver::FindControl(dialog, name)->SetText(L"");
    UiDriver::TypeText(dialog, text);
  }
  // Reads the control's current text directly, whatever was typed into it.
  static std::wstring Text(HWND dialog, const wchar_t* name) {
    return UiDriver::FindControl(dialog, name)->GetText();
  }
};

// Each bad input must show exactly one message box and leave the dialog open; the test then
// cancels, so the close value is 2, no path comes back and the folder stays empty.
TEST_F(OutputDialogTest, RefusesBadInputAndKeepsTheDialogOpen) {
  const fs::path folder = work() / "out";
  fs::create_directories(folder);
  // An empty name gets the name message; an empty folder and the relative folders "out" and
  // "./out" all get the folder message even with a valid name.
  const struct {
    const wchar_t* name;
    std::wstring folder;
    const wchar_t* message;
  } cases[] = {
      {L"", Wide(folder), L"请输入视频名称"},
      {L"好:名字", L"", L"请指定保存路径"},
      {L"好", L"out", L"请指定保存路径"},
      {L"好", L"./out", L"请指定保存路径"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::wstring shown;
    int boxes = 0;
    bool stayedOpen = false;
    const auto [closed, path] = Run(Wide(folder), [&](HWND dialog) {
      SetText(dialog, L"output_name", c.name);
      SetText(dialog, L"output_path", c.folder);
      // Armed before the click so the box is answered as soon as it opens; its text lands in
      // `shown` and `boxes` counts the boxes seen.
      AnswerBox(&shown, true, &boxes);
      UiDriver::Click(dialog, L"btn_save");
      // Waits for the box, then pumps until idle so a close the save might cause would already
      // have happened before the window is checked.
      UiDriver::PumpUntil([&] { return boxes == 1; });
      UiDriver::PumpUntilIdle();
      // The window must still exist and still be the one the driver finds by the dialog's title.
      stayedOpen = ::IsWindow(dialog) && UiDriver::FindWindowByTitle(kDialog) == dialog;
      UiDriver::Click(dialog, L"btn_cancel");
    });
    EXPECT_EQ(shown, c.message);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(closed, 2);
    EXPECT_TRUE(path.empty());
  }
  EXPECT_TRUE(fs::is_empty(folder));
}

// The folder name is Chinese and the typed name has a colon, which must be saved as "-" with
// ".mp4" added.
TEST_F(OutputDialogTest, SavesAChineseNameWithAColonAndRemembersTheFolder) {
  const fs::path folder = work() / "成品";
  fs::create_directories(folder);
  const auto [closed, path] = Run(L"", [&](HWND dialog) {
    // The default name is a dated "图片MV-" one.
    EXPECT_EQ(Text(dialog, L"output_name").rfind(L"图片MV-", 0), 0u);
    SetText(dialog, L"output_name", L"我的相册:第1集");
    // The folder is typed with a trailing "/", and the config must keep it in that form.
    SetText(dialog, L"output_path", Wide(folder) + L"/");
    // One click ticks the box, which the config must then report as true.
    UiDriver::Click(dialog, L"cb_open_dst_folder");
    UiDriver::Click(dialog, L"btn_save");
  });
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(path, Wide(folder) + L"/我的相册-第1集.mp4");
  EXPECT_EQ(Config()->GetString("mv", "outputPath", ""), (folder.string() + "/"));
  EXPECT_TRUE(Config()->GetBool("mv", "openOutputFolder", false));
  // Saved to the user's settings file.
  const std::string saved = ReadTextFile(AppData() / "varConfig.json");
  // Only the key's presence in the file is checked, which shows the setting reached the settings
  // file on disk.
  EXPECT_NE(saved.find("openOutputFolder"), std::string::npos);

  // The next dialog starts in the remembered folder with the box ticked,
  // whatever folder the editor offers.
  Run(L"/tmp", [&](HWND dialog) {
    EXPECT_EQ(Text(dialog, L"output_path"), Wide(folder) + L"/");
    auto* box =
        dynamic_cast<DuiLib::CCheckBoxUI*>(UiDriver::FindControl(dialog, L"cb_open_dst_folder"));
    EXPECT_TRUE(box && box->GetCheck());
    UiDriver::Click(dialog, L"btn_cancel");
  });
}

// "clip.mp4" exists beforehand, so the save must take the stamped name; the real clock is used
// here, so only the length of the "clip_YYYYmmddHHMMSS.mp4" form and the "clip_20" prefix are
// checked, and the first file must keep its text.
TEST_F(OutputDialogTest, SecondSaveOfTheSameNameGetsTheDateSuffix) {
  const fs::path folder = work() / "twice";
  fs::create_directories(folder);
  std::ofstream(folder / "clip.mp4") << "first output";
  const auto [closed, path] = Run(Wide(folder), [&](HWND dialog) {
    SetText(dialog, L"output_name", L"clip");
    UiDriver::Click(dialog, L"btn_save");
  });
  EXPECT_EQ(closed, 1);
  const std::string name = fs::path(base::WideToUTF8(path)).filename().string();
  EXPECT_EQ(name.size(), std::string("clip_YYYYmmddHHMMSS.mp4").size()) << name;
  EXPECT_EQ(name.rfind("clip_20", 0), 0u) << name;
  EXPECT_EQ(ReadTextFile(folder / "clip.mp4"), "first output");
}

// Runs twice against a folder three levels deep that does not exist: the "no" round runs first, so
// the folder is still missing when the "yes" round asks; refusing makes nothing and cancels (2),
// accepting makes every level and saves (1).
TEST_F(OutputDialogTest, MissingFolderIsOfferedForCreation) {
  const fs::path folder = work() / "new" / "deeper" / "视频";
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    std::wstring shown;
    int boxes = 0;
    const auto [closed, path] = Run(Wide(folder), [&](HWND dialog) {
      SetText(dialog, L"output_name", L"clip");
      AnswerBox(&shown, yes, &boxes);
      UiDriver::Click(dialog, L"btn_save");
      UiDriver::PumpUntil([&] { return boxes == 1; });
      UiDriver::PumpUntilIdle();
      // After a "yes" the dialog has already closed, so cancel only when it is still open.
      if (::IsWindow(dialog)) UiDriver::Click(dialog, L"btn_cancel");
    });
    EXPECT_EQ(shown, L"路径不存在，是否自动创建？");
    EXPECT_EQ(closed, yes ? 1 : 2);
    EXPECT_EQ(fs::is_directory(folder), yes);
    EXPECT_EQ(path, yes ? Wide(folder) + L"/clip.mp4" : L"");
  }
  // Nothing remembered by the refused save... and the folder by the good one.
  EXPECT_EQ(Config()->GetString("mv", "outputPath", ""), folder.string());
}

// A plain file in the path makes folder creation fail: the user accepts creation, gets a second
// box reporting the failure, and the dialog stays open until cancelled.
TEST_F(OutputDialogTest, FolderThatCannotBeMadeIsReported) {
  std::ofstream(work() / "plainfile") << "x";
  std::vector<std::wstring> shown;
  const auto [closed, path] = Run(Wide(work() / "plainfile" / "sub"), [&](HWND dialog) {
    SetText(dialog, L"output_name", L"clip");
    // Two answers queued, one for each box in the order they open.
    AnswerBoxes({true, true}, &shown);
    UiDriver::Click(dialog, L"btn_save");
    UiDriver::PumpUntil([&] { return shown.size() == 2; });
    UiDriver::PumpUntilIdle();
    UiDriver::Click(dialog, L"btn_cancel");
  });
  EXPECT_EQ(shown,
            (std::vector<std::wstring>{L"路径不存在，是否自动创建？", L"创建路径失败，请重试"}));
  EXPECT_EQ(closed, 2);
  EXPECT_TRUE(path.empty());
}

// The limit is on the UTF-8 byte length of the whole path: 259 bytes saves, 260 shows a tip inside
// the dialog and keeps it open; `fixed` counts the folder, "/" and ".mp4".
TEST_F(OutputDialogTest, PathOf260Utf8BytesShowsTheTooLongTip) {
  const fs::path folder = work() / "long";
  fs::create_directories(folder);
  const size_t fixed = folder.string().size() + 1 + 4;  // "/" and ".mp4"
  // Ensures the folder is short enough that the name still has room for its nine bytes of Chinese
  // at both totals.
  ASSERT_LT(fixed + 9, 259u);
  for (const size_t total : {size_t{259}, size_t{260}}) {
    SCOPED_TRACE(total);
    // Three Chinese characters (three bytes each), the rest ASCII.
    const std::wstring name = L"视频名" + std::wstring(total - fixed - 9, L'x');
    std::wstring tip;
    const auto [closed, path] = Run(Wide(folder), [&](HWND dialog) {
      SetText(dialog, L"output_name", name);
      UiDriver::Click(dialog, L"btn_save");
      UiDriver::PumpUntilIdle();
      // A successful save has already closed the dialog, leaving no tip to read and no button to
      // press.
      if (!::IsWindow(dialog)) return;
      DuiLib::CControlUI* tipControl = UiDriver::FindControl(dialog, L"tip_float");
      if (tipControl && tipControl->IsVisible()) tip = tipControl->GetText();
      UiDriver::Click(dialog, L"btn_cancel");
    });
    if (total == 259) {
      EXPECT_EQ(closed, 1);
      EXPECT_EQ(base::WideToUTF8(path).size(), 259u);
      EXPECT_TRUE(tip.empty());
    } else {
      EXPECT_EQ(closed, 2);
      EXPECT_EQ(tip, L"文件名过长，请修改保存路径或视频名称!");
    }
  }
}

// A dropped file and a dropped folder both set the folder to their parent, here "Videos"; the
// folder button takes the picked folder as it is; the close button gives the same 2 as cancel.
TEST_F(OutputDialogTest, DropsAndTheFolderDialogSetTheFolder) {
  const fs::path videos = work() / "Videos";
  fs::create_directories(videos / "MV");
  std::ofstream(videos / "a.mp4") << "x";
  const auto [closed, path] = Run(L"/tmp", [&](HWND dialog) {
    // Both drops land on the name field, yet the path field is the one that must change.
    const auto centre = UiDriver::CenterOf(dialog, L"output_name");
    ASSERT_TRUE(centre);
    UiDriver::DropFiles(dialog, *centre, {Wide(videos / "a.mp4")});
    UiDriver::PumpUntilIdle();
    EXPECT_EQ(Text(dialog, L"output_path"), Wide(videos));
    UiDriver::DropFiles(dialog, *centre, {Wide(videos / "MV")});
    UiDriver::PumpUntilIdle();
    EXPECT_EQ(Text(dialog, L"output_path"), Wide(videos));
    // The answer is queued before the click that opens the folder dialog.
    UiDriver::AnswerNextFileDialog({Wide(videos / "MV")});
    UiDriver::Click(dialog, L"btn_dst_path");
    UiDriver::PumpUntilIdle();
    EXPECT_EQ(Text(dialog, L"output_path"), Wide(videos / "MV"));
    // Cancelling the folder dialog changes nothing.
    UiDriver::CancelNextFileDialog();
    UiDriver::Click(dialog, L"btn_dst_path");
    UiDriver::PumpUntilIdle();
    EXPECT_EQ(Text(dialog, L"output_path"), Wide(videos / "MV"));
    UiDriver::Click(dialog, L"closebtn");
  });
  EXPECT_EQ(closed, 2);
  EXPECT_TRUE(path.empty());
}

// With no folder offered, the dialog creates a default folder and shows it; only the 12-character
// tail of its path and that it exists as a folder are checked.
TEST_F(OutputDialogTest, WithoutAnyFolderTheDefaultIsMadeAndShown) {
  Run(L"", [&](HWND dialog) {
    const std::wstring shown = Text(dialog, L"output_path");
    // The size test keeps substr from throwing on a short text.
    EXPECT_TRUE(shown.size() > 12 && shown.substr(shown.size() - 12) == L"/IKAVO Video") << shown;
    EXPECT_TRUE(fs::is_directory(base::WideToUTF8(shown))) << shown;
    UiDriver::SaveScreenshot(dialog, (work() / "output_dialog.png").string());
    UiDriver::Click(dialog, L"btn_cancel");
  });
}

}  // namespace
}  // namespace zl::test
