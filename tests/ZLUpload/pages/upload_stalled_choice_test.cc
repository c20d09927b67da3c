// A file the user hands to the client hangs when it is looked at, as on a
// dead network mount (tests/support/stall_shim.cc: the test runs again with
// it preloaded): a video handed over by a later start, and a picture chosen
// as the cover in the video-information form. While the look hangs the
// window paints and answers (a tab click, 取消) and a quit ends the client
// with the stall still standing; once the look answers, the file is taken:
// the handed-over video is added, the picture becomes the cover or is
// refused with words.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZLUtils/CommonUI/ImageControlUI.h"
#include "platform/fundo/base64.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/option.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLUpload/pages/upload_pages_fixture.h"
#include "tests/support/stalled_path.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A look of the client's UI thread (this test's main thread) that waits this
// long is released, so that the test can go on and fail.
constexpr std::chrono::seconds kChoiceStuck{5};
constexpr wchar_t kForm[] = L"wnd_upload_info_edit.xml";
constexpr wchar_t kCoverUnreadable[] = L"无法读取这张图片，请选择其他图片";

double SecondsSince(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

class UploadStalledChoiceTest : public UploadPagesTest {
 protected:
  void SetUp() override {
    StalledPath::RerunPreloaded();
    if (!StalledPath::Preloaded())
      GTEST_SKIP() << "needs the stall library preloaded (LD_PRELOAD=" ZL_STALL_PRELOAD ")";
    UploadPagesTest::SetUp();
  }

  // What a later start hands over: "--upload=" with the file, as Base64 JSON.
  static std::wstring UploadCommand(const fs::path& file) {
    std::string encoded;
    base::Base64Encode("[{\"path\":\"" + file.string() + "\"}]", &encoded);
    return base::UTF8ToWide("--upload=" + encoded);
  }

  // Clicks the toolbar button of the main tab with that caption; true once
  // the click went in and the button is selected.
  bool ClickMainTab(const std::wstring& caption) const {
    auto* toolbar =
        dynamic_cast<DuiLib::CContainerUI*>(UiDriver::FindControl(MainWindow(), L"toolbar"));
    for (int i = 0; toolbar && i < toolbar->GetCount(); ++i) {
      auto* option = dynamic_cast<DuiLib::COptionUI*>(toolbar->GetItemAt(i));
      if (!option || option->GetText() != caption) continue;
      const RECT at = option->GetPos();
      return UiDriver::ClickAt(MainWindow(),
                               POINT{(at.left + at.right) / 2, (at.top + at.bottom) / 2}) &&
             option->IsSelected();
    }
    return false;
  }

  // The "meta" of the saved job of `video` (null when there is none).
  Json::Value SavedMeta(const fs::path& video) const {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(UploadFolder(), error)) {
      if (entry.path().extension() != ".json") continue;
      Json::Value task;
      Json::Reader().parse(ReadTextFile(entry.path()), task);
      if (task["meta"]["src"].asString() == video.string()) return task["meta"];
    }
    ADD_FAILURE() << "no saved job for " << video;
    return Json::Value();
  }

  bool NoSavedJob() const {
    std::error_code error;
    return !fs::exists(UploadFolder(), error) || fs::is_empty(UploadFolder(), error);
  }
};

// A later start hands over a video whose look hangs. The tabs answer clicks
// and the quit ends the client while the stall still stands. The test acts
// from the UI loop: the look's wait runs a nested loop.
TEST_F(UploadStalledChoiceTest, HandOverOfAStalledVideoKeepsTheWindowAnsweringAndTheQuitPrompt) {
  const fs::path video = work() / "stalled.mp4";
  WriteTextFile(video, std::string(4096, 'v'));
  LoadClient();
  StalledPath stall(video);
  stall.ReleaseWhenTheMainThreadWaits(kChoiceStuck);
  const HWND main = MainWindow();

  struct Seen {
    bool over = false;  // the test has ended: the check still posted does nothing
    int waiting = 0;
    Clock::time_point lookedAt;
    bool toMine = false;
    bool toUpload = false;
    double clicked = -1;
    bool standingAtClicks = false;
    std::optional<Clock::time_point> quitAt;
  };
  const auto seen = std::make_shared<Seen>();
  // Also once a look of the UI thread was released: the test goes on.
  Once([seen, &stall] { return seen->over || stall.Waiting() > 0 || !stall.Standing(); },
       [this, seen, &stall, main] {
         if (seen->over) return;
         seen->waiting = stall.Waiting();
         seen->lookedAt = Clock::now();
         seen->toMine = ClickMainTab(L"我的");
         seen->toUpload = ClickMainTab(L"上传");
         seen->clicked = SecondsSince(seen->lookedAt);
         seen->standingAtClicks = stall.Standing();
         seen->quitAt = Clock::now();
         QuitAsOnSigterm(main);
       });
  const auto handed = Clock::now();
  plugin_->OnCommandLine(UploadCommand(video).c_str());
  const double returned = SecondsSince(handed);
  UiDriver::PumpUntil([&] { return seen->quitAt.has_value(); }, kSlow);
  UiDriver::PumpUntilIdle();
  UnloadClient();
  seen->over = true;
  ASSERT_TRUE(seen->quitAt.has_value()) << "the handed-over video was never looked at";
  const double unloaded = SecondsSince(*seen->quitAt);
  std::printf(
      "the hand-over returned after %.2f s, two tab clicks were answered %.2f s after the "
      "look began to wait, the client unloaded %.2f s after the quit, with the look stalled\n",
      returned, seen->clicked, unloaded);
  EXPECT_TRUE(seen->toMine) << "the click on 我的 was not answered";
  EXPECT_TRUE(seen->toUpload) << "the click on 上传 was not answered";
  EXPECT_TRUE(seen->standingAtClicks) << "the tab clicks waited on the video";
  EXPECT_EQ(seen->waiting, 1) << "one look at a time";
  EXPECT_FALSE(::IsWindow(main));
  EXPECT_TRUE(stall.Standing()) << "the quit waited on the video";
  EXPECT_TRUE(NoSavedJob()) << "a job was saved for the unchecked file";
}

// Once the look at a handed-over video answers, the video goes through the
// add-file checks and the form, and is queued.
TEST_F(UploadStalledChoiceTest, HandedOverVideoIsAddedOnceItsLookAnswers) {
  const fs::path clip = MakeClip(work() / "handed.mp4", 3.5);
  LoadClient();
  StalledPath stall(clip);
  stall.ReleaseWhenTheMainThreadWaits(kChoiceStuck);
  struct Seen {
    bool over = false;
    bool looked = false;
    bool clicks = false;
    bool standingAtClicks = false;
    bool formSeen = false;
  };
  const auto seen = std::make_shared<Seen>();
  UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(kForm); },
                       [seen](HWND form) {
                         seen->formSeen = true;
                         FillAndConfirm(form);
                       },
                       kSlow);
  Once([seen, &stall] { return seen->over || stall.Waiting() > 0 || !stall.Standing(); },
       [this, seen, &stall] {
         if (seen->over) return;
         seen->looked = true;
         seen->clicks = ClickMainTab(L"我的") && ClickMainTab(L"上传");
         seen->standingAtClicks = stall.Standing();
         stall.Release();
       });
  plugin_->OnCommandLine(UploadCommand(clip).c_str());
  const bool queued =
      UiDriver::PumpUntil([&] { return seen->formSeen && Rows().size() == 1; }, kSlow);
  seen->over = true;
  EXPECT_TRUE(seen->looked);
  EXPECT_TRUE(seen->clicks) << "the tab clicks were not answered";
  EXPECT_TRUE(seen->standingAtClicks) << "the tab clicks waited on the video";
  ASSERT_TRUE(queued) << "the handed-over video was not queued";
  EXPECT_EQ(RowText(0, L"title"), L"handed");
  EXPECT_EQ(SavedMeta(clip)["title"].asString(), "handed");
}

// A cover whose look hangs: the form paints, and 取消 closes it while the
// stall stands; the main window then answers tab clicks, and the quit ends
// the client with the stall still standing.
TEST_F(UploadStalledChoiceTest, StalledCoverKeepsTheFormAnsweringAndTheQuitPrompt) {
  const fs::path clip = MakeClip(work() / "clip.mp4", 3.5);
  const fs::path cover = work() / "cover.png";
  ASSERT_TRUE(RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                          "color=c=blue:s=64x48:d=0.1", "-frames:v", "1", cover.string()}));
  LoadClient();
  StalledPath stall(cover);
  stall.ReleaseWhenTheMainThreadWaits(kChoiceStuck);
  const HWND main = MainWindow();

  struct Seen {
    std::optional<Clock::time_point> lookedAt;
    bool painted = false;
    bool cancelClicked = false;
    std::optional<Clock::time_point> closedAt;
    bool standingAtClose = false;
  } seen;
  UiDriver::AnswerNextFileDialog({base::UTF8ToWide(cover.string())});
  ASSERT_TRUE(DropOnQueue({clip}, [&](HWND form) {
    // Also once a look of the UI thread was released: the test goes on.
    Once([&] { return stall.Waiting() > 0 || !stall.Standing(); },
         [&, form] {
           seen.lookedAt = Clock::now();
           seen.painted = DuiLib::RenderWindowImage(form) != nullptr;
           seen.cancelClicked = UiDriver::Click(form, L"btn_cancel");
           Once([form] { return !::IsWindow(form); },
                [&] {
                  seen.closedAt = Clock::now();
                  seen.standingAtClose = stall.Standing();
                });
         });
    UiDriver::Click(form, L"select_cover");
  }));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return seen.closedAt.has_value(); }, kSlow))
      << "the form did not close";
  // The add-file chain has ended: the main window takes clicks again.
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return ClickMainTab(L"我的"); }, kSlow));
  const bool standingAtClick = stall.Standing();

  const auto quitAt = Clock::now();
  QuitAsOnSigterm(main);
  UiDriver::PumpUntilIdle();
  UnloadClient();
  const double unloaded = SecondsSince(quitAt);
  std::printf(
      "取消 closed the form %.2f s after the cover's look began to wait, the client "
      "unloaded %.2f s after the quit, with the look stalled\n",
      std::chrono::duration<double>(*seen.closedAt - *seen.lookedAt).count(), unloaded);
  EXPECT_TRUE(seen.painted) << "the form did not paint";
  EXPECT_TRUE(seen.cancelClicked) << "取消 was not answered";
  EXPECT_TRUE(seen.standingAtClose) << "取消 waited on the cover";
  EXPECT_TRUE(standingAtClick) << "the tab click waited on the cover";
  EXPECT_FALSE(::IsWindow(main));
  EXPECT_TRUE(stall.Standing()) << "the quit waited on the cover";
  EXPECT_TRUE(NoSavedJob()) << "a cancelled form saved a job";
}

// Once the look at a chosen picture answers, a picture becomes the cover (it
// shows on the button and reaches the saved job) and a file that is no
// picture is refused with words, the cover left as it was.
TEST_F(UploadStalledChoiceTest, ChosenCoverIsSetOrRefusedOnceItsLookAnswers) {
  const fs::path picture = work() / "cover.png";
  ASSERT_TRUE(RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                          "color=c=blue:s=64x48:d=0.1", "-frames:v", "1", picture.string()}));
  const fs::path notPicture = work() / "broken.png";
  WriteTextFile(notPicture, "not a picture");
  const struct {
    const char* name;
    fs::path file;
    bool taken;
  } cases[] = {{"a picture", picture, true}, {"no picture", notPicture, false}};
  // Slow blocks: the jobs stay in the queue, with their saved records.
  Json::Value rule(Json::objectValue);
  rule["path"] = "/upload/block";
  rule["rate"] = 2000;
  ASSERT_TRUE(sim().AddFault(rule));
  LoadClient();
  int clips = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path clip = MakeClip(work() / ("clip" + std::to_string(++clips) + ".mp4"), 3.5);
    StalledPath stall(c.file);
    stall.ReleaseWhenTheMainThreadWaits(kChoiceStuck);
    bool standingWhileWaiting = false;
    // The size of the picture the cover shows; 0 x 0 for none.
    int shownWidth = 0;
    int shownHeight = 0;
    std::wstring coverText;
    std::wstring tip;
    UiDriver::AnswerNextFileDialog({base::UTF8ToWide(c.file.string())});
    ASSERT_TRUE(DropOnQueue({clip}, [&](HWND form) {
      auto* button = dynamic_cast<CImageControlUI*>(UiDriver::FindControl(form, L"select_cover"));
      Once([&] { return stall.Waiting() > 0 || !stall.Standing(); },
           [&] {
             standingWhileWaiting = stall.Standing();
             stall.Release();
           });
      UiDriver::Click(form, L"select_cover");
      UiDriver::PumpUntilIdle();
      if (button) {
        if (const DuiLib::CDataRes* shown = button->GetImage()) {
          shownWidth = shown->GetWidth();
          shownHeight = shown->GetHeight();
        }
        coverText = button->GetText();
      }
      if (DuiLib::CControlUI* tipFloat = UiDriver::FindControl(form, L"tip_float"))
        tip = tipFloat->IsVisible() ? tipFloat->GetText() : L"";
      FillAndConfirm(form);
    }));
    ASSERT_TRUE(
        UiDriver::PumpUntil([&] { return Rows().size() == static_cast<size_t>(clips); }, kSlow));
    EXPECT_TRUE(standingWhileWaiting) << "the picture was read on the UI thread";
    const std::string savedCover = SavedMeta(clip)["cover"].asString();
    if (c.taken) {
      EXPECT_EQ(shownWidth, 64) << "the cover shows no picture of the file";
      EXPECT_EQ(shownHeight, 48);
      EXPECT_EQ(coverText, L"");
      EXPECT_EQ(savedCover, c.file.string());
    } else {
      EXPECT_EQ(shownWidth, 0) << "the cover shows a picture";
      EXPECT_EQ(coverText, L"选择封面");
      EXPECT_EQ(tip, kCoverUnreadable);
      EXPECT_EQ(savedCover, "");
    }
  }
}

}  // namespace
}  // namespace zl::test
