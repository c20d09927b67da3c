// The shipped templates' title frames: the title text the scene draws lands
// on plain background, clear of the title picture's own word and frame.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/fundo/strings.h"
#include "platform/orvo/font_system.h"
#include "platform/trimora/scene_renderer.h"
#include "platform/trimora/scene_script.h"
#include "tests/platform/trimora/trimora_test_util.h"
#include "tests/support/test_environment.h"

namespace {

namespace fs = std::filesystem;

// A picture source holding only a title picture; every photo index gives an empty picture.
class TitleOnly : public trimora::ScenePictureSource {
 public:
  explicit TitleOnly(trimora::ScenePicture title) : title_(std::move(title)) {}
  trimora::ScenePicture Photo(int) override { return {}; }
  trimora::ScenePicture TitleImage() override { return title_; }

 private:
  trimora::ScenePicture title_;
};

// Decodes with gdk-pixbuf and drops the pixbuf reference after conversion. An unreadable file
// gives an empty ScenePicture, and the natural size is the file's own size.
trimora::ScenePicture ReadPicture(const std::string& path) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (!pixbuf) return {};
  trimora::ScenePicture picture{trimora::PictureFromPixbuf(pixbuf), gdk_pixbuf_get_width(pixbuf),
                                gdk_pixbuf_get_height(pixbuf)};
  g_object_unref(pixbuf);
  return picture;
}

// One frame of the scene, as 0xAARRGGBB pixels.
class TitleFrame {
 public:
  // Draws once, at construction, at the scene's own size, so frame pixels and scene pixels match
  // one to one. Copying is deleted because the frame owns its surface and frees it in the
  // destructor.
  TitleFrame(const trimora::SceneModel& model, int64_t ms, trimora::ScenePictureSource& pictures)
      : width_(model.params.width),
        surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, model.params.height)) {
    cairo_t* cr = cairo_create(surface_);
    trimora::SceneRenderer::Draw(cr, width_, model.params.height, model, ms, pictures);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
  }
  ~TitleFrame() { cairo_surface_destroy(surface_); }
  TitleFrame(const TitleFrame&) = delete;
  TitleFrame& operator=(const TitleFrame&) = delete;

  uint32_t At(int x, int y) const {
    const unsigned char* row =
        cairo_image_surface_get_data(surface_) +
        static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const uint32_t*>(row)[x];
  }

 private:
  const int width_;
  cairo_surface_t* const surface_;
};

// For each template with a title picture and title texts, the middle of the title is drawn twice,
// without and then with the texts. The pixels that differ give the box the text covers.
TEST(TemplateTitleTest, TheTitleTextLandsOnPlainBackground) {
  const fs::path folder = zl::test::StageDir() / "data" / "template";
  int titles = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    trimora::SceneScript script;
    std::string error;
    ASSERT_TRUE(script.Load((entry.path() / "template.lua").string(), &error)) << error;
    const trimora::SceneParams& params = script.params();
    // Templates without a title picture or title texts have nothing to check.
    if (params.titleImage.empty() || params.titleSubtitles.empty()) continue;
    ++titles;

    trimora::SceneModel model;
    model.params = params;
    // One empty photo and motion give the model an entry after the title.
    model.photos.resize(1);
    model.motions.resize(1);
    model.titleShown = true;
    TitleOnly pictures(ReadPicture(params.titleImage));
    ASSERT_TRUE(pictures.TitleImage().picture);
    // The middle of the title, e.g. 1000 ms for a 2000 ms title.
    const int64_t middle = params.titleDuration / 2;
    const TitleFrame bare(model, middle, pictures);
    // The renderer draws the model's titleSubtitles, not those in params, so this bare frame shows
    // the picture alone.
    model.titleSubtitles = params.titleSubtitles;
    const TitleFrame titled(model, middle, pictures);

    // Where the title text inked the frame, with a margin around it.
    int left = params.width, top = params.height, right = -1, bottom = -1;
    for (int y = 0; y < params.height; ++y)
      for (int x = 0; x < params.width; ++x)
        if (bare.At(x, y) != titled.At(x, y)) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, 0) << "the title text drew nothing";
    constexpr int kMargin = 12;
    // A 12-pixel margin, clamped to the frame, also covers anti-aliased edges.
    left = std::max(0, left - kMargin);
    top = std::max(0, top - kMargin);
    right = std::min(params.width - 1, right + kMargin);
    bottom = std::min(params.height - 1, bottom + kMargin);

    // Below the text the picture is its vertical gradient alone: each row
    // the colour of the row's first pixel, no word and no frame line.
    int marked = 0;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x)
        marked += trimora_test::NearColour(bare.At(x, y), bare.At(0, y), 4) ? 0 : 1;
    EXPECT_EQ(marked, 0) << "the title picture has marks under the title text, in (" << left << ","
                         << top << ")-(" << right << "," << bottom << ")";
  }
  // Three templates are expected to carry a title.
  EXPECT_EQ(titles, 3);
}

// The shipped titles name their faces as the subtitle editor lists them and
// draw through the shipped aliases exactly as they did when they named the
// font families themselves.
TEST(TemplateTitleTest, TheTitleTextDrawsAsWithTheFontFamilyItStandsFor) {
  // The alias file must load first so the names the templates use resolve to fonts.
  ASSERT_TRUE(
      Orvo::FontSystem::LoadAliasFile((zl::test::StageDir() / "data" / "zl-fonts.conf").string()));
  const std::map<std::string, std::wstring> families = {
      {"动感", L"Noto Sans CJK SC"}, {"温馨", L"Noto Sans CJK SC"}, {"复古", L"Noto Serif CJK SC"}};
  const fs::path folder = zl::test::StageDir() / "data" / "template";
  int titles = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    trimora::SceneScript script;
    std::string error;
    ASSERT_TRUE(script.Load((entry.path() / "template.lua").string(), &error)) << error;
    const trimora::SceneParams& params = script.params();
    if (params.titleSubtitles.empty()) continue;
    ++titles;
    // Every template with title texts must have an entry in the map.
    ASSERT_TRUE(families.count(name)) << "a title without the family it stood for";

    trimora::SceneModel model;
    model.params = params;
    model.photos.resize(1);
    model.motions.resize(1);
    model.titleShown = true;
    TitleOnly pictures(ReadPicture(params.titleImage));
    const int64_t middle = params.titleDuration / 2;
    model.titleSubtitles = params.titleSubtitles;
    const TitleFrame shipped(model, middle, pictures);
    for (trimora::MVSubtitle& subtitle : model.titleSubtitles)
      subtitle.fontName = families.at(name);
    const TitleFrame byFamily(model, middle, pictures);
    int differing = 0;
    for (int y = 0; y < params.height; ++y)
      for (int x = 0; x < params.width; ++x) differing += shipped.At(x, y) != byFamily.At(x, y);
    EXPECT_EQ(differing, 0) << "pixels that differ from the title drawn in "
                            << base::WideToUTF8(families.at(name));
  }
  EXPECT_EQ(titles, 3);
}

}  // namespace
