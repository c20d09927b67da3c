// The controls of the subtitle and image editors and of the colour and size
// pop-ups, without a window: placement and limits, hit codes, frame changes,
// colour conversions, the slider's ends, and sizes of zero.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "ZLMV/UI/HSLColorPickerUI.h"
#include "ZLMV/UI/ImageEditUI.h"
#include "ZLMV/UI/TextOnImageUI.h"
#include "ZLMV/UI/ValueSliderUI.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/os/paths.h"
#include "platform/trimora/edit_engine.h"
#include "tests/platform/trimora/trimora_test_util.h"
#include "tests/support/test_environment.h"

namespace {

using trimora::MVPhoto;
using trimora::MVSubtitle;

// Builds an opaque test picture of one ARGB value, red by default; the width is cast to size_t
// before the multiply so the pixel count is computed in size_t rather than int.
trimora::PicturePtr Solid(int width, int height, uint32_t argb = 0xFFFF0000) {
  return std::make_shared<const trimora::Picture>(
      width, height, std::vector<uint32_t>(static_cast<std::size_t>(width) * height, argb));
}

// Only text and anchor are set and every other field keeps its default, so a later equality check
// against Subtitle("a") also checks that colour, font and position were left untouched.
MVSubtitle Subtitle(const std::string& text, int anchor = 0) {
  MVSubtitle subtitle;
  subtitle.text = text;
  subtitle.anchor = anchor;
  return subtitle;
}

// Only the event type and the mouse point are filled in, which is all these controls are driven by
// here.
DuiLib::TEventUI Mouse(int type, int x, int y) {
  DuiLib::TEventUI event;
  event.Type = type;
  event.ptMouse = POINT{x, y};
  return event;
}

TEST(TextOnImage, PlaceSubtitleForEveryAnchor) {
  // A 60 x 20 subtitle on this picture: anchor 0 centres it at 100 + (400 - 60) / 2 = 270 and 50 +
  // (200 - 20) / 2 = 140, anchors 2 and 4 put its left at 500 - 60 = 440, and anchor 9 places it
  // by relX and relY, e.g. 100 + 0.25 * 400 = 200.
  const Orvo::SkRect P = Orvo::SkRect::MakeLTRB(100, 50, 500, 250);  // 400 x 200
  struct Row {
    int anchor;
    float relX, relY;  // read by anchor 9
    float left, top;
  };
  // For the last row relX -0.2 gives left 100 - 80 = 20, so the rect ends at 80, off the picture;
  // KeepInside moves it until its right edge is 120, leaving left 60.
  const Row rows[] = {
      {0, 0, 0, 270, 140},        {1, 0, 0, 100, 50},       {2, 0, 0, 440, 50},
      {3, 0, 0, 100, 230},        {4, 0, 0, 440, 230},      {5, 0, 0, 100, 140},
      {6, 0, 0, 270, 50},         {7, 0, 0, 440, 140},      {8, 0, 0, 270, 230},
      {9, 0.25f, 0.5f, 200, 150}, {9, -0.2f, 0.1f, 60, 70},  // less than 20 pixels would show: 20
                                                             // stay on the picture
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "anchor " << row.anchor << " relX " << row.relX);
    MVSubtitle subtitle = Subtitle("x", row.anchor);
    subtitle.relX = row.relX;
    subtitle.relY = row.relY;
    Orvo::SkRect rect = Orvo::SkRect::MakeWH(60, 20);
    TextOnImageUI::PlaceSubtitle(&subtitle, &rect, P);
    EXPECT_FLOAT_EQ(rect.fLeft, row.left);
    EXPECT_FLOAT_EQ(rect.fTop, row.top);
    EXPECT_FLOAT_EQ(rect.width(), 60);
    EXPECT_FLOAT_EQ(rect.height(), 20);
    // The relative position follows every anchor.
    EXPECT_FLOAT_EQ(subtitle.relX, (row.left - 100) / 400);
    EXPECT_FLOAT_EQ(subtitle.relY, (row.top - 50) / 200);
  }
}

// The horizontal and vertical rules differ: across, at least 20 pixels must overlap the picture,
// while down, the whole rect height must fit between P.top and P.bottom.
TEST(TextOnImage, KeepInsideLeavesTwentyPixelsAcrossAndAllOfItDown) {
  const Orvo::SkRect P = Orvo::SkRect::MakeLTRB(100, 50, 500, 250);
  struct Row {
    float left, top;
    float keptLeft, keptTop;
  };
  // The combined row traces both rules: left -300 is raised to 100 + 20 - 60 = 60, and top 400 is
  // lowered to 250 - 20 = 230.
  const Row rows[] = {
      {-100, 100, 60, 100},  // past the left edge: right = P.left + 20
      {490, 100, 480, 100},  // past the right edge: left = P.right - 20
      {200, 240, 200, 230},  // below: ends at P.bottom
      {200, 10, 200, 50},    // above: starts at P.top
      {-300, 400, 60, 230},  // both
      {200, 100, 200, 100},  // inside: unchanged
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.left << "," << row.top);
    Orvo::SkRect rect = Orvo::SkRect::MakeXYWH(row.left, row.top, 60, 20);
    TextOnImageUI::KeepInside(&rect, P);
    EXPECT_FLOAT_EQ(rect.fLeft, row.keptLeft);
    EXPECT_FLOAT_EQ(rect.fTop, row.keptTop);
    EXPECT_FLOAT_EQ(rect.width(), 60);
  }
}

// Selection 2 points at "b"; GetSubtitles drops the item with empty text, so the control renumbers
// its selection to the item's new place.
TEST(TextOnImage, SelectionFollowsItsItemWhenEmptyOnesAreDropped) {
  TextOnImageUI control;
  control.SetSubtitles({Subtitle("a"), Subtitle(""), Subtitle("b")}, 2);
  ASSERT_EQ(control.selected(), 2);
  std::vector<MVSubtitle> out;
  control.GetSubtitles(&out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].text, "b");
  // The index now counts in the list without the empty item.
  EXPECT_EQ(control.selected(), 1);

  // The selected item itself emptied: nothing is selected afterwards.
  control.SetText(L"");
  // Emptying the selected item's text removes it on the next GetSubtitles, leaving only "a" and a
  // selection of -1.
  control.GetSubtitles(&out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(control.selected(), -1);
  // Setters do nothing without a selection.
  control.SetColor(0xFF00FF00);
  control.SetAnchor(4);
  control.SetFont(L"黑体", 99);
  control.GetSubtitles(&out);
  EXPECT_EQ(out[0], Subtitle("a"));

  // Negative index: the first; past the end: none; empty list: none.
  control.SetSubtitles({Subtitle("a"), Subtitle("b")}, -1);
  // A negative index selects the first item; an index past the end or any index into an empty list
  // leaves -1.
  EXPECT_EQ(control.selected(), 0);
  control.SetSubtitles({Subtitle("a")}, 5);
  EXPECT_EQ(control.selected(), -1);
  control.SetSubtitles({}, -1);
  EXPECT_EQ(control.selected(), -1);
}

// Each pair zeroes one size: first the scene width passed to SetPicture, then the control width,
// and layout, delete and reload must still keep relX and relY as finite numbers with relX
// unchanged at 0.5.
TEST(TextOnImage, SizesOfZeroLeaveFinitePositions) {
  // A scene without a size yet, then a control without a size.
  for (const auto& [pictureWidth, controlWidth] : {std::pair{0, 400}, std::pair{1280, 0}}) {
    SCOPED_TRACE(testing::Message() << pictureWidth << " " << controlWidth);
    TextOnImageUI control;
    control.SetPos(RECT{0, 0, controlWidth, 300});
    control.SetPicture(Solid(64, 36), pictureWidth, 720);
    MVSubtitle subtitle = Subtitle("x", 4);
    subtitle.relX = 0.5f;
    subtitle.relY = 0.25f;
    control.SetSubtitles({subtitle}, 0);
    control.LayoutItems();
    control.DeleteSelected();
    control.SetSubtitles({subtitle}, 0);
    std::vector<MVSubtitle> out;
    control.GetSubtitles(&out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(std::isfinite(out[0].relX) && std::isfinite(out[0].relY));
    EXPECT_FLOAT_EQ(out[0].relX, 0.5f);
  }
}

// The fit is computed from the scene size given to SetPicture, not the 192 x 108 pixels: 1920 x
// 1080 in a 960 x 540 control gives reduction 1920 / 960 = 2 and a picture width of 960.
TEST(TextOnImage, PictureIsFittedNeverEnlargedAndFontsShrinkWithIt) {
  TextOnImageUI control;
  control.SetPos(RECT{0, 0, 960, 540});
  control.SetPicture(Solid(192, 108), 1920, 1080);
  control.SetSubtitles({Subtitle("x")}, 0);
  control.LayoutItems();
  EXPECT_FLOAT_EQ(control.reduction(), 2);
  EXPECT_FLOAT_EQ(control.pictureRect().width(), 960);
  // Smaller than the control: its own size, centred.
  control.SetPicture(Solid(10, 10), 320, 180);
  control.LayoutItems();
  EXPECT_FLOAT_EQ(control.reduction(), 1);
  EXPECT_FLOAT_EQ(control.pictureRect().fLeft, 320);
  EXPECT_FLOAT_EQ(control.pictureRect().fTop, 180);
  // An empty picture leaves none.
  control.SetPicture(nullptr, 320, 180);
  // A null picture leaves the control with no picture even though a scene size is passed.
  EXPECT_FALSE(control.HasPicture());
}

// The 400 x 200 scene fills the 400 x 200 control at reduction 1, so picture and control
// coordinates are the same here.
TEST(TextOnImage, DeleteButtonStaysOnThePicture) {
  TextOnImageUI control;
  control.SetPos(RECT{0, 0, 400, 200});
  control.SetPicture(Solid(40, 20), 400, 200);
  control.SetSubtitles({Subtitle("x", 2)}, 0);  // top right: the button would stick out
  control.LayoutItems();
  // Anchor 2 puts the item at the top right corner, where a delete button centred on its corner
  // would stick out; the button is instead pushed back so its right edge is 400 and its top is 0.
  const Orvo::SkRect rect = control.items()[0].rect;
  const Orvo::SkRect button = control.deleteButton();
  EXPECT_FLOAT_EQ(button.fRight, 400);
  EXPECT_FLOAT_EQ(button.fTop, 0);
  EXPECT_FLOAT_EQ(button.width(), 17);
  // The hit codes: kHitDelete on the 17-pixel button, 0 inside the first item's rect, and
  // kHitNothing on the picture away from any item.
  EXPECT_EQ(control.HitTest(POINT{int(button.fLeft) + 8, int(button.fTop) + 8}),
            TextOnImageUI::kHitDelete);
  EXPECT_EQ(control.HitTest(POINT{int(rect.fLeft) + 2, int(rect.fBottom) - 2}), 0);
  EXPECT_EQ(control.HitTest(POINT{5, 190}), TextOnImageUI::kHitNothing);
  // A press on it deletes the item.
  DuiLib::TEventUI press =
      Mouse(DuiLib::UIEVENT_BUTTONDOWN, int(button.fLeft) + 8, int(button.fTop) + 8);
  // A button-down over the delete button removes the item at once and clears the selection; no
  // button-up is needed.
  control.DoEvent(press);
  EXPECT_TRUE(control.items().empty());
  EXPECT_EQ(control.selected(), -1);
}

// A 400 x 200 picture in a 200 x 200 control: I = (0, 50, 200, 150), scale 0.5.
class ImageEditTest : public ::testing::Test {
 protected:
  // The photo is copied into photo_ and the editor gets its address, so crop and rotation changes
  // land in photo_ where the tests read them. photo_ is declared before edit_, so edit_ is
  // destroyed first and never outlives the photo it points to. Layout must follow SetPos for scale
  // and frame to be computed.
  ImageEditUI& Make(const MVPhoto& photo, int width = 400, int height = 200,
                    RECT control = RECT{0, 0, 200, 200}) {
    photo_ = photo;
    edit_ = std::make_unique<ImageEditUI>(&photo_, Solid(width, height));
    edit_->DoInit();
    edit_->SetPos(control);
    edit_->Layout();
    return *edit_;
  }
  MVPhoto photo_;
  std::unique_ptr<ImageEditUI> edit_;
};

// The editor on the engine's picture cache (8 MB here) with a 4000 x 3000
// photo (46 MB at full size): it shows the photo scaled down while the crop
// and the size label count full-size pixels, and nothing of it stays in the
// cache past the cache's limit once the editor is closed.
TEST(ImageEditCacheTest, LargePhotoIsShownScaledAndNotKeptPastTheLimit) {
  namespace fs = std::filesystem;
  // bin/ becomes the program directory and data/engine.json beside it caps the engine's image
  // cache at 8 MB.
  const zl::test::TempDir program;
  fs::create_directories(program.path() / "bin");
  fs::create_directories(program.path() / "data");
  trimora_test::WriteBytes(program.path() / "data" / "engine.json",
                           R"({"imageCache": {"maxMegabytes": 8}})");
  os::SetProgramDirForTesting(base::UTF8ToWide((program.path() / "bin").string()));
  // The UI message loop is created before engine Init and lives for the whole test.
  base::MessageLoopForUI loop;
  trimora::EditEngineFactory* const engine = GetEditEngineFactory();
  ASSERT_TRUE(engine->Init(trimora::EditEngineFactory::kInitDefault));
  auto* cache = engine->GetService<trimora::ImageCache>();
  ASSERT_TRUE(cache);
  constexpr int kWidth = 4000;
  constexpr int kHeight = 3000;
  // 4000 * 3000 * 4 bytes = 48,000,000, the size of the photo decoded at full size.
  constexpr std::size_t kFullSize = std::size_t{kWidth} * kHeight * 4;

  MVPhoto photo;
  photo.path = (program.path() / "photo.jpg").string();
  // The left half is red and the right half blue, so the pixels depend on x alone.
  trimora_test::WritePicture(photo.path, kWidth, kHeight, "jpeg",
                             [](int x, int) { return x < kWidth / 2 ? 0xFFFF0000u : 0xFF0000FFu; });
  {
    // This constructor takes only the photo, so the editor loads the picture from photo.path; the
    // inner block destroys the editor before the cache is checked against its budget.
    ImageEditUI edit(&photo);
    edit.DoInit();
    edit.SetPos(RECT{0, 0, 400, 300});
    ASSERT_TRUE(edit.Layout());
    // The label counts full-size pixels even though the photo is shown in a 400 x 300 control.
    EXPECT_EQ(edit.SizeText(), L"4000x3000");
    edit.Rotate(90);
    ASSERT_TRUE(edit.Layout());
    EXPECT_EQ(edit.SizeText(), L"3000x4000");
    // The right edge dragged to the middle keeps half the turned width.
    EXPECT_TRUE(edit.MoveFrame(ImageEditUI::kHitRight, -int(edit.frame().width() / 2), 0));
    EXPECT_NEAR(photo.cropWidth, kWidth * 3 / 8, 15);
    EXPECT_EQ(photo.cropHeight, kWidth);
    // While the editor is open the cache holds under 12,000,000 bytes, a quarter of the full-size
    // photo.
    EXPECT_LT(cache->cached_bytes(), kFullSize / 4);
  }
  // Once the editor is gone the cache must be within its 8 MB budget; the engine is released
  // before the program directory is reset.
  EXPECT_LE(cache->cached_bytes(), cache->budget_bytes());
  engine->Release();
  os::SetProgramDirForTesting(L"");
}

// The image lies at (0, 50, 200, 150). Codes are -1 inside, 0 to 3 the corners top-left,
// top-right, bottom-left, bottom-right, 4 and 5 the top and bottom edges, 6 and 7 the left and
// right edges, and -2 off the image.
TEST_F(ImageEditTest, HitTestByFramePart) {
  ImageEditUI& edit = Make({});
  ASSERT_FLOAT_EQ(edit.scale(), 0.5f);
  struct Row {
    int x, y, hit;
  };
  const Row rows[] = {
      {100, 100, -1}, {1, 51, 0},     {199, 51, 1},  {1, 149, 2},   {199, 149, 3},
      {100, 50, 4},   {100, 150, 5},  {2, 100, 6},   {198, 100, 7}, {100, 20, -2},
      {100, 199, -2}, {300, 100, -2}, {-5, 100, -2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.x << "," << row.y);
    EXPECT_EQ(edit.HitTest(POINT{row.x, row.y}), row.hit);
  }
}

// Drags are in control pixels and the crop in picture pixels, so at scale 0.5 each drag pixel
// moves the crop by 2: the top-right row's dx -40 and dy 20 give width 400 - 80 = 320 and y 40.
TEST_F(ImageEditTest, FrameChangesStayInsideAndNoSmallerThanFifty) {
  struct Row {
    const char* what;
    MVPhoto start;  // crop in picture pixels
    int hit, dx, dy;
    bool changed;
    int x, y, width, height;  // the crop afterwards
  };
  const auto crop = [](int x, int y, int w, int h) {
    MVPhoto photo;
    photo.cropX = x;
    photo.cropY = y;
    photo.cropWidth = w;
    photo.cropHeight = h;
    return photo;
  };
  // An empty MVPhoto starts as the whole 400 x 200 picture; corners dragged past each other stop
  // at 100 picture pixels, which is kMinFrame's 50 at scale 0.5.
  const Row rows[] = {
      {"whole frame cannot move", {}, -1, 10, 10, false, 0, 0, 400, 200},
      {"moves to the edge", crop(0, 0, 200, 100), -1, 500, 500, true, 200, 100, 200, 100},
      {"top-left past bottom-right", {}, 0, 300, 300, true, 300, 100, 100, 100},
      {"bottom-right past top-left", {}, 3, -300, -300, true, 0, 0, 100, 100},
      {"top-right", {}, 1, -40, 20, true, 0, 40, 320, 160},
      {"bottom-left", {}, 2, 40, -20, true, 80, 0, 320, 160},
      {"top edge ignores dx", {}, 4, 30, 25, true, 0, 50, 400, 150},
      {"bottom edge", {}, 5, 30, -25, true, 0, 0, 400, 150},
      {"left edge ignores dy", {}, 6, 25, 30, true, 50, 0, 350, 200},
      {"right edge", {}, 7, -25, 30, true, 0, 0, 350, 200},
      {"right edge cannot grow past the picture", {}, 7, 25, 0, false, 0, 0, 400, 200},
      {"nothing hit", {}, -2, 25, 25, false, 0, 0, 400, 200},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ImageEditUI& edit = Make(row.start);
    EXPECT_EQ(edit.MoveFrame(row.hit, row.dx, row.dy), row.changed);
    EXPECT_EQ(photo_.cropX, row.x);
    EXPECT_EQ(photo_.cropY, row.y);
    EXPECT_EQ(photo_.cropWidth, row.width);
    EXPECT_EQ(photo_.cropHeight, row.height);
    // kMinFrame bounds the frame on screen, not the crop in picture pixels.
    EXPECT_GE(edit.frame().width(), ImageEditUI::kMinFrame);
    EXPECT_GE(edit.frame().height(), ImageEditUI::kMinFrame);
  }
}

// Rotate(90) both records the turn on the photo and clears the crop, so its four values add up to
// 0.
TEST_F(ImageEditTest, TurnsResetTheCropAndStoredCropsAreMadeValid) {
  MVPhoto start;
  start.cropX = 10;
  start.cropWidth = 20;
  start.cropHeight = 20;
  ImageEditUI& edit = Make(start);
  edit.Rotate(90);
  EXPECT_EQ(photo_.rotation, 90);
  EXPECT_EQ(photo_.cropX + photo_.cropY + photo_.cropWidth + photo_.cropHeight, 0);
  // displayWidth counts pixels of the turned picture, so it becomes the old height of 200.
  edit.Layout();
  EXPECT_EQ(edit.displayWidth(), 200);  // turned: 200 x 400
  EXPECT_EQ(edit.SizeText(), L"200x400");
  // Rotation wraps within 0..270: three more turns of 90 return to 0, and -90 from 0 gives 270.
  for (int i = 0; i < 3; ++i) edit.Rotate(90);
  EXPECT_EQ(photo_.rotation, 0);
  edit.Rotate(-90);
  EXPECT_EQ(photo_.rotation, 270);

  struct Row {
    int x, y, w, h;
    int keptX, keptY, keptW, keptH;
  };
  // Stored crops are corrected when Make builds and lays out the editor: a crop from x 100 that is
  // 900 wide is cut to 400 - 100 = 300, while a start past or before the picture falls back to the
  // whole picture.
  const Row rows[] = {
      {0, 0, 0, 0, 0, 0, 400, 200},        // no crop: the whole picture
      {100, 0, 900, 50, 100, 0, 300, 50},  // wider than the picture: cut to it
      {500, 10, 10, 10, 0, 0, 400, 200},   // starts past the picture
      {-5, 0, 10, 10, 0, 0, 400, 200},     // negative (a damaged project)
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.x << "," << row.w);
    MVPhoto photo;
    photo.cropX = row.x;
    photo.cropY = row.y;
    photo.cropWidth = row.w;
    photo.cropHeight = row.h;
    Make(photo);
    EXPECT_EQ(photo_.cropX, row.keptX);
    EXPECT_EQ(photo_.cropY, row.keptY);
    EXPECT_EQ(photo_.cropWidth, row.keptW);
    EXPECT_EQ(photo_.cropHeight, row.keptH);
  }
}

// Unlike the subtitle control, this editor enlarges a small picture: 100 x 50 in 200 x 200 gives
// scale 2, and a -100 pixel drag of the right edge removes 50 picture pixels.
TEST_F(ImageEditTest, SmallPictureIsEnlargedAndTheLabelCountsPicturePixels) {
  ImageEditUI& edit = Make({}, 100, 50);
  EXPECT_FLOAT_EQ(edit.scale(), 2);
  EXPECT_FLOAT_EQ(edit.imageRect().width(), 200);
  EXPECT_EQ(edit.SizeText(), L"100x50");
  EXPECT_TRUE(edit.MoveFrame(ImageEditUI::kHitRight, -100, 0));
  EXPECT_EQ(edit.SizeText(), L"50x50");
}

TEST_F(ImageEditTest, ControlOfNoSizeOrNoPicturePlacesNothing) {
  // With a control of zero size nothing is laid out or moved, and the scale must still be finite.
  ImageEditUI& edit = Make({}, 400, 200, RECT{0, 0, 0, 0});
  EXPECT_FALSE(edit.Layout());
  EXPECT_FALSE(edit.MoveFrame(ImageEditUI::kHitMove, 5, 5));
  EXPECT_TRUE(std::isfinite(edit.scale()));
  EXPECT_EQ(edit.HitTest(POINT{0, 0}), ImageEditUI::kHitNothing);
  // Once it has a size it lays out.
  edit.SetPos(RECT{0, 0, 200, 200});
  EXPECT_TRUE(edit.Layout());
  EXPECT_FLOAT_EQ(edit.scale(), 0.5f);

  MVPhoto photo;
  // With no picture the layout fails, yet Rotate still records the turn on the photo.
  ImageEditUI empty(&photo, nullptr);
  empty.DoInit();
  empty.SetPos(RECT{0, 0, 200, 200});
  EXPECT_FALSE(empty.Layout());
  empty.Rotate(90);
  EXPECT_EQ(photo.rotation, 90);
}

// Hue, saturation and lightness run from 0 to 1; with saturation 0 the hue is ignored and
// lightness 0.5 comes out as 127 (0x7F) in every channel.
TEST(HSLColor, ConversionsBothWays) {
  struct Row {
    double h, s, l;
    uint32_t rgb;
  };
  const Row rows[] = {
      {0, 1, 0.5, 0xFFFF0000},    {1.0 / 3, 1, 0.5, 0xFF00FF00}, {2.0 / 3, 1, 0.5, 0xFF0000FF},
      {0.25, 0, 0.5, 0xFF7F7F7F}, {0.9, 0, 0.5, 0xFF7F7F7F},     {0, 0, 1, 0xFFFFFFFF},
      {0, 0, 0, 0xFF000000},      {0.5, 1, 0.25, 0xFF007F7F},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.h << " " << row.s << " " << row.l);
    EXPECT_EQ(HSLToRGB(row.h, row.s, row.l), row.rgb);
  }
  struct Back {
    uint8_t r, g, b;
    double h, s, l;
  };
  // Black and white come back with hue 0 and saturation 0.
  const Back backs[] = {
      {255, 0, 0, 0, 1, 0.5},       {255, 255, 255, 0, 0, 1},
      {0, 0, 0, 0, 0, 0},           {0, 255, 0, 1.0 / 3, 1, 0.5},
      {0, 0, 255, 2.0 / 3, 1, 0.5}, {255, 0, 255, 5.0 / 6, 1, 0.5},  // hue below 0 before the wrap
  };
  for (const Back& back : backs) {
    SCOPED_TRACE(testing::Message() << int(back.r) << "," << int(back.g) << "," << int(back.b));
    const HSL hsl = RGBToHSL(back.r, back.g, back.b);
    EXPECT_NEAR(hsl.hue, back.h, 1e-6);
    EXPECT_NEAR(hsl.saturation, back.s, 1e-6);
    EXPECT_NEAR(hsl.lightness, back.l, 1e-6);
  }
  // There and back within a unit per channel.
  for (const uint32_t colour : {0xFF336699u, 0xFFC0FFEEu, 0xFF102030u, 0xFFFEDCBAu}) {
    const HSL hsl = RGBToHSL(uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour));
    const uint32_t back = HSLToRGB(hsl.hue, hsl.saturation, hsl.lightness);
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(int(back >> shift & 0xFF), int(colour >> shift & 0xFF), 1) << std::hex << colour;
  }
}

// A 245 x 200 control holds a 200-pixel-wide square and a bar from 220 to 240; the 20 pixels
// between them belong to neither.
TEST(HSLColor, DragsStopAtTheLastColumnAndRow) {
  HSLColorPickerUI picker;
  picker.SetPos(RECT{0, 0, 245, 200});
  ASSERT_TRUE(picker.Layout());
  EXPECT_FLOAT_EQ(picker.area().width(), 200);
  EXPECT_FLOAT_EQ(picker.bar().fLeft, 220);
  EXPECT_FLOAT_EQ(picker.bar().fRight, 240);

  // In the square x sets the hue and y lowers the saturation; a drag to (900, 900) clamps to
  // column and row 199, giving hue 199/200 and saturation 1/200.
  DuiLib::TEventUI press = Mouse(DuiLib::UIEVENT_BUTTONDOWN, 100, 0);
  picker.DoEvent(press);
  DuiLib::TEventUI past = Mouse(DuiLib::UIEVENT_MOUSEMOVE, 900, 900);
  picker.DoEvent(past);
  EXPECT_NEAR(picker.hsl().hue, 199.0 / 200, 1e-6);
  EXPECT_NEAR(picker.hsl().saturation, 1 - 199.0 / 200, 1e-6);
  DuiLib::TEventUI release = Mouse(DuiLib::UIEVENT_BUTTONUP, 900, 900);
  picker.DoEvent(release);

  // In the bar y lowers the lightness; clamped to row 199 it is 1 - 199/200 = 1/200, so a drag
  // never reaches 0.
  DuiLib::TEventUI bar = Mouse(DuiLib::UIEVENT_BUTTONDOWN, 230, 10);
  picker.DoEvent(bar);
  DuiLib::TEventUI down = Mouse(DuiLib::UIEVENT_MOUSEMOVE, 230, 5000);
  picker.DoEvent(down);
  EXPECT_NEAR(picker.hsl().lightness, 1.0 / 200, 1e-6);
  EXPECT_GT(picker.hsl().lightness, 0);
  picker.DoEvent(release);

  // A press outside both leaves the colour; moves afterwards change nothing.
  const HSL before = picker.hsl();
  // x 210 lies in the gap between square and bar, so no drag starts and the following move is
  // ignored.
  DuiLib::TEventUI outside = Mouse(DuiLib::UIEVENT_BUTTONDOWN, 210, 100);
  picker.DoEvent(outside);
  DuiLib::TEventUI move = Mouse(DuiLib::UIEVENT_MOUSEMOVE, 50, 50);
  picker.DoEvent(move);
  EXPECT_EQ(picker.hsl().hue, before.hue);
  EXPECT_EQ(picker.hsl().lightness, before.lightness);
}

TEST(HSLColor, NoRoomForTheSquareChangesNothing) {
  // The three sizes are empty, too narrow at 40 wide, and without height; each fails layout, and
  // presses, moves and UpdateFromPoint all leave the colour as set.
  for (const RECT rect : {RECT{0, 0, 0, 0}, RECT{0, 0, 40, 100}, RECT{0, 0, 300, 0}}) {
    SCOPED_TRACE(rect.right);
    HSLColorPickerUI picker;
    picker.SetPos(rect);
    picker.SetColor(0xFF336699);
    const HSL before = picker.hsl();
    EXPECT_FALSE(picker.Layout());
    for (int type :
         {DuiLib::UIEVENT_BUTTONDOWN, DuiLib::UIEVENT_MOUSEMOVE, DuiLib::UIEVENT_BUTTONUP}) {
      DuiLib::TEventUI event = Mouse(type, 0, 0);
      picker.DoEvent(event);
    }
    picker.UpdateFromPoint(5, 5);
    EXPECT_EQ(picker.hsl().hue, before.hue);
    EXPECT_TRUE(std::isfinite(picker.hsl().saturation));
  }
}

// Padding 10 on each side of 200 leaves a 180-pixel track; x 100 is (100 - 10) / 180 = 0.5 of it,
// giving 8 + 0.5 * 120 = 68, and points beyond the ends clamp to 8 or 128.
TEST(ValueSlider, EndsOfTheTrackGiveTheRange) {
  ValueSliderUI slider;
  slider.SetMinValue(8);
  slider.SetMaxValue(128);
  slider.SetPadding(RECT{10, 0, 10, 0});
  slider.SetPos(RECT{0, 0, 200, 20});  // track 10..190
  struct Row {
    int x, value;
  };
  for (const Row& row : {Row{10, 8}, Row{190, 128}, Row{-50, 8}, Row{500, 128}, Row{100, 68}}) {
    SCOPED_TRACE(row.x);
    EXPECT_EQ(slider.ValueAt(row.x), row.value);
  }
  // A press sets the value at once, before any move.
  DuiLib::TEventUI press = Mouse(DuiLib::UIEVENT_BUTTONDOWN, 190, 10);
  slider.DoEvent(press);
  EXPECT_EQ(slider.GetValue(), 128);
  DuiLib::TEventUI drag = Mouse(DuiLib::UIEVENT_MOUSEMOVE, 10, 10);
  slider.DoEvent(drag);
  EXPECT_EQ(slider.GetValue(), 8);
  DuiLib::TEventUI release = Mouse(DuiLib::UIEVENT_BUTTONUP, 10, 10);
  slider.DoEvent(release);
  // No drag after the release.
  DuiLib::TEventUI later = Mouse(DuiLib::UIEVENT_MOUSEMOVE, 190, 10);
  slider.DoEvent(later);
  EXPECT_EQ(slider.GetValue(), 8);

  // A track of no width (no layout yet): the minimum, no division.
  ValueSliderUI empty;
  empty.SetMinValue(8);
  empty.SetMaxValue(128);
  EXPECT_EQ(empty.ValueAt(40), 8);
  empty.SetPadding(RECT{30, 0, 30, 0});
  empty.SetPos(RECT{0, 0, 50, 10});  // padding wider than the control
  EXPECT_EQ(empty.ValueAt(25), 8);
}

}  // namespace
