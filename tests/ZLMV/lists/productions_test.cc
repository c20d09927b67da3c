// The productions list under the my-videos tab: loading "mv_output.json"
// (duplicates, wrong types, a damaged file), rows with name, duration, maker
// and cover, adding through "MakerProductions", the deletes with the
// remember settings, a deletion that fails, play, and upload.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>

#include "ZLMV/IListItemMakerProduction.h"
#include "ZLMV/PageMakerProduction.h"
#include "ZLMain/IPanels.h"
#include "ZLUtils/CommonUI/ImageControlUI.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/strings.h"
#include "platform/orvo/image.h"
#include "platform/os/json_util.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/layouts/tab_layout.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLMV/lists/lists_fixture.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

// Fixture for the productions list: loads the client, then reads back rows, the list file and page
// controls.
class ProductionsTest : public MakerListsTest {
 protected:
  void SetUp() override {
    MakerListsTest::SetUp();
    if (HasFatalFailure()) return;
    LoadClient(false);
  }

  // The list file lives in the app data folder; WriteList replaces it with raw text, which may be
  // broken JSON on purpose.
  fs::path ListFile() const { return AppData() / "mv_output.json"; }
  void WriteList(const std::string& text) const { std::ofstream(ListFile()) << text; }
  // The parse result is ignored, so a missing or broken file reads back as an empty value.
  Json::Value SavedList() const {
    Json::Value list;
    os::ParseJson(ReadTextFile(ListFile()), &list);
    return list;
  }
  // The list's shared service, found by name; tests add videos through it instead of through the
  // UI.
  static IMakerProductions* Productions() {
    return GetSharedObject<IMakerProductions>("MakerProductions");
  }
  // Window hosting the list, used for clicks and renders.
  HWND Window() const { return UiDriver::WindowOf(MainWindow(), L"list_maker_production"); }

  std::vector<std::wstring> RowPaths() const {
    std::vector<std::wstring> paths;
    for (IListItemMakerProduction* row : ProductionRows())
      paths.push_back(row->GetRecord()->fullPath);
    return paths;
  }
  std::vector<std::string> SavedPaths() const {
    std::vector<std::string> paths;
    for (const Json::Value& item : SavedList()) paths.push_back(item["fullPath"].asString());
    return paths;
  }
  // -1 when the tab layout is missing; in these tests 0 is the list page and 1 the empty page.
  int TabShown() const {
    auto* tab = dynamic_cast<DuiLib::CTabLayoutUI*>(UiDriver::FindControl(MainWindow(), L"tab_mv"));
    return tab ? tab->GetCurSel() : -1;
  }
  // Clicks a control of the row that lists `path`, scrolled into view.
  bool ClickRow(const fs::path& path, const wchar_t* name) {
    // Finds the row by its record's full path, scrolls its list item into view by matching each
    // item's tag to the row, pumps so the new position takes effect, then clicks the control;
    // false when no row lists the path or the control is missing.
    auto* list = dynamic_cast<DuiLib::CContainerUI*>(
        UiDriver::FindControl(MainWindow(), L"list_maker_production"));
    for (IListItemMakerProduction* row : ProductionRows()) {
      if (row->GetRecord()->fullPath != Wide(path)) continue;
      DuiLib::CControlUI* control = row->FindControl(name);
      if (!control || !list) return false;
      for (int i = 0; i < list->GetCount(); ++i)
        if (reinterpret_cast<IPageLogic*>(list->GetItemAt(i)->GetTag()) == row)
          list->EnsureVisible(list->GetItemAt(i));
      UiDriver::PumpUntilIdle();
      return ClickControl(control);
    }
    return false;
  }
  // A control of the productions page (the uploaded page has the same names).
  DuiLib::CControlUI* PageControl(const wchar_t* name) const {
    // Looks only inside the tab layout, so a same-named control of the uploaded page is never
    // returned.
    DuiLib::CControlUI* tab = UiDriver::FindControl(MainWindow(), L"tab_mv");
    return tab ? tab->GetManager()->FindSubControlByName(tab, name) : nullptr;
  }
  // A hidden or missing control counts as not clickable; visible ones are clicked at the centre of
  // their GetPos rectangle in the list window.
  bool ClickControl(DuiLib::CControlUI* control) {
    if (!control || !control->IsVisible()) return false;
    const RECT r = control->GetPos();
    return UiDriver::ClickAt(Window(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
  bool ClickPage(const wchar_t* name) { return ClickControl(PageControl(name)); }
  // The file has a text body, not real video data; enough for rows that need only a path on disk.
  fs::path Video(const std::string& name) {
    const fs::path path = work() / name;
    std::ofstream(path) << "not really a video: " << name;
    return path;
  }
};

// Only two entries load: the repeated path keeps its first entry, and an entry lacking a source
// still shows the default maker; entries with a wrong type or range (string duration, negative
// size, width 1e12, fractional timestamp, numeric source, numeric or empty path) and the
// non-object items are skipped.
TEST_F(ProductionsTest, LoadsTheListSkippingDuplicatesAndWrongTypes) {
  WriteList(R"([
    {"fullPath": "/v/a.mp4", "fileSize": 10, "duration": 61000, "timestamp": 1700000000,
     "width": 640, "height": 360, "source": "电子相册"},
    {"fullPath": "/v/a.mp4", "duration": 5000, "source": "twice"},
    {"fullPath": "/v/无来源.mp4", "duration": 3723000},
    {"fullPath": "/v/string-duration.mp4", "duration": "61000"},
    {"fullPath": "/v/negative-size.mp4", "fileSize": -5},
    {"fullPath": "/v/huge-width.mp4", "width": 1e12},
    {"fullPath": "/v/float-time.mp4", "timestamp": 1.5},
    {"fullPath": "/v/source-number.mp4", "source": 7},
    {"fullPath": 5},
    {"fullPath": ""},
    7, "text", null
  ])");
  ASSERT_TRUE(ShowProductions());
  ASSERT_EQ(RowPaths(), (std::vector<std::wstring>{L"/v/a.mp4", L"/v/无来源.mp4"}));
  const auto rows = ProductionRows();
  EXPECT_EQ(RowControlText(rows[0], L"title"), L"a.mp4");
  // Durations are in milliseconds: 61000 is 61 s, shown 00:01:01, and 3723000 is 3723 s, i.e. 1 h
  // 2 min 3 s, shown 01:02:03.
  EXPECT_EQ(RowControlText(rows[0], L"duration"), L"时长: 00:01:01");
  EXPECT_EQ(RowControlText(rows[0], L"maker"), L"创作工具：电子相册");
  EXPECT_EQ(RowControlText(rows[1], L"title"), L"无来源.mp4");
  EXPECT_EQ(RowControlText(rows[1], L"duration"), L"时长: 01:02:03");
  EXPECT_EQ(RowControlText(rows[1], L"maker"), L"创作工具：电子相册");
  // Tab 0 is the list page when rows exist; after loading, the file still holds all 13 items, the
  // 10 objects plus 7, "text" and null.
  EXPECT_EQ(TabShown(), 0);
  // Loading alone leaves the file as it was.
  EXPECT_EQ(SavedList().size(), 13u);

  // The next change writes the list back, tab-indented, with every value.
  const fs::path video = Video("c.mp4");
  // Adding writes the file from the loaded rows, so the skipped items are gone and the result has
  // three entries.
  ASSERT_TRUE(Productions()->AddProduction(Wide(video), L"电子相册"));
  const std::string text = ReadTextFile(ListFile());
  // The written text must start with "[", a newline, a tab, "{", a newline and two tabs: tab
  // indentation.
  EXPECT_EQ(text.rfind("[\n\t{\n\t\t\"", 0), 0u) << text;
  const Json::Value saved = SavedList();
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0]["fileSize"].asInt64(), 10);
  EXPECT_EQ(saved[0]["duration"].asInt64(), 61000);
  EXPECT_EQ(saved[0]["timestamp"].asInt64(), 1700000000);
  EXPECT_EQ(saved[0]["width"].asInt(), 640);
  EXPECT_EQ(saved[0]["height"].asInt(), 360);
  // The entry that lacked a source is written back with the default source it was shown with.
  EXPECT_EQ(saved[1]["source"].asString(), "电子相册");
  EXPECT_EQ(SavedPaths(), (std::vector<std::string>{"/v/a.mp4", "/v/无来源.mp4", video.string()}));
}

// A file cut off mid-object fails to parse: its text is kept unchanged in "mv_output.json.bad", no
// rows load, tab 1 (the empty page) shows and the bulk controls are disabled.
TEST_F(ProductionsTest, DamagedListIsSetAsideAndTheEmptyPageShows) {
  WriteList("[{\"fullPath\": \"/v/a.mp4\"");
  ASSERT_TRUE(ShowProductions());
  EXPECT_TRUE(ProductionRows().empty());
  EXPECT_EQ(TabShown(), 1);
  EXPECT_EQ(ReadTextFile(AppData() / "mv_output.json.bad"), "[{\"fullPath\": \"/v/a.mp4\"");
  EXPECT_FALSE(PageControl(L"btn_clear_all")->IsEnabled());
  EXPECT_FALSE(PageControl(L"check_select_all")->IsEnabled());
  UiDriver::SaveScreenshot(MainWindow(), (work() / "productions_empty.png").string());
}

TEST_F(ProductionsTest, AddedVideoShowsNameDurationAndCover) {
  ASSERT_TRUE(ShowProductions());
  ASSERT_NE(Productions(), nullptr);
  // A path that does not exist is refused and adds no row.
  EXPECT_FALSE(Productions()->AddProduction(Wide(work() / "missing.mp4"), L"电子相册"));
  EXPECT_TRUE(ProductionRows().empty());

  const fs::path clip = MakeClip(work() / "我的相册.mp4", 4);
  // The clock read before adding is a lower bound for the record's timestamp.
  const int64_t before = std::time(nullptr);
  ASSERT_TRUE(Productions()->AddProduction(Wide(clip), L"电子相册"));
  ASSERT_EQ(ProductionRows().size(), 1u);
  IListItemMakerProduction* row = ProductionRows()[0];
  EXPECT_EQ(RowControlText(row, L"title"), L"我的相册.mp4");
  EXPECT_EQ(RowControlText(row, L"duration"), L"时长: 00:00:04");
  EXPECT_EQ(RowControlText(row, L"maker"), L"创作工具：电子相册");
  EXPECT_EQ(TabShown(), 0);

  // The cover is a frame of the video, fitted into 160 x 90.
  auto* cover = dynamic_cast<CImageControlUI*>(row->FindControl(L"cover_image"));
  ASSERT_TRUE(cover && cover->GetImage());
  UiDriver::PumpUntilIdle();
  const std::shared_ptr<Orvo::Image> shot = DuiLib::RenderWindowImage(Window());
  ASSERT_TRUE(shot);
  const RECT r = cover->GetPos();
  int coloured = 0;
  // Samples every 8 pixels along the cover's middle row, 40 pixels in from each side; a sample
  // counts as coloured when its highest and lowest RGB channels differ by more than 60, which grey
  // or black never do, and more than three such samples show a real frame was drawn.
  for (int x = r.left + 40; x < r.right - 40; x += 8) {
    const uint32_t pixel = shot->pixel(x, (r.top + r.bottom) / 2);
    const int red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
    if (std::max({red, green, blue}) - std::min({red, green, blue}) > 60) ++coloured;
  }
  EXPECT_GT(coloured, 3) << "the test picture's colours show in the cover";
  UiDriver::SaveScreenshot(MainWindow(), (work() / "productions_row.png").string());

  const Json::Value saved = SavedList();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]["fullPath"].asString(), clip.string());
  EXPECT_EQ(saved[0]["fileSize"].asInt64(), static_cast<int64_t>(fs::file_size(clip)));
  // The probed duration may differ slightly from 4 s, so 40 ms of slack; the size expected for
  // this clip is 320 x 240.
  EXPECT_NEAR(saved[0]["duration"].asInt64(), 4000, 40);
  EXPECT_EQ(saved[0]["width"].asInt(), 320);
  EXPECT_EQ(saved[0]["height"].asInt(), 240);
  EXPECT_GE(saved[0]["timestamp"].asInt64(), before);
  EXPECT_EQ(saved[0]["source"].asString(), "电子相册");

  // The same file again is a second entry.
  ASSERT_TRUE(Productions()->AddProduction(Wide(clip), L"电子相册"));
  // Adding the same path through the service is not deduplicated: both the rows and the file hold
  // two.
  EXPECT_EQ(ProductionRows().size(), 2u);
  EXPECT_EQ(SavedList().size(), 2u);
}

// Each case sets the two "MsgBox" settings, adds two fresh videos, deletes the first by one of
// three actions, answers or skips the box, then checks rows, list file and disk.
TEST_F(ProductionsTest, DeletesFollowTheAnswerAndTheRememberSettings) {
  ASSERT_TRUE(ShowProductions());
  auto* config = GetSharedObject<ZLPersistConfig>("ZLPersistConfig");
  // kOne uses the row's own delete button, kChecked ticks the row then uses the bulk button, kAll
  // uses clear-all.
  enum Action { kOne, kChecked, kAll };
  // kClosed dismisses the box by its close button; kNoAndRemember ticks the remind option, then
  // presses btn2, which the expectations treat as "no".
  enum Box { kNoBox, kYes, kNo, kClosed, kNoAndRemember };
  const struct {
    const char* name;
    bool noRemind;
    bool alsoDelete;
    Action action;
    Box box;
    // rowsLeave: the targets' rows and list entries are removed; filesGo: the target files are
    // deleted from disk.
    bool rowsLeave;
    bool filesGo;
  } cases[] = {
      {"remembered keep", true, false, kOne, kNoBox, true, false},
      {"remembered delete", true, true, kOne, kNoBox, true, true},
      {"yes", false, false, kOne, kYes, true, true},
      {"no", false, false, kOne, kNo, true, false},
      {"closed", false, false, kOne, kClosed, false, false},
      {"checked yes", false, false, kChecked, kYes, true, true},
      {"checked closed", false, false, kChecked, kClosed, false, false},
      {"all no", false, false, kAll, kNo, true, false},
      {"all yes", false, true, kAll, kYes, true, true},
      // Ticking "不再提醒" stores the answer: the next delete asks nothing.
      {"no, remembered", false, false, kOne, kNoAndRemember, true, false},
  };
  // Round numbers keep each case's file names distinct, so leftovers from one case never match the
  // next.
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    config->SetBool("MsgBox", "noRemindAlsoDelMVOutputFile", c.noRemind);
    config->SetBool("MsgBox", "alsoDelMVOutputFile", c.alsoDelete);
    ++round;
    const fs::path first = Video("first" + std::to_string(round) + ".mp4");
    const fs::path second = Video("second" + std::to_string(round) + ".mp4");
    ASSERT_TRUE(Productions()->AddProduction(Wide(first), L"电子相册"));
    ASSERT_TRUE(Productions()->AddProduction(Wide(second), L"电子相册"));
    UiDriver::PumpUntilIdle();

    std::vector<std::wstring> shown;
    // Yes and no go through AnswerBoxes; closing and ticking the remind option need direct clicks
    // on the box, done in the WhenWindow callback.
    if (c.box == kYes || c.box == kNo) AnswerBoxes({c.box == kYes}, &shown);
    if (c.box == kClosed || c.box == kNoAndRemember) {
      UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"wnd_msgbox.xml"); },
                           [&, remember = c.box == kNoAndRemember](HWND box) {
                             shown.push_back(UiDriver::FindControl(box, L"content")->GetText());
                             if (!remember) {
                               UiDriver::Click(box, L"closebtn");
                               return;
                             }
                             UiDriver::Click(box, L"no_longer_remind");
                             UiDriver::Click(box, L"btn2");
                           });
    }
    // kAll also targets the second video; the other actions must leave it in place.
    std::vector<fs::path> targets = {first};
    if (c.action == kOne) {
      ASSERT_TRUE(ClickRow(first, L"btn_del"));
    } else if (c.action == kChecked) {
      ASSERT_TRUE(ClickRow(first, L"check_element"));
      EXPECT_TRUE(PageControl(L"btn_delete_multi")->IsVisible());
      ASSERT_TRUE(ClickPage(L"btn_delete_multi"));
    } else {
      targets.push_back(second);
      ASSERT_TRUE(ClickPage(L"btn_clear_all"));
    }
    UiDriver::PumpUntilIdle();
    EXPECT_EQ(shown.size(), c.box == kNoBox ? 0u : 1u);
    for (const std::wstring& content : shown) EXPECT_EQ(content, L"是否同时删除文件？");
    for (const fs::path& target : targets) {
      const auto rows = RowPaths();
      const auto saved = SavedPaths();
      EXPECT_EQ(std::count(rows.begin(), rows.end(), Wide(target)), c.rowsLeave ? 0 : 1);
      EXPECT_EQ(std::count(saved.begin(), saved.end(), target.string()), c.rowsLeave ? 0 : 1);
      EXPECT_EQ(fs::exists(target), !c.filesGo) << target;
    }
    if (c.action != kAll) {
      const auto rows = RowPaths();
      EXPECT_EQ(std::count(rows.begin(), rows.end(), Wide(second)), 1);
      EXPECT_TRUE(fs::exists(second));
    }
    // The bulk button stays visible only while a checked row remains, i.e. after a checked delete
    // that was cancelled.
    EXPECT_EQ(PageControl(L"btn_delete_multi")->IsVisible(), c.action == kChecked && !c.rowsLeave);
    if (c.box == kNoAndRemember) {
      EXPECT_TRUE(config->GetBool("MsgBox", "noRemindAlsoDelMVOutputFile", false));
      EXPECT_FALSE(config->GetBool("MsgBox", "alsoDelMVOutputFile", true));
    }
    // The next round starts with an empty list, asking nothing.
    config->SetBool("MsgBox", "noRemindAlsoDelMVOutputFile", true);
    // With no-remind on and also-delete off, the cleanup clears leftover rows without a box and
    // keeps their files.
    config->SetBool("MsgBox", "alsoDelMVOutputFile", false);
    if (!RowPaths().empty()) {
      ASSERT_TRUE(ClickPage(L"btn_clear_all"));
    }
    ASSERT_TRUE(RowPaths().empty());
  }
}

// Select-all ticks every row and shows the bulk delete; unticking one row unticks select-all and
// ticking it again ticks it back.
TEST_F(ProductionsTest, SelectAllChecksEveryRowAndFollowsTheRows) {
  ASSERT_TRUE(ShowProductions());
  for (const char* name : {"a.mp4", "b.mp4", "c.mp4"})
    ASSERT_TRUE(Productions()->AddProduction(Wide(Video(name)), L"电子相册"));
  UiDriver::PumpUntilIdle();
  auto* all = dynamic_cast<DuiLib::CCheckBoxUI*>(PageControl(L"check_select_all"));
  ASSERT_TRUE(ClickPage(L"check_select_all"));
  for (IListItemMakerProduction* row : ProductionRows()) EXPECT_TRUE(row->IsChecked());
  EXPECT_TRUE(PageControl(L"btn_delete_multi")->IsVisible());
  ASSERT_TRUE(ClickRow(work() / "b.mp4", L"check_element"));
  EXPECT_FALSE(all->GetCheck());
  ASSERT_TRUE(ClickRow(work() / "b.mp4", L"check_element"));
  EXPECT_TRUE(all->GetCheck());
}

// With deletion remembered as on, clearing all removes every row and list entry, then one box
// lists the files that could not be deleted: a header line, then the folder, while the file
// already gone is not listed and the folder stays.
TEST_F(ProductionsTest, FailedFileDeletionNamesTheFile) {
  // A folder in a video's place cannot be unlinked.
  const fs::path folder = work() / "视频.mp4";
  fs::create_directories(folder / "inside");
  ASSERT_TRUE(ShowProductions());
  ASSERT_TRUE(Productions()->AddProduction(Wide(folder), L"电子相册"));
  const fs::path gone = Video("gone.mp4");
  ASSERT_TRUE(Productions()->AddProduction(Wide(gone), L"电子相册"));
  fs::remove(gone);
  auto* config = GetSharedObject<ZLPersistConfig>("ZLPersistConfig");
  config->SetBool("MsgBox", "noRemindAlsoDelMVOutputFile", true);
  config->SetBool("MsgBox", "alsoDelMVOutputFile", true);

  std::vector<std::wstring> shown;
  AnswerBoxes({true}, &shown);
  ASSERT_TRUE(ClickPage(L"btn_clear_all"));
  UiDriver::PumpUntil([&] { return !shown.empty(); });
  ASSERT_EQ(shown.size(), 1u);
  // The folder is named on a line of its own; the file that was already
  // gone is not a failure.
  EXPECT_EQ(shown[0].substr(0, shown[0].find(L'\n')), L"以下文件删除失败：");
  EXPECT_NE(shown[0].find(Wide(folder)), std::wstring::npos) << base::WideToUTF8(shown[0]);
  EXPECT_EQ(shown[0].find(L"gone.mp4"), std::wstring::npos);
  EXPECT_TRUE(ProductionRows().empty());
  EXPECT_TRUE(SavedList().empty());
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(ProductionsTest, PlayAndOpenFolderAndSayWhenTheFileIsGone) {
  // The returned file receives one line for each target opened, in order, so the test reads back
  // what was opened.
  const fs::path opened = InstallFakeUrlOpener();
  ASSERT_TRUE(ShowProductions());
  const fs::path video = Video("play.mp4");
  ASSERT_TRUE(Productions()->AddProduction(Wide(video), L"电子相册"));
  UiDriver::PumpUntilIdle();
  ASSERT_TRUE(ClickRow(video, L"cover_image"));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return fs::exists(opened); }));
  EXPECT_EQ(ReadTextFile(opened), video.string() + "\n");
  // Without a file manager on the bus the folder itself is opened.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (work() / "no-bus").string()).c_str(), 1);
  ASSERT_TRUE(ClickRow(video, L"btn_open_folder"));
  ASSERT_TRUE(UiDriver::PumpUntil([&] {
    return ReadTextFile(opened) == video.string() + "\n" + work().string() + "\n";
  })) << ReadTextFile(opened);

  // With the file gone, play, cover and open-folder each show the same single message box, and the
  // row is kept.
  fs::remove(video);
  for (const wchar_t* button : {L"btn_play", L"cover_image", L"btn_open_folder"}) {
    SCOPED_TRACE(base::WideToUTF8(button));
    std::vector<std::wstring> shown;
    AnswerBoxes({true}, &shown);
    ASSERT_TRUE(ClickRow(video, button));
    UiDriver::PumpUntil([&] { return !shown.empty(); });
    EXPECT_EQ(shown, std::vector<std::wstring>{L"文件不存在"});
  }
  // The row stays until it is deleted.
  EXPECT_EQ(RowPaths(), std::vector<std::wstring>{Wide(video)});
}

// The 2-second clip is refused without a form and nothing is queued; a cancelled form keeps the
// row; only a confirmed form removes the row and its list entry, leaving the video file on disk.
TEST_F(ProductionsTest, UploadedVideoLeavesTheListOnlyOnceQueued) {
  ASSERT_TRUE(ShowProductions());
  const fs::path shortClip = MakeClip(work() / "short.mp4", 2.0, 200);
  const fs::path clip = MakeClip(work() / "相册.mp4", 4.0, 400);
  ASSERT_TRUE(Productions()->AddProduction(Wide(shortClip), L"电子相册"));
  ASSERT_TRUE(Productions()->AddProduction(Wide(clip), L"电子相册"));
  UiDriver::PumpUntilIdle();

  // Too short for the platform: refused, the row stays.
  ASSERT_TRUE(ClickRow(shortClip, L"btn_upload"));
  UiDriver::PumpUntilIdle();
  EXPECT_EQ(RowPaths().size(), 2u);
  EXPECT_EQ(SavedList().size(), 2u);
  EXPECT_TRUE(Rows().empty());

  // The form cancelled: the row stays as well.
  UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"wnd_upload_info_edit.xml"); },
                       [](HWND form) { UiDriver::Click(form, L"btn_cancel"); }, kSlow);
  // The cancelling handler is armed before the click and waits up to kSlow for the form window.
  ASSERT_TRUE(ClickRow(clip, L"btn_upload"));
  UiDriver::PumpUntilIdle();
  EXPECT_EQ(RowPaths().size(), 2u);

  bool formed = false;
  ConfirmNextUploadForm(&formed, &FillAndConfirm);
  ASSERT_TRUE(ClickRow(clip, L"btn_upload"));
  // `formed` is set by the form handler; the row leaves only once the form is confirmed.
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return formed && RowPaths().size() == 1; }, kSlow));
  EXPECT_EQ(RowPaths(), std::vector<std::wstring>{Wide(shortClip)});
  EXPECT_EQ(SavedPaths(), std::vector<std::string>{shortClip.string()});
  EXPECT_TRUE(fs::exists(clip));
  // The upload queue took it: its task file is there.
  EXPECT_TRUE(UiDriver::PumpUntil(
      [&] { return fs::exists(UploadFolder()) && !fs::is_empty(UploadFolder()); }, kSlow));
}

}  // namespace
}  // namespace zl::test
