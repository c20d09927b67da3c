// Thumbnails of files: the desktop's thumbnail cache, a frame of a video,
// the icon of the file's type, in that order.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "ZLUtils/ComDef.h"
#include "platform/fundo/strings.h"
#include "platform/trimora/image_cache.h"
#include "tests/support/colours.h"
#include "tests/support/run_program.h"
#include "tests/support/test_environment.h"
#include "tests/support/wide_path.h"

namespace fs = std::filesystem;

namespace {

// Gives the file URI that GIO builds for `path`, with the space and non-ASCII characters escaped.
// WriteCachedThumbnail hashes this text for the cache file name and stores it as Thumb::URI. The
// GFile and the GLib string are both released here, so callers hold only a std::string.
std::string Uri(const fs::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  std::string result = uri;
  g_free(uri);
  g_object_unref(file);
  return result;
}

// Writes the thumbnail of `file` into the user's thumbnail cache ("normal"),
// as a desktop thumbnailer would; `mtime` is what it says of the file.
void WriteCachedThumbnail(const fs::path& file, long mtime, int width, int height, uint32_t rgb) {
  const std::string uri = Uri(file);
  // The cache file is named by the MD5 hex digest of the URI plus ".png". A reader that hashes the
  // same URI text finds this file.
  gchar* md5 = g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.c_str(), -1);
  const fs::path folder = fs::path(g_get_user_cache_dir()) / "thumbnails/normal";
  fs::create_directories(folder);
  const std::string target = (folder / (std::string(md5) + ".png")).string();
  g_free(md5);
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  // gdk_pixbuf_fill takes RGBA with alpha in the low byte. So 0x0000FF becomes 0x0000FFFF, which
  // is opaque blue.
  gdk_pixbuf_fill(pixbuf, rgb << 8 | 0xFF);
  const std::string mtimeText = std::to_string(mtime);
  // The Thumb::URI and Thumb::MTime text chunks tie the picture to one file and one modification
  // time. The second test relies on a thumbnail whose MTime differs from the file's own being
  // ignored.
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, target.c_str(), "png", nullptr, "tEXt::Thumb::URI",
                              uri.c_str(), "tEXt::Thumb::MTime", mtimeText.c_str(), nullptr));
  g_object_unref(pixbuf);
}

// Gives the file's last change in whole seconds, or 0 when stat fails. This is the same unit that
// is written into Thumb::MTime.
long MTime(const fs::path& file) {
  struct stat status {};
  return ::stat(file.c_str(), &status) == 0 ? status.st_mtime : 0;
}

bool Near(uint32_t actual, uint32_t expected) {
  for (const int shift : {0, 8, 16, 24}) {
    const int a = static_cast<int>(actual >> shift & 0xFF);
    const int e = static_cast<int>(expected >> shift & 0xFF);
    if (std::abs(a - e) > 24) return false;
  }
  return true;
}

class ShellThumbnailTest : public ::testing::Test {
 protected:
  // Needs ffmpeg with libx264 on PATH. It makes a one-second 320x180 solid-green video under a
  // name holding a space and non-ASCII characters, plus a text file that is no picture.
  void SetUp() override {
    video_ = temp_.path() / "绿 clip.mp4";
    ASSERT_TRUE(zl::test::RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                      "color=c=0x00C000:s=320x180:r=25:d=1", "-c:v", "libx264",
                                      "-pix_fmt", "yuv420p", video_.string()}));
    text_ = temp_.path() / "notes.txt";
    zl::test::WriteTextFile(text_, "not a picture\n");
  }

  zl::test::TempDir temp_;
  fs::path video_;
  fs::path text_;
};

// The cached 128x72 picture is fitted into 64x64 keeping its shape. The scale is 64/128 = 0.5, so
// it becomes 64x36. Its centre is the cached blue, not a frame of the green video.
TEST_F(ShellThumbnailTest, ACurrentCachedThumbnailComesFirstFittedIntoTheBox) {
  WriteCachedThumbnail(video_, MTime(video_), 128, 72, 0x0000FF);
  const auto picture = getThumbnailShell(Wide(video_).c_str(), 64, 64, false);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width(), 64);
  EXPECT_EQ(picture->height(), 36);
  EXPECT_EQ(picture->PixelAt(32, 18), kBlue);
}

// The cached entry is 100 s older than the file, so a video frame is used instead. At 160x90 the
// box already has the video's 16:9 shape, so it is filled exactly. Alpha is in the top byte of the
// expected colour.
TEST_F(ShellThumbnailTest, AVideoWithoutACurrentThumbnailGivesAFrame) {
  // A thumbnail made before the file last changed is not used.
  WriteCachedThumbnail(video_, MTime(video_) - 100, 128, 72, 0x0000FF);
  const auto picture = getThumbnailShell(Wide(video_).c_str(), 160, 90, false);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width(), 160);
  EXPECT_EQ(picture->height(), 90);
  EXPECT_TRUE(Near(picture->PixelAt(80, 45), 0xFF00C000)) << std::hex << picture->PixelAt(80, 45);
}

// Without the icon flag a plain text file gives nothing. With the flag, the icon comes back square
// at the box's smaller side: 48x48 for a 48x64 box.
TEST_F(ShellThumbnailTest, OtherFilesGetTheirTypesIconOnlyWhenAsked) {
  EXPECT_FALSE(getThumbnailShell(Wide(text_).c_str(), 48, 64, false));
  const auto icon = getThumbnailShell(Wide(text_).c_str(), 48, 64, true);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width(), 48);
  EXPECT_EQ(icon->height(), 48);
  // Counts fully opaque pixels. More than 576 of the 2304 must be opaque.
  int opaque = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) opaque += (icon->PixelAt(x, y) >> 24) == 0xFF;
  EXPECT_GT(opaque, 48 * 48 / 4);  // a drawn icon, not an empty square
  // A folder has an icon too.
  EXPECT_TRUE(getThumbnailShell(Wide(temp_.path()).c_str(), 32, 32, true));
}

// Each of these gives nothing even with the icon flag set: a missing file, an empty path, a null
// path, a zero width and a negative height.
TEST_F(ShellThumbnailTest, NothingForMissingFilesOrEmptyBoxes) {
  EXPECT_FALSE(getThumbnailShell(Wide(temp_.path() / "missing.mp4").c_str(), 64, 64, true));
  EXPECT_FALSE(getThumbnailShell(L"", 64, 64, true));
  EXPECT_FALSE(getThumbnailShell(nullptr, 64, 64, true));
  EXPECT_FALSE(getThumbnailShell(Wide(video_).c_str(), 0, 64, true));
  EXPECT_FALSE(getThumbnailShell(Wide(video_).c_str(), 64, -1, true));
}

}  // namespace
