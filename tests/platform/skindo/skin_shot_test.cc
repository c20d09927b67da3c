// tools/skin-shot renders the demo skin (every stock control) to a PNG.
#include <cstdlib>
#include <string>

#include "platform/orvo/image.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace zl::test {
namespace {

// Runs the skin-shot tool as a child process on the demo skin and checks the PNG it writes.
// RunSkinShot builds a shell command that names the LSan suppression file and discards the tool's
// output. It returns the tool's exit status, or -1 when the tool did not exit normally. The tests
// expect a 680x500 image by default and a size set by --size. They expect status 1 for a skin
// outside the named group or a missing file, and 2 for bad usage.
int RunSkinShot(const std::string& arguments) {
  const std::string command = std::string("LSAN_OPTIONS=suppressions=") + ZL_SOURCE_DIR +
                              "/tests/support/lsan.supp " + ZL_SKIN_SHOT + " " + arguments +
                              " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string kDemo = std::string(ZL_SOURCE_DIR) + "/tests/platform/skindo/skins/demo/demo.xml";

TEST(SkinShotTest, RendersTheDemoSkinAsADialog) {
  TempDir out;
  const std::string png = (out.path() / "demo.png").string();
  ASSERT_EQ(RunSkinShot(kDemo + " " + png + " --group demo"), 0);
  auto image = Orvo::Image::Load(png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 680);
  EXPECT_EQ(image->height(), 500);
  EXPECT_EQ(Orvo::AlphaOf(image->pixel(0, 0)), 0) << "round corner";
  EXPECT_EQ(image->pixel(600, 20), 0xFF2D8CF0u) << "title bar";
  int white_text = 0;
  // Counts pixels with a strong red channel in the title area; light text has one, while the bar's
  // colour does not.
  for (int x = 14; x < 200; ++x)
    for (int y = 8; y < 32; ++y) white_text += Orvo::RedOf(image->pixel(x, y)) > 200 ? 1 : 0;
  EXPECT_GT(white_text, 100) << "the Chinese title is drawn";
}

TEST(SkinShotTest, SizeOptionAndBadArguments) {
  TempDir out;
  const std::string png = (out.path() / "small.png").string();
  ASSERT_EQ(RunSkinShot(kDemo + " " + png + " --group demo --size 500x400"), 0);
  auto image = Orvo::Image::Load(png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 500);
  EXPECT_EQ(image->height(), 400);
  EXPECT_EQ(RunSkinShot(kDemo + " " + png + " --group other"), 1)
      << "the file is not in that group";
  EXPECT_EQ(RunSkinShot("/nonexistent.xml " + png), 1);
  EXPECT_EQ(RunSkinShot(kDemo), 2) << "usage";
}

}  // namespace
}  // namespace zl::test
