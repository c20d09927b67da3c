// The render layer: colours, images, drawing, text, delegates.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/orvo/color.h"
#include "platform/orvo/delegate.h"
#include "platform/orvo/event_sets.h"
#include "platform/orvo/font_system.h"
#include "platform/orvo/graphics_context.h"
#include "platform/orvo/image.h"
#include "platform/orvo/image_cache.h"
#include "platform/orvo/text_flags.h"
#include "platform/orvo/text_layout.h"
#include "tests/support/test_environment.h"

namespace Orvo {
namespace {

// Accepts #AARRGGBB, #RRGGBB (alpha becomes FF) and 0xAARRGGBB; refuses five digits, a missing
// prefix, a non-hex digit and the empty string.
TEST(ColorTest, ParsesTheSkinNotations) {
  struct Case {
    const wchar_t* text;
    bool ok;
    ARGB color;
  } cases[] = {
      {L"#FF336699", true, 0xFF336699},
      {L"#336699", true, 0xFF336699},
      {L"0x80FFFFFF", true, 0x80FFFFFF},
      {L"#33669", false, 0},
      {L"336699", false, 0},
      {L"#FF33669Z", false, 0},
      {L"", false, 0},
  };
  for (const Case& c : cases) {
    ARGB color = 0;
    EXPECT_EQ(ParseColor(c.text, &color), c.ok) << c.text;
    // The colour is compared only when parsing succeeds; after a failure its value is not checked.
    if (c.ok) {
      EXPECT_EQ(color, c.color) << c.text;
    }
  }
}

TEST(ImageTest, PixelsSurviveAPngRoundTripAndTheCacheSharesImages) {
  zl::test::TempDir dir;
  // One opaque red, one half-alpha green, one fully transparent, and one blue pixel, to check
  // alpha survives the PNG.
  const uint32_t pixels[] = {0xFFFF0000, 0x8000FF00, 0x00000000, 0xFF0000FF};
  auto image = Image::FromPixels(pixels, 2, 2, 2);
  ASSERT_TRUE(image);
  const std::string path = (dir.path() / "p.png").string();
  ASSERT_TRUE(image->writePng(path));
  auto loaded = ImageCache::Get().Load(path);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(loaded->pixel(1, 0), 0x8000FF00u) << "straight alpha comes back";
  EXPECT_EQ(loaded->pixel(0, 1), 0u);
  // A second load of the same path gives the same image object from the cache.
  EXPECT_EQ(ImageCache::Get().Load(path), loaded);
  EXPECT_EQ(ImageCache::Get().Load((dir.path() / "missing.png").string()), nullptr);
  // A missing file gives null both through the cache and through a direct load.
  EXPECT_EQ(Image::Load((dir.path() / "missing.png").string()), nullptr);
}

TEST(ImageTest, AdoptsOnlyArgbImageSurfaces) {
  // The adopted image takes the surface's size and can be drawn on, the fill reaching its last
  // pixel.
  auto adopted = Image::Adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 12, 7));
  ASSERT_NE(adopted, nullptr);
  EXPECT_EQ(adopted->width(), 12);
  EXPECT_EQ(adopted->height(), 7);
  GraphicsContext(*adopted).fillRect(SkRect::MakeWH(12, 7), 0xFF336699);
  EXPECT_EQ(adopted->pixel(11, 6), 0xFF336699u);
  // Refused (and released: the leak checker sees to that).
  EXPECT_EQ(Image::Adopt(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 12, 7)), nullptr);
  EXPECT_EQ(Image::Adopt(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr)),
            nullptr);
  // A negative width gives a failed cairo surface, which is refused too.
  EXPECT_EQ(Image::Adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, -1, 7)), nullptr);
  EXPECT_EQ(Image::Adopt(nullptr), nullptr);
}

TEST(GraphicsContextTest, RoundedRectanglesLimitTheirRadiusToHalfTheShorterSide) {
  auto image = Image::Create(40, 20);
  GraphicsContext context(*image);
  // A radius of 100 is clamped to 10, half of the 20-pixel height.
  context.fillRoundRect(SkRect::MakeWH(40, 20), 100, 100, 0xFF000000);
  // A radius of 10 (half of 20): the ends are half circles.
  EXPECT_EQ(AlphaOf(image->pixel(0, 0)), 0);
  EXPECT_EQ(image->pixel(1, 10), 0xFF000000u);
  EXPECT_EQ(image->pixel(20, 1), 0xFF000000u);
  EXPECT_EQ(AlphaOf(image->pixel(39, 1)), 0);
}

TEST(GraphicsContextTest, NineSliceCornersHoleAndAlpha) {
  // A 9 by 9 red image with a blue 3 by 3 centre covering 3 to 6.
  auto source = Image::Create(9, 9);
  {
    GraphicsContext context(*source);
    context.fillRect(SkRect::MakeWH(9, 9), 0xFFFF0000);
    context.fillRect(SkRect::MakeLTRB(3, 3, 6, 6), 0xFF0000FF);
  }
  auto target = Image::Create(60, 30);
  GraphicsContext context(*target);
  ImageDrawOptions options;
  options.corners = ImageCorners{3, 3, 3, 3};
  // Corners of 3 keep a three-pixel red frame at any size: at width 60 the blue runs from x = 3 to
  // x = 56, and x = 57 is frame again.
  context.drawImage(*source, SkRect::MakeWH(60, 30), options);
  EXPECT_EQ(target->pixel(2, 2), 0xFFFF0000u);
  EXPECT_EQ(target->pixel(3, 15), 0xFF0000FFu) << "the frame stays three pixels wide";
  EXPECT_EQ(target->pixel(56, 15), 0xFF0000FFu);
  EXPECT_EQ(target->pixel(57, 15), 0xFFFF0000u);
  context.clear(0);
  // With hole set the centre is skipped, and alpha 128 scales what is drawn, within 1 for
  // rounding.
  options.hole = true;
  options.alpha = 128;
  context.drawImage(*source, SkRect::MakeWH(60, 30), options);
  EXPECT_EQ(AlphaOf(target->pixel(30, 15)), 0) << "no centre";
  EXPECT_NEAR(AlphaOf(target->pixel(1, 1)), 128, 1);
}

TEST(TextTest, MeasuresChineseTextWrapsAndEllipsizesWithoutADisplay) {
  Font font;
  font.family = L"Noto Sans CJK SC";
  font.size = 14;
  // Widths are measured without a window or display.
  const SkSize one = GraphicsContext::measureTextSize(L"上传", font);
  const SkSize two = GraphicsContext::measureTextSize(L"上传上传", font);
  EXPECT_GT(one.width(), 20);
  EXPECT_NEAR(two.width(), 2 * one.width(), 2);
  EXPECT_GT(one.height(), 14);
  // The wrap width fits exactly four characters, so eight of them take two lines.
  const SkSize wrapped = GraphicsContext::measureTextSize(L"上传上传上传上传", font, kTextWordBreak,
                                                          static_cast<int>(two.width()) + 1);
  EXPECT_NEAR(wrapped.height(), 2 * one.height(), 1);
  TextLayout layout;
  layout.setFlags(kTextSingleLine | kTextEndEllipsis);
  layout.setFont(font);
  layout.setText(L"上传上传上传上传上传");
  // Ten characters do not fit in 60 pixels on one line, so the text is cut with an ellipsis and
  // stays on a single line.
  layout.setBox(60, 20);
  EXPECT_LE(layout.size().width(), 60);
  EXPECT_EQ(layout.lineCount(), 1);
}

TEST(TextTest, ChineseFaceNamesFollowTheShippedAliases) {
  // ZL_SOURCE_DIR names the source tree, where the shipped alias file lives.
  ASSERT_TRUE(FontSystem::LoadAliasFile(std::string(ZL_SOURCE_DIR) + "/data/zl-fonts.conf"));
  Font yahei;
  yahei.family = L"微软雅黑";
  Font noto;
  noto.family = L"Noto Sans CJK SC";
  const std::wstring text = L"Upload 上传视频 123";
  // Equal widths show both names resolve to the same face once the aliases are loaded.
  EXPECT_EQ(GraphicsContext::measureTextSize(text, yahei).width(),
            GraphicsContext::measureTextSize(text, noto).width());
}

TEST(TextTest, CaretsAndHitsUseCharacterIndexes) {
  Font font;
  font.size = 16;
  TextLayout layout;
  layout.setFlags(kTextSingleLine);
  layout.setFont(font);
  layout.setText(L"上a传");
  // Caret indexes count characters, so index 1 sits after "上" and index 2 after "a".
  const SkRect second = layout.caretRect(1);
  const SkRect third = layout.caretRect(2);
  EXPECT_GT(second.fLeft, 0);
  EXPECT_GT(third.fLeft, second.fLeft);
  // A point just right of caret 2 hits index 2; a point far right hits 3, the text length.
  EXPECT_EQ(layout.hitTest(third.fLeft + 1, 5), 2u);
  EXPECT_EQ(layout.hitTest(1000, 5), 3u);
  // The selection is one line, from the first caret to the last.
  float left = 1e9f, right = 0;
  for (const SkRect& part : layout.selectionRects(0, 3)) {
    EXPECT_EQ(part.fTop, second.fTop);
    left = std::min(left, part.fLeft);
    right = std::max(right, part.fRight);
  }
  // The selection of all three characters starts at 0 and ends at the caret after the last one.
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, layout.caretRect(3).fLeft);
}

TEST(DelegateTest, HandlersMayChangeTheSourceWhileItRuns) {
  std::vector<std::string> calls;
  CEventSource source;
  auto second = MakeDelegate(std::function<bool(void*)>([&](void*) {
    calls.push_back("second");
    return true;
  }));
  auto first = MakeDelegate(std::function<bool(void*)>([&](void*) {
    calls.push_back("first");
    // The second handler is removed while the source is firing and must not run in this call.
    source -= second;  // unsubscribes the next handler before it runs
    return true;
  }));
  source += first;
  source += second;
  // One handler is left afterwards.
  EXPECT_TRUE(source(nullptr));
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
  EXPECT_EQ(source.size(), 1u);

  // Now the order is first, stop, second; first removes second again, and stop answers false.
  auto stop = MakeDelegate(std::function<bool(void*)>([](void*) { return false; }));
  source += stop;
  source += second;
  calls.clear();
  // The false answer stops the call, and the source returns false.
  EXPECT_FALSE(source(nullptr)) << "a false answer stops the rest";
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

TEST(DelegateTest, AHandlerMayDestroyTheSourceItRunsFrom) {
  auto source = std::make_unique<CEventSource>();
  bool after = false;
  *source += MakeDelegate(std::function<bool(void*)>([&](void*) {
    // The handler destroys the source it runs from; the call must end without running the next
    // handler.
    source.reset();
    return true;
  }));
  *source += MakeDelegate(std::function<bool(void*)>([&](void*) {
    after = true;
    return true;
  }));
  (*source)(nullptr);
  EXPECT_FALSE(source);
  EXPECT_FALSE(after);
}

struct Receiver {
  // Reads the int that the event's param points to, so callers must pass an int.
  bool OnEvent(void* param) {
    seen.push_back(*static_cast<int*>(param));
    return true;
  }
  std::vector<int> seen;
};

TEST(DelegateTest, NamedEventsReachMethodDelegatesUntilUnsubscribed) {
  CEventSetsBase events;
  Receiver receiver;
  EXPECT_TRUE(events.Subscribe(L"click", MakeDelegate(&receiver, &Receiver::OnEvent)));
  int value = 7;
  // Firing a name without subscribers still returns true.
  EXPECT_TRUE(events.FireEvent(L"click", &value));
  EXPECT_TRUE(events.FireEvent(L"other", &value));
  EXPECT_EQ(receiver.seen, (std::vector<int>{7}));
  // A freshly made delegate for the same object and method matches the subscribed one, so it can
  // unsubscribe.
  EXPECT_TRUE(events.UnSubscribe(L"click", MakeDelegate(&receiver, &Receiver::OnEvent)));
  EXPECT_FALSE(events.HasSubscribers(L"click"));
  // After unsubscribing, the event reaches no one, and the count stays at one.
  events.FireEvent(L"click", &value);
  EXPECT_EQ(receiver.seen.size(), 1u);
}

}  // namespace
}  // namespace Orvo
