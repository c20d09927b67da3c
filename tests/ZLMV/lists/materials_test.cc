// The editor's material pages over a real workspace: the music library
// ("musics.json", adding by dialog and drop, apply, delete, "MusicUsed") and
// the theme tiles (order, apply, the applied tile).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "ZLMV/IListItemMVMusic.h"
#include "ZLMV/IListItemMVTemplate.h"
#include "ZLMV/PageMVMusics.h"
#include "ZLMV/PageMVTemplates.h"
#include "ZLMV/Workspace/WorkspaceImpl.h"
#include "ZLMain/IMainOperation.h"
#include "platform/fundo/strings.h"
#include "platform/os/json_util.h"
#include "platform/skindo/controls/list.h"
#include "tests/ZLMV/lists/lists_fixture.h"
#include "tests/platform/trimora/trimora_test_util.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_mount.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

class MaterialsTest : public MakerListsTest {
 protected:
  void SetUp() override {
    MakerListsTest::SetUp();
    if (HasFatalFailure()) return;
    // The client is loaded once the base SetUp has passed.
    LoadClient(false);
  }

  fs::path LibraryFile() const { return AppData() / "mv" / "musics.json"; }
  // A missing or unparsable file leaves `list` null, whose size is 0.
  Json::Value SavedLibrary() const {
    Json::Value list;
    os::ParseJson(ReadTextFile(LibraryFile()), &list);
    return list;
  }

  // Uses the same tag-to-row lookup as ProductionRows, here over the materials window's
  // "list_music".
  std::vector<IListItemMVMusic*> MusicRows() const {
    std::vector<IListItemMVMusic*> rows;
    auto* list =
        dynamic_cast<DuiLib::CListUI*>(UiDriver::FindControl(MaterialsWindow(), L"list_music"));
    for (int i = 0; list && i < list->GetCount(); ++i)
      rows.push_back(dynamic_cast<IListItemMVMusic*>(
          reinterpret_cast<IPageLogic*>(list->GetItemAt(i)->GetTag())));
    return rows;
  }
  std::vector<std::wstring> MusicTitles() const {
    std::vector<std::wstring> titles;
    for (IListItemMVMusic* row : MusicRows())
      titles.push_back(row->FindControl(L"title")->GetText());
    return titles;
  }
  // Matches the record's title, not the label's text.
  IListItemMVMusic* MusicRow(const std::wstring& title) const {
    for (IListItemMVMusic* row : MusicRows())
      if (row->GetRecord()->title == title) return row;
    return nullptr;
  }
  // Clicks the control's centre in the materials window. A null or hidden control returns false
  // without clicking.
  bool Click(DuiLib::CControlUI* control) {
    if (!control || !control->IsVisible()) return false;
    const RECT r = control->GetPos();
    return UiDriver::ClickAt(MaterialsWindow(),
                             POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
  bool ClickRow(const std::wstring& title, const wchar_t* name) {
    IListItemMVMusic* row = MusicRow(title);
    return row && Click(row->FindControl(name));
  }
  // Stores the page in musics_, which Settle polls.
  bool ShowMusicPage() { return (musics_ = ShowMusics()) != nullptr; }
  // Waits until the files given to the music page have been checked and
  // added.
  void Settle() {
    UiDriver::PumpUntilIdle();
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return !musics_->checking(); }, kSlow));
    UiDriver::PumpUntilIdle();
  }
  // Drops files on the music list; returns once they are added.
  std::optional<DWORD> Drop(const std::vector<fs::path>& files) {
    std::vector<std::wstring> paths;
    for (const fs::path& file : files) paths.push_back(Wide(file));
    const auto centre = UiDriver::CenterOf(MaterialsWindow(), L"list_music");
    if (!centre) return std::nullopt;
    const auto dropped = UiDriver::DropFiles(MaterialsWindow(), *centre, paths);
    Settle();
    return dropped;
  }
  // Adds through "btn_add" and the file dialog.
  void AddByDialog(const std::vector<fs::path>& files) {
    std::vector<std::wstring> paths;
    for (const fs::path& file : files) paths.push_back(Wide(file));
    // The dialog's answer must be armed before the click that opens the dialog.
    UiDriver::AnswerNextFileDialog(paths);
    ASSERT_TRUE(UiDriver::Click(MaterialsWindow(), L"btn_add"));
    Settle();
  }
  // Message boxes shown while `action` runs (each answered with its first button).
  std::vector<std::wstring> BoxesDuring(const std::function<void()>& action, size_t expected) {
    std::vector<std::wstring> shown;
    if (expected > 0) AnswerBoxes(std::vector<bool>(expected, true), &shown);
    action();
    UiDriver::PumpUntil([&] { return shown.size() >= expected; });
    UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(200));
    EXPECT_EQ(UiDriver::FindWindowByTitle(L"wnd_msgbox.xml"), nullptr) << "a box is left open";
    return shown;
  }

  PageMVMusics* musics_ = nullptr;
};

TEST_F(MaterialsTest, MusicIsAddedOnceAppliedToggledAndDeleted) {
  // The default project names the only template, so the theme needs no other setup.
  MakeWorkspace({"无主题"}, "无主题");
  const fs::path song = MakeAudio(work() / "歌曲.mp3", 2.0);
  const fs::path other = MakeAudio(work() / "other.wav", 1.0);
  ASSERT_TRUE(ShowMusicPage());

  AddByDialog({song});
  // The same path in another letter case, dropped with a text file: only the
  // new audio file comes in, and nothing is said.
  std::ofstream(work() / "notes.txt") << "text";
  // `upper` is never written to disk, so the silence expected below holds only if it is matched,
  // regardless of case, against the listed song.
  const fs::path upper = work() / "歌曲.MP3";
  const auto shown = BoxesDuring(
      [&] {
        ASSERT_TRUE(Drop({upper, work() / "notes.txt", other}));
      },
      0);
  EXPECT_TRUE(shown.empty());
  // Rows keep the order of adding; notes.txt is passed over and the case-only duplicate is not
  // added again.
  ASSERT_EQ(MusicTitles(), (std::vector<std::wstring>{L"歌曲.mp3", L"other.wav"}));
  // The 2.0 s tone shows as whole seconds, "00:00:02".
  EXPECT_EQ(MusicRow(L"歌曲.mp3")->FindControl(L"duration")->GetText(), L"00:00:02");
  EXPECT_EQ(MusicRow(L"歌曲.mp3")->FindControl(L"title")->GetToolTip(), L"歌曲.mp3");
  Json::Value saved = SavedLibrary();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0]["path"].asString(), song.string());
  // Durations are saved in milliseconds, allowing up to 60 ms around the 2000 of the tone.
  EXPECT_NEAR(saved[0]["duration"].asInt64(), 2000, 60);
  // The saved file must begin as tab-indented JSON: an array whose first element is an object on
  // its own line.
  EXPECT_EQ(ReadTextFile(LibraryFile()).rfind("[\n\t{\n\t\t\"", 0), 0u);
  UiDriver::SaveScreenshot(MaterialsWindow(), (work() / "musics.png").string());

  // Apply toggles: on, then off again.
  ASSERT_TRUE(ClickRow(L"歌曲.mp3", L"btn_apply"));
  // Applying sets the project's music path, and the row's button switches to "取消应用" while other
  // rows keep "应用".
  EXPECT_EQ(workspace()->getMusicPath(), Wide(song));
  EXPECT_EQ(MusicRow(L"歌曲.mp3")->FindControl(L"btn_apply")->GetText(), L"取消应用");
  EXPECT_EQ(MusicRow(L"other.wav")->FindControl(L"btn_apply")->GetText(), L"应用");
  ASSERT_TRUE(ClickRow(L"歌曲.mp3", L"btn_apply"));
  // A second click on the applied row clears the project's music.
  EXPECT_EQ(workspace()->getMusicPath(), L"");
  EXPECT_EQ(MusicRow(L"歌曲.mp3")->FindControl(L"btn_apply")->GetText(), L"应用");

  // Applying another moves the mark; deleting the applied one takes the
  // music off the project too.
  ASSERT_TRUE(ClickRow(L"歌曲.mp3", L"btn_apply"));
  // Applying "other.wav" while "歌曲.mp3" is applied moves the mark instead of keeping two.
  ASSERT_TRUE(ClickRow(L"other.wav", L"btn_apply"));
  EXPECT_EQ(workspace()->getMusicPath(), Wide(other));
  EXPECT_FALSE(MusicRow(L"歌曲.mp3")->isApplied());
  // Deleting the applied music clears the project's music path as well as the row and the saved
  // entry.
  ASSERT_TRUE(ClickRow(L"other.wav", L"btn_del"));
  UiDriver::PumpUntilIdle();
  EXPECT_EQ(workspace()->getMusicPath(), L"");
  EXPECT_EQ(MusicTitles(), std::vector<std::wstring>{L"歌曲.mp3"});
  saved = SavedLibrary();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]["path"].asString(), song.string());
  // Only the library entry goes; the audio file stays on disk.
  EXPECT_TRUE(fs::exists(other)) << "the library entry goes, the file stays";
}

TEST_F(MaterialsTest, UnreadableMusicIsNamed) {
  MakeWorkspace({"无主题"}, "无主题");
  const fs::path good = MakeAudio(work() / "good.mp3", 1.0);
  std::ofstream(work() / "broken.mp3") << "not audio at all";
  ASSERT_TRUE(ShowMusicPage());
  // A single file that fails to open is named with "音频文件打开失败".
  EXPECT_EQ(BoxesDuring([&] { AddByDialog({work() / "broken.mp3"}); }, 1),
            std::vector<std::wstring>{L"音频文件打开失败：broken.mp3"});
  EXPECT_EQ(BoxesDuring(
                [&] {
                  // "missing.mp3" is never created; because it fails beside a good file, the
                  // message uses the "部分" prefix and the good file is still added.
                  AddByDialog({work() / "missing.mp3", good});
                },
                1),
            std::vector<std::wstring>{L"部分音频文件打开失败：missing.mp3"});
  EXPECT_EQ(MusicTitles(), std::vector<std::wstring>{L"good.mp3"});
}

// A media file the maker does not take, picked with "all files" or dropped,
// is named; files that are no media are passed over as before.
TEST_F(MaterialsTest, MusicOfAFormatTheMakerDoesNotTakeIsNamed) {
  MakeWorkspace({"无主题"}, "无主题");
  const fs::path song = MakeAudio(work() / "song.mp3", 1.0);
  std::ofstream(work() / "a.ogg") << "OggS";
  std::ofstream(work() / "b.flac") << "fLaC";
  std::ofstream(work() / "notes.txt") << "text";
  ASSERT_TRUE(ShowMusicPage());
  // The files hold only a format's first bytes, and that is enough to be named as an unsupported
  // format.
  EXPECT_EQ(BoxesDuring([&] { AddByDialog({work() / "a.ogg"}); }, 1),
            std::vector<std::wstring>{L"不支持的音频格式：a.ogg"});
  EXPECT_EQ(
      BoxesDuring(
          [&] {
            // Dropping four files gives one box that names both unsupported files joined by "、",
            // while notes.txt is passed over silently and song.mp3 is already listed.
            ASSERT_TRUE(Drop({work() / "a.ogg", work() / "notes.txt", song, work() / "b.flac"}));
          },
          1),
      std::vector<std::wstring>{L"不支持的音频格式：a.ogg、b.flac"});
  EXPECT_EQ(MusicTitles(), std::vector<std::wstring>{L"song.mp3"});

  // A file of a music type without sound (video only) is named and not
  // listed, alone or among others.
  const fs::path silent = trimora_test::MakeH264(work() / "silent.m4a", "red", 64, 48, 25, 1);
  const fs::path mute = trimora_test::MakeH264(work() / "mute.wma", "blue", 64, 48, 25, 1);
  const fs::path tune = MakeAudio(work() / "tune.wav", 1.0);
  EXPECT_EQ(BoxesDuring([&] { AddByDialog({silent}); }, 1),
            std::vector<std::wstring>{L"没有声音的文件：silent.m4a"});
  EXPECT_EQ(BoxesDuring(
                [&] {
                  // "tune.wav" is added even though its neighbours are refused, and both soundless
                  // files share one box.
                  ASSERT_TRUE(Drop({mute, tune, silent}));
                },
                1),
            std::vector<std::wstring>{L"没有声音的文件：mute.wma、silent.m4a"});
  EXPECT_EQ(MusicTitles(), (std::vector<std::wstring>{L"song.mp3", L"tune.wav"}));
  ASSERT_EQ(SavedLibrary().size(), 2u);
}

// "musics.json" on a full disk or a read-only mount: what cannot be kept is
// not listed (nor taken off the list), and the cause is told once.
TEST_F(MaterialsTest, ALibraryThatCannotBeSavedIsToldOnceAndListsWhatIsKept) {
  // The mounts need root, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs or a bind mount needs root";
  MakeWorkspace({"无主题"}, "无主题");
  const fs::path kept = MakeAudio(work() / "kept.mp3", 1.0);
  const fs::path first = MakeAudio(work() / "first.wav", 1.0);
  const fs::path second = MakeAudio(work() / "second.wav", 1.0);
  ASSERT_TRUE(ShowMusicPage());
  AddByDialog({kept});
  // Applying before the disk fails shows that a failed save does not take away the applied mark.
  ASSERT_TRUE(ClickRow(L"kept.mp3", L"btn_apply"));
  // The file as saved before the failure; every case must leave it unchanged.
  const std::string saved = ReadTextFile(LibraryFile());
  const struct {
    const char* name;
    bool full;
    const wchar_t* told;
  } cases[] = {
      {"full disk", true, L"背景音乐列表未能保存：磁盘空间不足"},
      {"read-only", false, L"背景音乐列表未能保存：磁盘为只读"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The optionals exist only within one loop pass, so each mount is undone before the next case
    // and before the final add.
    std::optional<ScopedTmpfs> full;
    std::optional<ScopedReadOnly> readOnly;
    if (c.full) {
      // A 1 << 20 byte tmpfs is mounted over the library's folder and filled, so writing
      // musics.json runs out of space.
      full.emplace(LibraryFile().parent_path(), 1 << 20, true);
      ASSERT_TRUE(full->ok() && full->Fill()) << MountSkipReason();
    } else {
      readOnly.emplace(LibraryFile().parent_path());
      ASSERT_TRUE(readOnly->ok()) << MountSkipReason();
    }
    // The first failed save names its cause in one box.
    EXPECT_EQ(BoxesDuring([&] { AddByDialog({first}); }, 1), std::vector<std::wstring>{c.told});
    // The same cause again: not told again; nothing listed either.
    EXPECT_TRUE(BoxesDuring([&] { ASSERT_TRUE(Drop({second})); }, 0).empty());
    // Deleting also needs a save, so when that save fails the row and its applied mark stay.
    EXPECT_TRUE(BoxesDuring([&] { ASSERT_TRUE(ClickRow(L"kept.mp3", L"btn_del")); }, 0).empty());
    EXPECT_EQ(MusicTitles(), std::vector<std::wstring>{L"kept.mp3"});
    EXPECT_TRUE(MusicRow(L"kept.mp3")->isApplied());
    EXPECT_EQ(workspace()->getMusicPath(), Wide(kept));
    EXPECT_EQ(ReadTextFile(LibraryFile()), saved);
  }
  // Kept again once the disk takes it, without a word.
  EXPECT_TRUE(BoxesDuring([&] { AddByDialog({first}); }, 0).empty());
  EXPECT_EQ(MusicTitles(), (std::vector<std::wstring>{L"kept.mp3", L"first.wav"}));
  EXPECT_EQ(SavedLibrary().size(), 2u);
}

// Every entry without a string path and a usable whole, non-negative duration is skipped. The PNG
// entry is skipped as well, though its duration is valid.
TEST_F(MaterialsTest, LibraryFileIsReadWithCheckedTypes) {
  MakeWorkspace({"无主题"}, "无主题");
  const fs::path song = MakeAudio(work() / "a.mp3", 1.0);
  fs::create_directories(LibraryFile().parent_path());
  std::ofstream(LibraryFile()) << R"([
    {"path": ")" + song.string() + R"(", "duration": 1000},
    {"path": "/music/gone.m4a", "duration": 65000},
    {"path": "/music/picture.png", "duration": 1000},
    {"path": "/music/string.mp3", "duration": "1000"},
    {"path": "/music/negative.mp3", "duration": -1},
    {"path": "/music/huge.mp3", "duration": 1e30},
    {"path": 12, "duration": 1000},
    "text", 5, null
  ])";
  // The applied music of the saved project is marked when the page loads.
  workspace()->setMusic(Wide(song));
  ASSERT_TRUE(ShowMusicPage());
  // Only "a.mp3" and "gone.m4a" load, so a file that no longer exists is still listed.
  ASSERT_EQ(MusicTitles(), (std::vector<std::wstring>{L"a.mp3", L"gone.m4a"}));
  EXPECT_TRUE(MusicRow(L"a.mp3")->isApplied());
  // 65000 ms shows as "00:01:05".
  EXPECT_EQ(MusicRow(L"gone.m4a")->FindControl(L"duration")->GetText(), L"00:01:05");

  // The vanished file stays listed; playing it says so.
  EXPECT_EQ(BoxesDuring([&] { ASSERT_TRUE(ClickRow(L"gone.m4a", L"btn_play")); }, 1),
            std::vector<std::wstring>{L"文件不存在"});

  // "MusicUsed": the music was taken off elsewhere.
  workspace()->setMusic(L"");
  // "MusicUsed" makes the page read the project's music again; the project now has none, so the
  // mark goes.
  Operation()->NotifyPage(L"page_mv_musics.xml", L"MusicUsed", 0);
  EXPECT_FALSE(MusicRow(L"a.mp3")->isApplied());

  // The next save leaves out what was not loaded.
  ASSERT_TRUE(ClickRow(L"gone.m4a", L"btn_del"));
  // After the delete only "a.mp3" is written, so the skipped entries are gone from the file.
  const Json::Value saved = SavedLibrary();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]["path"].asString(), song.string());
}

TEST_F(MaterialsTest, DamagedLibraryIsSetAsideAndStartsEmpty) {
  MakeWorkspace({"无主题"}, "无主题");
  fs::create_directories(LibraryFile().parent_path());
  // A cut-off JSON array makes the file unreadable.
  std::ofstream(LibraryFile()) << "[{\"path\": ";
  ASSERT_TRUE(ShowMusicPage());
  EXPECT_TRUE(MusicRows().empty());
  // The damaged file is moved to "musics.json.bad" with its bytes intact, and the list starts
  // empty.
  EXPECT_EQ(ReadTextFile(AppData() / "mv" / "musics.json.bad"), "[{\"path\": ");
  const fs::path song = MakeAudio(work() / "a.mp3", 1.0);
  AddByDialog({song});
  // The next add writes a fresh library holding only the new song.
  EXPECT_EQ(SavedLibrary().size(), 1u);
}

TEST_F(MaterialsTest, ThemeTilesComeInOrderAndApply) {
  // Templates are written as "b", "无主题", "a", yet the tiles list "无主题" first and the others by
  // name.
  MakeWorkspace({"b", "无主题", "a"}, "无主题");
  // Log lines are kept so the test can count how many times a theme is applied.
  LogCapture::Start(LogCapture::Keep::kMessage);
  PageMVTemplates* page = ShowTemplates();
  ASSERT_TRUE(page);
  std::vector<std::wstring> names;
  for (const MVTemplateTile& tile : page->tiles()) names.push_back(tile.name);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"无主题", L"a", L"b"}));

  auto* container = dynamic_cast<DuiLib::CContainerUI*>(
      UiDriver::FindControl(MaterialsWindow(), L"container_templates"));
  ASSERT_TRUE(container);
  auto tile = [&](int index) {
    return dynamic_cast<IListItemMVTemplate*>(
        reinterpret_cast<IPageLogic*>(container->GetItemAt(index)->GetTag()));
  };
  ASSERT_EQ(container->GetCount(), 3);
  auto masks = [&] {
    std::vector<bool> shown;
    for (int i = 0; i < 3; ++i)
      shown.push_back(tile(i)->FindControl(L"mask_selected")->IsVisible());
    return shown;
  };
  EXPECT_EQ(tile(1)->FindControl(L"title")->GetText(), L"a");
  // Only the tile of the default project's template, "无主题" at index 0, shows the selected mask.
  EXPECT_EQ(masks(), (std::vector<bool>{true, false, false}));

  // Applying "b" changes the project's template and moves the mask to its tile.
  ASSERT_TRUE(Click(tile(2)->FindControl(L"btn_apply")));
  EXPECT_EQ(workspace()->getTemplateName(), L"b");
  EXPECT_EQ(masks(), (std::vector<bool>{false, false, true}));
  UiDriver::PumpUntilIdle();
  UiDriver::SaveScreenshot(MaterialsWindow(), (work() / "templates.png").string());

  // The applied tile again: nothing happens.
  auto applied = [] {
    const auto lines = LogCapture::Lines();
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("applyTemplate name") != std::string::npos;
    });
  };
  // Clicking the applied tile must add no "applyTemplate name" line and leave the masks as they
  // are.
  const auto before = applied();
  ASSERT_TRUE(Click(tile(2)->FindControl(L"btn_apply")));
  EXPECT_EQ(applied(), before);
  EXPECT_EQ(masks(), (std::vector<bool>{false, false, true}));
  LogCapture::Stop();
}

TEST_F(MaterialsTest, WithoutANoThemeTileNothingIsApplied) {
  // The default project names "无主题", which has no folder here.
  MakeWorkspace({"b", "a"}, "无主题");
  PageMVTemplates* page = ShowTemplates();
  ASSERT_TRUE(page);
  // No tile stands for the project's template, so the name stays and no tile is marked applied.
  EXPECT_EQ(workspace()->getTemplateName(), L"无主题");
  auto* container = dynamic_cast<DuiLib::CContainerUI*>(
      UiDriver::FindControl(MaterialsWindow(), L"container_templates"));
  ASSERT_TRUE(container);
  ASSERT_EQ(container->GetCount(), 2);
  for (int i = 0; i < 2; ++i) {
    auto* tile = dynamic_cast<IListItemMVTemplate*>(
        reinterpret_cast<IPageLogic*>(container->GetItemAt(i)->GetTag()));
    EXPECT_FALSE(tile->isApplied());
    EXPECT_FALSE(tile->FindControl(L"mask_selected")->IsVisible());
  }
}

}  // namespace
}  // namespace zl::test
