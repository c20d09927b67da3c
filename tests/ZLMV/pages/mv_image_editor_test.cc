// The image editor as the editor page opens it (from a click, while the page's
// own modal loop runs): what a closed editor still holds, and photos whose
// files went away after they were added, at the editor and at the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ZLMV/UI/ImageEditUI.h"
#include "ZLMV/UI/TimelineUI.h"
#include "ZLMV/Workspace/Workspace.h"
#include "tests/ZLMV/pages/mv_pages_fixture.h"
#include "tests/platform/trimora/trimora_test_util.h"
#include "tests/support/colours.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kLeftOut[] = L"图片文件不存在或无法读取，已从视频中略去：";

using MVImageEditorTest = MVPagesTest;

HWND ImageEditor() { return UiDriver::FindWindowByTitle(L"wnd_image_editor.xml"); }

bool RotateEnabled(HWND editor) {
  return UiDriver::FindControl(editor, L"rotate_pic")->IsEnabled();
}

// Clicks "rotate_pic" and cancels the image editor that opens; true when it
// opened showing a picture and has closed.
bool OpenAndCancel(HWND editor) {
  bool shown = false;
  UiDriver::WhenWindow(
      ImageEditor,
      [&](HWND dialog) {
        auto* edit = dynamic_cast<ImageEditUI*>(UiDriver::FindControl(dialog, L"img_editor"));
        shown = edit && edit->displayWidth() > 0;
        UiDriver::Click(dialog, L"btn_cancel");
      },
      kSlow);
  return UiDriver::Click(editor, L"rotate_pic") &&
         UiDriver::PumpUntil([&] { return shown && !ImageEditor(); }, kSlow);
}

// The end of the project's last timeline entry (ms).
int64_t TimelineEnd(Workspace* ws) {
  std::vector<MVTimelineEntry> entries;
  ws->getTimelineEntries(&entries);
  int64_t end = 0;
  for (const MVTimelineEntry& entry : entries) end = std::max(end, entry.end);
  return end;
}

TEST_F(MVImageEditorTest, AClosedEditorKeepsNoShareOfThePicture) {
  // Larger than the box the editor shows, as a camera's photo is.
  const fs::path photo = Picture("wide.png", kRed, 2400, 1800);
  LoadClient(false);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(DropOnEditor(editor, {photo}));
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return RotateEnabled(editor); }));
    MVPhoto record;
    ASSERT_TRUE(Ws()->getPhoto(0, &record));
    // Who holds the picture the editor shows (the cache, open editors), this
    // count's own share left out.
    const auto holders = [&] { return ImageEditUI::ReadPicture(record).use_count() - 1; };
    const long before = holders();
    ASSERT_TRUE(OpenAndCancel(editor));
    const long afterFirst = holders();
    EXPECT_EQ(afterFirst, before);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(OpenAndCancel(editor)) << i;
    EXPECT_EQ(holders(), afterFirst);
  }));
}

TEST_F(MVImageEditorTest, APhotoGoneSinceItWasAddedIsNamedOnceAtTheEditor) {
  const fs::path red = Picture("red.png", kRed);
  const fs::path blue = Picture("blue.png", kBlue);
  LoadClient(false);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(DropOnEditor(editor, {red, blue}));
    // Adding selects the last photo: the blue one.
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return RotateEnabled(editor); }));
    const int64_t withBlue = TimelineEnd(Ws());
    fs::remove(blue);
    std::wstring box;
    int boxes = 0;
    AnswerBox(&box, true, &boxes);
    // Shared: the watch may outlive this body.
    auto opened = std::make_shared<bool>(false);
    UiDriver::WhenWindow(ImageEditor, [opened](HWND dialog) {
      *opened = true;
      UiDriver::Click(dialog, L"btn_cancel");
    });
    ASSERT_TRUE(UiDriver::Click(editor, L"rotate_pic"));
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return boxes > 0; }));
    EXPECT_EQ(box, kLeftOut + W(blue));
    EXPECT_FALSE(*opened);
    EXPECT_EQ(Ws()->getMissingPhotoCount(), 1);
    auto* timeline = dynamic_cast<TimelineUI*>(UiDriver::FindControl(editor, L"timeline"));
    ASSERT_TRUE(
        UiDriver::PumpUntil([&] { return timeline->IsMissing(timeline->elementCount() - 1); }));
    EXPECT_FALSE(timeline->IsMissing(timeline->elementCount() - 2));
    EXPECT_LT(TimelineEnd(Ws()), withBlue);
    // Told once: asked again, nothing opens and nothing more is said.
    ASSERT_TRUE(UiDriver::Click(editor, L"rotate_pic"));
    UiDriver::PumpUntilIdle();
    EXPECT_EQ(boxes, 1);
    EXPECT_FALSE(*opened);
  }));
}

TEST_F(MVImageEditorTest, APhotoGoneBeforeTheOutputIsNamedAndLeftOutOfTheVideo) {
  const fs::path red = Picture("red.png", kRed);
  const fs::path blue = Picture("blue.png", kBlue);
  const fs::path out = work() / "out";
  fs::create_directories(out);
  LoadClient(false);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(DropOnEditor(editor, {red, blue}));
    const int64_t withBlue = TimelineEnd(Ws());
    fs::remove(blue);
    std::wstring box;
    int boxes = 0;
    AnswerBox(&box, true, &boxes);
    ASSERT_TRUE(Output(editor, L"without-blue", out));
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return boxes > 0; }, kSlow));
    EXPECT_EQ(box, kLeftOut + W(blue));
    EXPECT_EQ(Ws()->getMissingPhotoCount(), 1);
    const int64_t withoutBlue = TimelineEnd(Ws());
    EXPECT_LT(withoutBlue, withBlue);
    // The video is made of what is left.
    ASSERT_TRUE(UiDriver::PumpUntil([] { return !Productions().empty(); }, kSlow));
    ASSERT_TRUE(WaitForMvTab(editor, 0));
    const fs::path video = Productions().front();
    std::istringstream probe(trimora_test::Capture(
        "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + video.string() + "'"));
    double seconds = 0;
    probe >> seconds;
    EXPECT_NEAR(seconds * 1000, static_cast<double>(withoutBlue), 500) << video;
    EXPECT_EQ(boxes, 1);
  }));
}

}  // namespace
}  // namespace zl::test
