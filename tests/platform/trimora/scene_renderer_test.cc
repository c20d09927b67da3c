/*
 * Tests SceneRenderer, which draws one moment of a scene model onto a cairo target, and
 * ScenePictures, which decodes and holds photos for it. FixedPictures feeds the renderer pictures
 * by index from a map. Model builds a 320 x 180 scene of 1000 ms photos with 200 ms transitions.
 * Frame draws into an ARGB32 surface and reads pixels back as 0xAARRGGBB values. Colour checks go
 * through NearColour with a small tolerance, because scaling and blending can move channels by a
 * few steps. The ScenePictures tests write real PNG files into a temporary folder.
 */
#include "platform/trimora/scene_renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "platform/trimora/scene_pictures.h"
#include "tests/platform/trimora/trimora_test_util.h"
#include "tests/support/colours.h"
#include "tests/support/test_environment.h"

namespace {

using trimora::MVPhoto;
using trimora::MVSubtitle;
using trimora::Picture;
using trimora::SceneModel;
using trimora::ScenePicture;
using trimora::SceneRenderer;
using trimora::Transition;
using trimora_test::NearColour;

// Opaque black, what the renderer leaves wherever no photo covers the frame.
constexpr uint32_t kBlack = 0xFF000000;
constexpr int kSceneWidth = 320;
constexpr int kSceneHeight = 180;

// Fills the buffer row by row at index y * width + x from colour(x, y); the natural size given
// equals the picture's own size.
ScenePicture MakePicture(int width, int height, const std::function<uint32_t(int, int)>& colour) {
  std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[static_cast<std::size_t>(y) * width + x] = colour(x, y);
  return {std::make_shared<const Picture>(width, height, std::move(pixels)), width, height};
}

class FixedPictures : public trimora::ScenePictureSource {
 public:
  // An index not in the map gives an empty ScenePicture, which the renderer draws as black, as
  // UndecodablePhotoShowsBlack shows.
  ScenePicture Photo(int index) override {
    const auto found = photos.find(index);
    return found == photos.end() ? ScenePicture{} : found->second;
  }
  ScenePicture TitleImage() override { return title; }

  std::map<int, ScenePicture> photos;
  ScenePicture title;
};

// A frame of the target size; pixels as 0xAARRGGBB.
class Frame {
 public:
  // The surface is the target size; SceneRenderer::Draw fits the scene's own size into it.
  Frame(int width, int height)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {}
  ~Frame() { cairo_surface_destroy(surface_); }

  // Each call draws with a fresh context and flushes before returning, so At reads the finished
  // pixels.
  void Draw(const SceneModel& model, int64_t ms, trimora::ScenePictureSource& pictures) {
    cairo_t* cr = cairo_create(surface_);
    SceneRenderer::Draw(cr, cairo_image_surface_get_width(surface_),
                        cairo_image_surface_get_height(surface_), model, ms, pictures);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
  }
  // Steps rows by the surface stride, since rows can be padded; x and y must lie inside the frame.
  uint32_t At(int x, int y) const {
    const auto* row = cairo_image_surface_get_data(surface_) +
                      static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const uint32_t*>(row)[x];
  }
  // Counts the pixels passing test in the half-open box [left, right) x [top, bottom).
  int Count(const std::function<bool(uint32_t)>& test, int left, int top, int right,
            int bottom) const {
    int count = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) count += test(At(x, y)) ? 1 : 0;
    return count;
  }

 private:
  cairo_surface_t* surface_;
};

// Every photo gets the same transition and empty from and to motions. Photo 1 starts at 1000 ms
// and its 200 ms transition runs to 1200 ms.
SceneModel Model(std::vector<MVPhoto> photos, Transition transition = Transition::kNone) {
  SceneModel model;
  model.params.width = kSceneWidth;
  model.params.height = kSceneHeight;
  model.params.photoDuration = 1000;
  model.params.transitionDuration = 200;
  model.photos = std::move(photos);
  model.motions.assign(model.photos.size(), trimora::PhotoMotion{transition, {}, {}});
  return model;
}

// A crop size of 0 leaves that side open; the case with width 0 shows the whole width being taken.
MVPhoto Photo(int rotation = 0, int x = 0, int y = 0, int w = 0, int h = 0) {
  MVPhoto photo;
  photo.path = "photo";
  photo.rotation = rotation;
  photo.cropX = x;
  photo.cropY = y;
  photo.cropWidth = w;
  photo.cropHeight = h;
  return photo;
}

// A 200 x 100 picture: left half red, right half blue.
ScenePicture Halves() {
  return MakePicture(200, 100, [](int x, int) { return x < 100 ? kRed : kBlue; });
}

// Fitting 200 x 100 into 320 x 180 scales by min(1.6, 1.8) = 1.6, so the seam at x 100 lands on
// the centre x 160. Crops count in the turned picture. Turned 90 gives 100 x 200 with blue at the
// bottom; turned 270 gives red there. A crop at x 500 misses the picture entirely. A crop from x
// 150 with width 900 is cut to 150..200, which is blue.
TEST(SceneRendererTest, TurnedAndCroppedPhotosShowTheChosenPart) {
  const struct {
    const char* name;
    MVPhoto photo;
    uint32_t centre;
  } cases[] = {
      {"whole picture, centre on the seam: left red", Photo(), kRed},
      {"right half", Photo(0, 100, 0, 100, 100), kBlue},
      {"left half", Photo(0, 0, 0, 100, 100), kRed},
      {"turned 180, right half", Photo(180, 100, 0, 100, 100), kRed},
      {"turned 90, bottom half", Photo(90, 0, 100, 100, 100), kBlue},
      {"turned 270, bottom half", Photo(270, 0, 100, 100, 100), kRed},
      {"turned 90, width 0 takes the whole width", Photo(90, 0, 120, 0, 50), kBlue},
      {"crop beyond the picture shows black", Photo(0, 500, 0, 10, 10), kBlack},
      {"crop wider than the picture is cut", Photo(0, 150, 0, 900, 100), kBlue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixedPictures pictures;
    pictures.photos[0] = Halves();
    Frame frame(kSceneWidth, kSceneHeight);
    // 500 ms lies inside photo 0's 1000 ms, clear of any transition.
    frame.Draw(Model({c.photo}), 500, pictures);
    // Left of the centre for the seam case; the crops are one colour.
    EXPECT_TRUE(NearColour(frame.At(kSceneWidth / 2 - 8, kSceneHeight / 2), c.centre, 8))
        << std::hex << frame.At(kSceneWidth / 2 - 8, kSceneHeight / 2);
  }
}

// 100 x 100 scales by 1.8 to 180 x 180, centred on x 70..250, so x 5 and x 315 fall in the bars.
// In the second case the scene scales by 200 / 320 = 0.625 to 200 x 112.5, leaving about 44 rows
// of bar above y 10.
TEST(SceneRendererTest, PhotoIsFittedOnBlackAndSceneFitsTheTarget) {
  FixedPictures pictures;
  // A square red picture in a 16:9 scene: black bars left and right.
  pictures.photos[0] = MakePicture(100, 100, [](int, int) { return kRed; });
  Frame frame(kSceneWidth, kSceneHeight);
  frame.Draw(Model({Photo()}), 500, pictures);
  EXPECT_EQ(frame.At(5, kSceneHeight / 2), kBlack);
  EXPECT_TRUE(NearColour(frame.At(kSceneWidth / 2, kSceneHeight / 2), kRed, 4));
  EXPECT_EQ(frame.At(kSceneWidth - 5, kSceneHeight / 2), kBlack);
  // A 16:9 scene in a square target: bars above and below.
  FixedPictures wide;
  wide.photos[0] = MakePicture(160, 90, [](int, int) { return kRed; });
  Frame square(200, 200);
  square.Draw(Model({Photo()}), 500, wide);
  EXPECT_EQ(square.At(100, 10), kBlack);
  EXPECT_TRUE(NearColour(square.At(100, 100), kRed, 4));
}

TEST(SceneRendererTest, UndecodablePhotoShowsBlack) {
  FixedPictures pictures;  // no picture for photo 0
  Frame frame(kSceneWidth, kSceneHeight);
  frame.Draw(Model({Photo()}), 500, pictures);
  // With no picture, not one pixel may be anything but black.
  EXPECT_EQ(frame.Count([](uint32_t c) { return c != kBlack; }, 0, 0, kSceneWidth, kSceneHeight),
            0);
}

TEST(SceneRendererTest, TransitionFillsTheFirstPartOfAnEntry) {
  // For each kind, 1100 ms is halfway into the transition that ends at 1200 ms; by 1250 only photo
  // 1 remains. PhotosAt lists the entering photo before the leaving one.
  for (Transition kind : {Transition::kFade, Transition::kSlide, Transition::kZoom}) {
    SCOPED_TRACE(static_cast<int>(kind));
    FixedPictures pictures;
    pictures.photos[0] = MakePicture(160, 90, [](int, int) { return kRed; });
    pictures.photos[1] = MakePicture(160, 90, [](int, int) { return kBlue; });
    MVPhoto second = Photo();
    second.path = "other";
    const SceneModel model = Model({Photo(), second}, kind);
    Frame frame(kSceneWidth, kSceneHeight);
    // Halfway through the 200 ms transition into photo 1: both show.
    frame.Draw(model, 1100, pictures);
    // A channel above 40 counts as present, which tolerates blending and the black bars.
    const auto reddish = [](uint32_t c) { return ((c >> 16) & 0xFF) > 40; };
    const auto bluish = [](uint32_t c) { return (c & 0xFF) > 40; };
    EXPECT_GT(frame.Count(reddish, 0, 0, kSceneWidth, kSceneHeight), 0);
    EXPECT_GT(frame.Count(bluish, 0, 0, kSceneWidth, kSceneHeight), 0);
    // After it only the new photo.
    frame.Draw(model, 1250, pictures);
    EXPECT_EQ(frame.Count(reddish, 0, 0, kSceneWidth, kSceneHeight), 0);
    EXPECT_TRUE(NearColour(frame.At(kSceneWidth / 2, kSceneHeight / 2), kBlue, 4));
    EXPECT_EQ(trimora::SceneRenderer::PhotosAt(model, 1100), (std::vector<int>{1, 0}));
    EXPECT_EQ(trimora::SceneRenderer::PhotosAt(model, 1250), (std::vector<int>{1}));
  }
}

TEST(SceneRendererTest, TintLiesOverThePhoto) {
  FixedPictures pictures;
  pictures.photos[0] = MakePicture(160, 90, [](int, int) { return kWhite; });
  SceneModel model = Model({Photo()});
  // Alpha 0x80 of black over white leaves 255 * (255 - 128) / 255 = 127, that is 0x7F in each
  // channel.
  model.params.tint = 0x80000000;
  Frame frame(kSceneWidth, kSceneHeight);
  frame.Draw(model, 500, pictures);
  EXPECT_TRUE(NearColour(frame.At(kSceneWidth / 2, kSceneHeight / 2), 0xFF7F7F7F, 3));
}

// For a 100 x 20 text: anchor 0 centres it at (320 - 100) / 2 = 110 and (180 - 20) / 2 = 80.
// Anchors 1 to 8 take the corners and edge middles, e.g. 4 is bottom right at 220, 160. Anchor 9
// puts the top left at relX and relY of the picture size: 0.5 * 320 = 160 and 0.25 * 180 = 45. The
// unknown anchor 42 falls back to the centre.
TEST(SceneRendererTest, PlaceSubtitleFollowsTheAnchor) {
  // A 100 x 20 text in a 320 x 180 picture.
  const struct {
    int anchor;
    float relX, relY;
    int left, top;
  } cases[] = {
      {0, 0, 0, 110, 80},  {1, 0, 0, 0, 0},         {2, 0, 0, 220, 0}, {3, 0, 0, 0, 160},
      {4, 0, 0, 220, 160}, {5, 0, 0, 0, 80},        {6, 0, 0, 110, 0}, {7, 0, 0, 220, 80},
      {8, 0, 0, 110, 160}, {9, .5f, .25f, 160, 45}, {9, 0, 0, 0, 0},   {42, 0, 0, 110, 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.anchor);
    MVSubtitle subtitle;
    subtitle.anchor = c.anchor;
    subtitle.relX = c.relX;
    subtitle.relY = c.relY;
    int left = -1;
    int top = -1;
    // Both outputs start at -1, so a case that left them unset would fail.
    SceneRenderer::PlaceSubtitle(subtitle, 100, 20, kSceneWidth, kSceneHeight, &left, &top);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(top, c.top);
  }
}

TEST(SceneRendererTest, SubtitlesAreDrawnWhereTheyAreAnchoredInSceneSize) {
  FixedPictures pictures;
  pictures.photos[0] = MakePicture(160, 90, [](int, int) { return kBlack; });
  const auto draw = [&](int anchor, int size, Frame& frame) {
    MVPhoto photo = Photo();
    MVSubtitle text;
    text.text = "字";
    text.color = kWhite;
    text.fontSize = size;
    text.anchor = anchor;
    photo.subtitles = {text};
    SceneModel model = Model({photo});
    model.params.width = 1280;  // drawn at a quarter of the scene's size
    model.params.height = 720;
    frame.Draw(model, 500, pictures);
  };
  // The text is white on a black photo, so a blue channel above 128 marks text.
  const auto light = [](uint32_t c) { return (c & 0xFF) > 128; };
  // A 400-pixel character in the bottom right of a 1280 x 720 scene covers
  // about 100 x 100 pixels of the bottom-right quarter of the 320 x 180 frame.
  Frame big(kSceneWidth, kSceneHeight);
  draw(4, 400, big);
  // Over 1000 light pixels sit in the bottom-right quarter, and none in the left half or the top
  // quarter.
  EXPECT_GT(big.Count(light, kSceneWidth / 2, kSceneHeight / 2, kSceneWidth, kSceneHeight), 1000);
  EXPECT_EQ(big.Count(light, 0, 0, kSceneWidth / 2, kSceneHeight), 0);
  EXPECT_EQ(big.Count(light, 0, 0, kSceneWidth, kSceneHeight / 4), 0);
  // Sizes are clamped to 4..400.
  Frame huge(kSceneWidth, kSceneHeight);
  // 9000 is clamped to 400, so it must light exactly as many pixels as the 400 case.
  draw(4, 9000, huge);
  EXPECT_EQ(huge.Count(light, 0, 0, kSceneWidth, kSceneHeight),
            big.Count(light, 0, 0, kSceneWidth, kSceneHeight));
  Frame four(kSceneWidth, kSceneHeight);
  Frame tiny(kSceneWidth, kSceneHeight);
  draw(1, 4, four);
  // -5 is clamped up to 4. Anchor 1 is top left, so the size-4 text shows within the first 8 x 8
  // pixels.
  draw(1, -5, tiny);
  const auto lit = [](uint32_t c) { return (c & 0xFF) > 0; };
  EXPECT_GT(four.Count(lit, 0, 0, 8, 8), 0);
  EXPECT_EQ(tiny.Count(lit, 0, 0, kSceneWidth, kSceneHeight),
            four.Count(lit, 0, 0, kSceneWidth, kSceneHeight));
}

TEST(SceneRendererTest, TitleShowsItsPictureAndTexts) {
  FixedPictures pictures;
  pictures.title = MakePicture(64, 36, [](int, int) { return 0xFF00FF00; });
  pictures.photos[0] = MakePicture(160, 90, [](int, int) { return kRed; });
  SceneModel model = Model({Photo()});
  // A 500 ms title comes before the 1000 ms photo, so the video lasts 1500 ms. At 100 ms the title
  // shows; at 1000 ms the video is 500 ms into photo 0.
  model.params.titleDuration = 500;
  model.titleShown = true;
  EXPECT_EQ(model.Duration(), 1500);
  Frame frame(kSceneWidth, kSceneHeight);
  frame.Draw(model, 100, pictures);
  EXPECT_TRUE(NearColour(frame.At(kSceneWidth / 2, kSceneHeight / 2), 0xFF00FF00, 4));
  // Its picture keeps its size (never enlarged): black around it.
  EXPECT_EQ(frame.At(10, 10), kBlack);
  frame.Draw(model, 1000, pictures);
  EXPECT_TRUE(NearColour(frame.At(kSceneWidth / 2, kSceneHeight / 2), kRed, 4));
}

// Five 400 x 200 PNGs and a sixth file that is not a picture.
TEST(ScenePicturesTest, KeepsAtMostItsCapacityAndTheNaturalSize) {
  zl::test::TempDir dir;
  SceneModel model;
  for (int i = 0; i < 5; ++i) {
    const auto path = dir.path() / ("p" + std::to_string(i) + ".png");
    trimora_test::WritePicture(path, 400, 200, "png", [](int, int) { return kRed; });
    MVPhoto photo;
    photo.path = path.string();
    model.photos.push_back(photo);
  }
  MVPhoto broken;
  broken.path = (dir.path() / "broken.png").string();
  trimora_test::WriteBytes(broken.path, "not a picture");
  model.photos.push_back(broken);
  // With capacity 3 and a 100 x 100 bound, each 400 x 200 photo shrinks to 100 x 50, keeping its
  // aspect, while the natural size stays 400 x 200. Index 5 is the broken file and 6 lies past the
  // list; both give no picture.
  trimora::ScenePictures pictures(3, 100, 100);
  pictures.SetModel(&model);
  for (int i = 0; i < 5; ++i) {
    const ScenePicture picture = pictures.Photo(i);
    ASSERT_TRUE(picture.picture);
    EXPECT_EQ(picture.picture->width(), 100);
    EXPECT_EQ(picture.picture->height(), 50);
    EXPECT_EQ(picture.naturalWidth, 400);
    EXPECT_EQ(picture.naturalHeight, 200);
    EXPECT_LE(pictures.size(), 3u);
  }
  EXPECT_FALSE(pictures.Photo(5).picture);
  EXPECT_FALSE(pictures.Photo(6).picture);
}

TEST(ScenePicturesTest, PrefetchDecodesTheNextPhotoWithinTheCapacity) {
  zl::test::TempDir dir;
  SceneModel model;
  model.params.photoDuration = 1000;
  const uint32_t colours[] = {kRed, kBlue, kRed, kBlue};
  for (uint32_t colour : colours) {
    const auto path = dir.path() / ("p" + std::to_string(model.photos.size()) + ".png");
    trimora_test::WritePicture(path, 64, 32, "png", [colour](int, int) { return colour; });
    MVPhoto photo;
    photo.path = path.string();
    model.photos.push_back(photo);
  }
  // Four 64 x 32 photos alternating red and blue, each shown for 1000 ms.
  trimora::ScenePictures pictures(3, 64, 64);
  pictures.SetModel(&model);
  ASSERT_TRUE(pictures.Photo(0).picture);
  // Showing photo 0: photo 1 is decoded ahead, once.
  pictures.Prefetch(model, 500);
  // Photo 0 was asked for, and prefetch added photo 1, making 2; a second prefetch within the same
  // photo adds nothing.
  EXPECT_EQ(pictures.size(), 2u);
  pictures.Prefetch(model, 600);
  EXPECT_EQ(pictures.size(), 2u);
  const ScenePicture next = pictures.Photo(1);
  ASSERT_TRUE(next.picture);
  EXPECT_TRUE(NearColour(next.picture->PixelAt(10, 10), kBlue, 2));
  // Through the whole video the photos held never pass the capacity, and the
  // last photo has nothing after it.
  for (int64_t ms = 0; ms < 4000; ms += 100) {
    const int index = model.EntryAt(ms).index;
    ASSERT_TRUE(pictures.Photo(index).picture) << ms;
    pictures.Prefetch(model, ms);
    EXPECT_LE(pictures.size(), 3u) << ms;
  }
  // Too small a capacity for a photo besides those on screen: no prefetch.
  trimora::ScenePictures small(2, 64, 64);
  small.SetModel(&model);
  small.Prefetch(model, 0);
  // Nothing was asked through Photo, so a size of 0 shows Prefetch itself decoded nothing.
  EXPECT_EQ(small.size(), 0u);
}

}  // namespace
