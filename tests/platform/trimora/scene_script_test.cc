/*
 * Tests SceneScript, which loads a Lua scene template, reads the scene parameters from its scene
 * table, and reads each photo's motion from its photo function. The fixture writes script texts
 * into a temporary folder and keeps one SceneScript across loads. A failing Load can therefore be
 * checked against the parameters of the good script loaded before it. Motions is asked for
 * separately after Load and can fail on its own, so some bad scripts load and fail only there.
 */
#include "platform/trimora/scene_script.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/platform/trimora/trimora_test_util.h"
#include "tests/support/test_environment.h"

namespace {

namespace fs = std::filesystem;
using trimora::PhotoMotion;
using trimora::SceneScript;
using trimora::Transition;

// The title image path is relative; Load resolves it against the script's own folder, as the
// titleImage check shows.
constexpr char kGoodScript[] = R"(
scene = { width = 640, height = 360, fps = 30, photoDuration = 4000, transitionDuration = 500,
          tint = 0x20FF0000,
          title = { image = "title.png", duration = 2000,
                    subtitles = { { text = "你好", fontSize = 60, color = 0xFFFFFFFF, anchor = 8 } } } }
function photo(i, count, w, h)
  return { transition = (i == 1) and "slide" or "zoom",
           from = { zoom = 1, x = 0, y = 0 }, to = { zoom = 1 + i / 10, x = -0.1, y = 0.05 } }
end
)";

class SceneScriptTest : public ::testing::Test {
 protected:
  // Writes the text into the temporary folder and returns its full path, ready for Load.
  std::string Write(const std::string& name, const std::string& text) {
    const fs::path path = dir_.path() / name;
    trimora_test::WriteBytes(path, text);
    return path.string();
  }

  zl::test::TempDir dir_;
  SceneScript script_;
  std::string error_;
};

TEST_F(SceneScriptTest, ReadsTheSceneAndEachPhotosMotion) {
  ASSERT_TRUE(script_.Load(Write("good.lua", kGoodScript), &error_)) << error_;
  const trimora::SceneParams& scene = script_.params();
  EXPECT_EQ(scene.width, 640);
  EXPECT_EQ(scene.height, 360);
  EXPECT_FLOAT_EQ(scene.fps, 30);
  EXPECT_EQ(scene.photoDuration, 4000);
  EXPECT_EQ(scene.transitionDuration, 500);
  EXPECT_EQ(scene.tint, 0x20FF0000u);
  EXPECT_EQ(scene.titleImage, (dir_.path() / "title.png").string());
  EXPECT_EQ(scene.titleDuration, 2000);
  ASSERT_EQ(scene.titleSubtitles.size(), 1u);
  EXPECT_EQ(scene.titleSubtitles[0].text, "你好");
  EXPECT_EQ(scene.titleSubtitles[0].anchor, 8);

  std::vector<PhotoMotion> motions;
  // The photo function sees 1-based indices. The first photo has i 1, giving slide; the second has
  // i 2, giving zoom 1 + 2 / 10 = 1.2.
  ASSERT_TRUE(script_.Motions(2, &motions, &error_)) << error_;
  ASSERT_EQ(motions.size(), 2u);
  EXPECT_EQ(motions[0].transition, Transition::kSlide);
  EXPECT_EQ(motions[1].transition, Transition::kZoom);
  EXPECT_FLOAT_EQ(motions[1].to.zoom, 1.2f);
  EXPECT_FLOAT_EQ(motions[1].to.x, -0.1f);
}

TEST_F(SceneScriptTest, EmptyPathGivesTheDefaultScene) {
  // A good script is loaded first so the empty path is seen to reset everything, not merely to
  // leave the defaults untouched.
  ASSERT_TRUE(script_.Load(Write("good.lua", kGoodScript), &error_));
  ASSERT_TRUE(script_.Load("", &error_));
  EXPECT_EQ(script_.params().width, 1280);
  EXPECT_EQ(script_.params().height, 720);
  EXPECT_FLOAT_EQ(script_.params().fps, 25);
  EXPECT_EQ(script_.params().photoDuration, 5000);
  EXPECT_EQ(script_.params().transitionDuration, 1000);
  EXPECT_TRUE(script_.params().titleImage.empty());
  std::vector<PhotoMotion> motions;
  ASSERT_TRUE(script_.Motions(3, &motions, &error_));
  // Three default-constructed motions are expected when the script has no photo function.
  EXPECT_EQ(motions, std::vector<PhotoMotion>(3));
}

// Every hostile or broken script fails fast and leaves the scene before it.
TEST_F(SceneScriptTest, HostileScriptsFailQuicklyAndKeepTheOldScene) {
  // Raw bytes rather than script text; they must be refused like every other case.
  const std::string bytecode = std::string("\x1bLua\x54\x00", 6) + std::string(64, '\x01');
  const struct {
    const char* name;
    std::string text;
    bool in_photo = false;  // fails only when the photos' motions are asked
  } cases[] = {
      {"endless loop", "while true do end"},
      {"endless loop in photo", "scene = {} function photo(i) while true do end end", true},
      {"1 GB allocation", "local s = string.rep('x', 1 << 30) scene = {}"},
      {"growing table", "local t = {} for i = 1, 1e9 do t[i] = i end scene = {}"},
      {"os.execute", "os.execute('touch /tmp/pwned') scene = {}"},
      {"io", "io.open('/etc/passwd') scene = {}"},
      {"load", "load('scene = {}')()"},
      {"dofile", "dofile('/etc/passwd')"},
      {"require", "require('os')"},
      {"setmetatable", "scene = setmetatable({}, {__index = function() return 1 end})"},
      {"string metatable", "getmetatable('').__index = nil scene = {}"},
      {"bytecode", bytecode},
      {"fps 0", "scene = { fps = 0 }"},
      {"fps as text", "scene = { fps = '25' }"},
      {"width too large", "scene = { width = 100000 }"},
      {"width not integral", "scene = { width = 640.5 }"},
      {"transition longer than half a photo",
       "scene = { photoDuration = 1000, transitionDuration = 800 }"},
      {"title image outside the folder", "scene = { title = { image = '../../etc/passwd' } }"},
      {"subtitle size", "scene = { title = { subtitles = { { text = 'a', fontSize = 9000 } } } }"},
      {"no scene", "x = 1"},
      {"syntax error", "scene = {"},
      {"bad transition", "scene = {} function photo() return { transition = 'explode' } end", true},
      {"zoom out of range", "scene = {} function photo() return { to = { zoom = 100 } } end", true},
      {"photo answers no table", "scene = {} function photo() return 5 end", true},
  };
  const std::string good = Write("good.lua", kGoodScript);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reloading the good script before each case sets a known scene of width 640 and 4000 ms
    // photos to compare against.
    ASSERT_TRUE(script_.Load(good, &error_)) << error_;
    const std::string path = Write("bad.lua", c.text);
    // The timing covers both Load and Motions, so endless loops and huge allocations must be
    // stopped within a second.
    const auto start = std::chrono::steady_clock::now();
    const bool loaded = script_.Load(path, &error_);
    std::vector<PhotoMotion> motions;
    const bool moved = loaded && script_.Motions(2, &motions, &error_);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_FALSE(error_.empty());
    // The file the os.execute case would create must not exist after any case.
    EXPECT_FALSE(fs::exists("/tmp/pwned"));
    if (c.in_photo) {
      // The scene filter loads into a new object and keeps the old one then.
      EXPECT_TRUE(loaded);
      EXPECT_FALSE(moved);
    } else {
      EXPECT_FALSE(loaded);
      // A failed Load keeps the parameters of the scene loaded before it.
      EXPECT_EQ(script_.params().width, 640);
      EXPECT_EQ(script_.params().photoDuration, 4000);
    }
  }
}

TEST_F(SceneScriptTest, ShippedTemplatesLoad) {
  // Every template folder must load, give motions for 7 photos and hold an icon.png, and any title
  // image it names must exist. Exactly 4 folders are expected.
  const fs::path folder = zl::test::StageDir() / "data" / "template";
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    SceneScript script;
    ASSERT_TRUE(script.Load((entry.path() / "template.lua").string(), &error_)) << error_;
    std::vector<PhotoMotion> motions;
    ASSERT_TRUE(script.Motions(7, &motions, &error_)) << error_;
    EXPECT_TRUE(fs::exists(entry.path() / "icon.png"));
    if (!script.params().titleImage.empty()) {
      EXPECT_TRUE(fs::exists(script.params().titleImage));
    }
    ++count;
  }
  EXPECT_EQ(count, 4);
}

}  // namespace
