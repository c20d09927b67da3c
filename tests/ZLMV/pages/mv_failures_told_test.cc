// What the editor tells when its files cannot be kept or made: the project's
// save and the output on a full disk (a small tmpfs, filled) and on a
// read-only mount (a read-only bind mount), and music whose file is gone.
#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ZLMV/IListItemMVMusic.h"
#include "ZLMV/PageMV.h"
#include "ZLMV/PageMVMusics.h"
#include "ZLMV/Workspace/Workspace.h"
#include "ZLMain/IMainOperation.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/list.h"
#include "tests/ZLMV/pages/mv_pages_fixture.h"
#include "tests/platform/trimora/trimora_test_util.h"
#include "tests/support/colours.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_mount.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

enum class Failing { kFull, kReadOnly };

// `folder` made a full disk (a 1 MiB tmpfs holding what the folder held, then
// filled) or read-only (bound read-only over itself) while this lives.
class FailingFolder {
 public:
  FailingFolder(const fs::path& folder, Failing kind) {
    fs::create_directories(folder);
    if (kind == Failing::kReadOnly) {
      readOnly_.emplace(folder);
      return;
    }
    full_.emplace(folder, 1 << 20, true);
    if (full_->ok()) filled_ = full_->Fill();
  }

  bool ok() const { return readOnly_ ? readOnly_->ok() : full_ && full_->ok() && filled_; }

 private:
  std::optional<ScopedTmpfs> full_;
  std::optional<ScopedReadOnly> readOnly_;
  bool filled_ = false;
};

struct FailingCase {
  const char* name;
  Failing kind;
  const wchar_t* cause;
};

const FailingCase kFailingCases[] = {
    {"full disk", Failing::kFull, L"磁盘空间不足"},
    {"read-only", Failing::kReadOnly, L"磁盘为只读"},
};

bool CanMount() { return ::geteuid() == 0; }

class MVFailuresToldTest : public MVPagesTest {
 protected:
  // Answers the next message box, within kSlow, with its first button;
  // Boxes() counts them.
  void WatchBox() {
    UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"wnd_msgbox.xml"); },
                         [this](HWND box) {
                           ++boxes_;
                           last_ = UiDriver::FindControl(box, L"content")->GetText();
                           // A box of one button shows only "btn2".
                           if (!UiDriver::Click(box, L"btn1")) UiDriver::Click(box, L"btn2");
                         },
                         kSlow);
  }
  // The content of the box that `action` brings; "" when none came.
  std::wstring BoxOf(const std::function<void()>& action) {
    const int before = boxes_;
    WatchBox();
    action();
    return UiDriver::PumpUntil([&] { return boxes_ > before; }, kSlow) ? last_ : std::wstring();
  }
  int Boxes() const { return boxes_; }
  const std::wstring& last_box() const { return last_; }

  static std::vector<IListItemMVMusic*> MusicRows(HWND editor) {
    std::vector<IListItemMVMusic*> rows;
    auto* list = dynamic_cast<DuiLib::CListUI*>(UiDriver::FindControl(editor, L"list_music"));
    for (int i = 0; list && i < list->GetCount(); ++i)
      if (auto* row = dynamic_cast<IListItemMVMusic*>(
              reinterpret_cast<IPageLogic*>(list->GetItemAt(i)->GetTag())))
        rows.push_back(row);
    return rows;
  }
  static PageMVMusics* Musics() {
    return dynamic_cast<PageMVMusics*>(
        GetSharedObject<IMainOperation>("MainOperation")->GetPage(L"page_mv_musics.xml"));
  }

 private:
  std::wstring last_;
  int boxes_ = 0;
};

// Each change saves the project; a save that fails is told once for its
// cause, saying the change is not kept, and the file on disk stays whole.
TEST_F(MVFailuresToldTest, AProjectThatCannotBeSavedIsToldOncePerCause) {
  if (!CanMount()) GTEST_SKIP() << "mounting a tmpfs or a bind mount needs root";
  const fs::path red = Picture("red.png", kRed);
  const fs::path blue = Picture("blue.png", kBlue);
  LoadClient(false);
  ASSERT_TRUE(InEditor([&](HWND editor) { ASSERT_TRUE(DropOnEditor(editor, {red})); }));
  const fs::path saved = AppRoot() / "mv" / "tl2.json";
  const std::string kept = ReadTextFile(saved);
  ASSERT_NE(kept.find("red.png"), std::string::npos);

  for (const FailingCase& failing : kFailingCases) {
    SCOPED_TRACE(failing.name);
    const FailingFolder folder(saved.parent_path(), failing.kind);
    ASSERT_TRUE(folder.ok()) << MountSkipReason();
    ASSERT_TRUE(InEditor([&](HWND editor) {
      ASSERT_EQ(Ws()->getPhotoCount(), 1);
      const std::wstring told = BoxOf([&] { ASSERT_TRUE(DropOnEditor(editor, {blue})); });
      EXPECT_NE(told.find(L"未能保存"), std::wstring::npos) << base::WideToUTF8(told);
      EXPECT_NE(told.find(failing.cause), std::wstring::npos) << base::WideToUTF8(told);
      // The same cause again: not told again.
      const int told_boxes = Boxes();
      WatchBox();
      ASSERT_TRUE(UiDriver::Click(editor, L"clear_pic"));
      UiDriver::PumpUntilIdle();
      EXPECT_EQ(Ws()->getPhotoCount(), 0);
      EXPECT_EQ(Boxes(), told_boxes);
    }));
    EXPECT_EQ(ReadTextFile(saved), kept);
  }
  // Kept again once the disk takes it, without a word.
  const int before = Boxes();
  WatchBox();
  ASSERT_TRUE(InEditor([&](HWND editor) { ASSERT_TRUE(DropOnEditor(editor, {blue})); }));
  UiDriver::PumpUntilIdle();
  EXPECT_EQ(Boxes(), before);
  EXPECT_NE(ReadTextFile(saved).find("blue.png"), std::string::npos);
}

// An output into a folder that cannot take it says why and names the folder,
// in this process and in the worker program; nothing is left there.
class MVOutputFailuresToldTest : public MVFailuresToldTest,
                                 public ::testing::WithParamInterface<bool> {};

TEST_P(MVOutputFailuresToldTest, AnOutputThatCannotBeWrittenSaysWhyAndWhere) {
  if (!CanMount()) GTEST_SKIP() << "mounting a tmpfs or a bind mount needs root";
  UseWorker(GetParam());
  const fs::path red = Picture("red.png", kRed);
  LoadClient(false);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(DropOnEditor(editor, {red}));
    for (const FailingCase& failing : kFailingCases) {
      SCOPED_TRACE(failing.name);
      const fs::path out =
          work() / (std::string("out-") + (failing.kind == Failing::kFull ? "full" : "ro"));
      const FailingFolder folder(out, failing.kind);
      ASSERT_TRUE(folder.ok()) << MountSkipReason();
      EXPECT_EQ(BoxOf([&] { ASSERT_TRUE(Output(editor, L"mv", out)); }),
                L"视频生成失败：" + std::wstring(failing.cause) + L"（" + W(out) + L"）");
      EXPECT_FALSE(Page()->outputting());
      EXPECT_EQ(MvTab(editor), 0);
      EXPECT_TRUE(Productions().empty());
      for (const auto& entry : fs::directory_iterator(out))
        EXPECT_EQ(entry.path().filename(), "filler") << "left behind";
    }
  }));
  EXPECT_TRUE(UiDriver::PumpUntil([] { return WorkerPids().empty(); }));
}

// The profile's disk full, the output folder on it: the cause is named
// whichever file fails first, the engine's own included (the worker's graph
// goes to the application-data folder before anything else is written).
TEST_P(MVOutputFailuresToldTest, AnOutputWithTheProfilesDiskFullSaysWhy) {
  if (!CanMount()) GTEST_SKIP() << "mounting a tmpfs or a bind mount needs root";
  UseWorker(GetParam());
  const fs::path red = Picture("red.png", kRed);
  LoadClient(false);
  const fs::path out = AppRoot() / "MV";
  fs::create_directories(out);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(DropOnEditor(editor, {red}));
    ScopedTmpfs home(AppRoot(), 64 << 20, true);
    ASSERT_TRUE(home.ok() && home.Fill()) << MountSkipReason();
    const std::wstring folder = GetParam() ? W(AppRoot()) : W(out);
    EXPECT_EQ(BoxOf([&] { ASSERT_TRUE(Output(editor, L"mv", out)); }),
              L"视频生成失败：磁盘空间不足（" + folder + L"）");
    EXPECT_FALSE(Page()->outputting());
    EXPECT_EQ(MvTab(editor), 0);
    EXPECT_TRUE(Productions().empty());
    EXPECT_TRUE(fs::is_empty(out)) << "left behind";
  }));
  EXPECT_TRUE(UiDriver::PumpUntil([] { return WorkerPids().empty(); }));
}

// Music without sound that is still applied (chosen before the music list
// refused such files): the output names it and takes it off, so the next
// output is made without it.
TEST_P(MVOutputFailuresToldTest, AppliedMusicWithoutSoundIsNamedAndTakenOff) {
  UseWorker(GetParam());
  const fs::path red = Picture("red.png", kRed);
  const fs::path silent = trimora_test::MakeH264(work() / "silent.m4a", "blue", 64, 48, 25, 1);
  const fs::path out = work() / "out";
  fs::create_directories(out);
  LoadClient(false);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(DropOnEditor(editor, {red}));
    Ws()->setMusic(W(silent));
    EXPECT_EQ(BoxOf([&] { ASSERT_TRUE(Output(editor, L"first", out)); }),
              L"视频生成失败：背景音乐中没有声音（" + W(silent) + L"）");
    EXPECT_EQ(Ws()->getMusicPath(), L"");
    EXPECT_TRUE(Productions().empty());
    ASSERT_TRUE(Output(editor, L"second", out));
    ASSERT_TRUE(UiDriver::PumpUntil([] { return !Productions().empty(); }, kSlow));
    EXPECT_EQ(Productions(), std::vector<std::wstring>{W(out / "second.mp4")});
  }));
}

INSTANTIATE_TEST_SUITE_P(InProcessAndWorker, MVOutputFailuresToldTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Worker" : "InProcess"; });

// Music deleted after it was chosen: the output names it and takes it off
// the project; a project reopened without it names it once and the music
// list shows it no longer applied.
TEST_F(MVFailuresToldTest, MusicThatIsGoneIsNamedAndNoLongerApplied) {
  const fs::path red = Picture("red.png", kRed);
  const fs::path first = work() / "first.wav";
  const fs::path second = work() / "second.wav";
  for (const fs::path& music : {first, second})
    ASSERT_TRUE(RunProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=2", music.string()}));
  const fs::path out = work() / "out";
  fs::create_directories(out);
  auto applied = [](HWND editor, const fs::path& music) {
    for (IListItemMVMusic* row : MusicRows(editor))
      if (row->GetRecord()->path == W(music)) return row->isApplied();
    ADD_FAILURE() << "no row for " << music;
    return false;
  };
  auto apply = [&](HWND editor, const fs::path& music) {
    Ws()->setMusic(W(music));
    GetSharedObject<IMainOperation>("MainOperation")
        ->NotifyPage(L"page_mv_musics.xml", L"MusicUsed", 0);
    EXPECT_TRUE(applied(editor, music));
  };
  LoadClient(false);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(DropOnEditor(editor, {red}));
    ASSERT_NE(Musics(), nullptr);
    Musics()->AddFiles({W(first), W(second)});
    ASSERT_TRUE(UiDriver::PumpUntil([] { return !Musics()->checking(); }, kSlow));
    apply(editor, first);
    fs::remove(first);
    EXPECT_EQ(BoxOf([&] { ASSERT_TRUE(Output(editor, L"with-music", out)); }),
              L"视频生成失败：背景音乐文件不存在（" + W(first) + L"）");
    EXPECT_EQ(Ws()->getMusicPath(), L"");
    EXPECT_FALSE(applied(editor, first));
    EXPECT_TRUE(Productions().empty());
    apply(editor, second);
  }));
  fs::remove(second);
  const int before = Boxes();
  WatchBox();
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return Boxes() > before; }, kSlow));
    EXPECT_EQ(last_box(), L"背景音乐文件不存在，已取消应用：" + W(second));
    EXPECT_EQ(Ws()->getMusicPath(), L"");
    EXPECT_FALSE(applied(editor, second));
  }));
}

}  // namespace
}  // namespace zl::test
