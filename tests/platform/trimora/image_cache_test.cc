/*
 * Checks ImageCache, which decodes PNG, JPEG and BMP files into premultiplied ARGB pictures. It
 * fits them into a box without enlarging, applies the JPEG EXIF orientation and shares one picture
 * per file and size. The helpers at the top build raw PNG, BMP and EXIF bytes so header edge cases
 * can be written exactly. Cached pictures count against a byte budget: pictures nobody else holds
 * are evicted to stay under it, a held picture is not taken away, and a picture larger than the
 * whole budget lives only as long as a caller holds it. A file that changes is decoded again, and
 * a deleted one gives null.
 */
#include "platform/trimora/image_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "tests/platform/trimora/trimora_test_util.h"
#include "tests/support/colours.h"
#include "tests/support/test_environment.h"

namespace {

namespace fs = std::filesystem;
using trimora::ImageCache;
using trimora::PicturePtr;
using trimora_test::NearColour;
using trimora_test::WritePicture;

// Little-endian 16-bit value as two bytes, low byte first.
std::string Le16(int v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
// Big-endian 32-bit value, as PNG lengths and checksums need.
std::string Be32(uint32_t v) {
  return {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
}

// Bitwise CRC-32 over the chunk type and data, so the chunks built here pass a PNG decoder's
// checksum test; for IEND it runs over just the four type bytes.
uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

std::string PngChunk(const std::string& type, const std::string& data) {
  // The length field counts only the data, while the checksum covers type plus data.
  return Be32(data.size()) + type + data + Be32(Crc32(type + data));
}

// A well-formed PNG header that announces a picture of 0 x 0 pixels.
std::string EmptyPng() {
  // Width and height are both zero; the remaining header bytes are fixed so the zero size is the
  // only thing out of place.
  const std::string header = Be32(0) + Be32(0) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("IEND", "");
}

// A BMP made only of its headers, with no pixel rows after them; the test below expects null for
// it.
std::string EmptyBmp() {
  return "BM" + Le32(54) + Le32(0) + Le32(54) + Le32(40) + Le32(0) + Le32(0) + Le16(1) + Le16(24) +
         Le32(0) + Le32(0) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
}

// Puts an EXIF block with the given orientation right after the JPEG's SOI.
std::string WithExifOrientation(const std::string& jpeg, int orientation) {
  // A little-endian TIFF block with a single entry carrying the orientation value.
  const std::string tiff = "II" + Le16(42) + Le32(8) + Le16(1) + Le16(0x0112) + Le16(3) + Le32(1) +
                           Le16(orientation) + Le16(0) + Le32(0);
  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  // The APP1 length counts the payload plus its own two length bytes and is written big-endian,
  // high byte first.
  const int length = static_cast<int>(payload.size()) + 2;
  const std::string app1 = std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF);
  // The first two bytes of the JPEG are its SOI marker; the APP1 segment goes between them and the
  // rest.
  return jpeg.substr(0, 2) + app1 + payload + jpeg.substr(2);
}

class ImageCacheTest : public ::testing::Test {
 protected:
  // Writes a picture of one colour and returns its path; type picks the file format.
  fs::path Picture(const std::string& name, int width, int height, uint32_t colour,
                   const char* type = "png") {
    const fs::path path = dir_.path() / name;
    WritePicture(path, width, height, type, [colour](int, int) { return colour; });
    return path;
  }

  zl::test::TempDir dir_;
  // Budget of 64 << 20 = 67108864 bytes.
  ImageCache cache_{64 << 20};
};

TEST_F(ImageCacheTest, DecodesPngIntoPremultipliedArgb) {
  const fs::path path = dir_.path() / "halves.png";
  // Left half opaque red, right half blue at half opacity.
  WritePicture(path, 40, 30, "png", [](int x, int) { return x < 20 ? kRed : 0x800000FF; });
  const PicturePtr picture =
      cache_.GetImage(path.string(), ImageCache::kNaturalSize, ImageCache::kNaturalSize);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width(), 40);
  EXPECT_EQ(picture->height(), 30);
  // A stride of 160 is 40 pixels times 4 bytes, so the rows carry no padding.
  EXPECT_EQ(picture->stride(), 160);
  EXPECT_EQ(picture->byte_size(), 40u * 30 * 4);
  EXPECT_EQ(picture->PixelAt(0, 0), kRed);
  // Premultiplied: 0x800000FF has alpha 0x80, so blue 0xFF becomes 0xFF * 0x80 / 0xFF = 0x80 and
  // the pixel reads 0x80000080.
  EXPECT_EQ(picture->PixelAt(39, 29), 0x80000080u);
}

TEST_F(ImageCacheTest, FitsIntoABoxWithoutEnlarging) {
  struct Case {
    int width, height, box_width, box_height, expected_width, expected_height;
  };
  // The scale is the smaller of box width / width and box height / height, capped at 1. For
  // example, 400 x 200 into 160 x 90 takes min(0.4, 0.45) = 0.4, giving 160 x 80. 3000 x 10 takes
  // 160 / 3000, and its height of about 0.53 is raised to 1.
  const Case cases[] = {
      {400, 200, 160, 90, 160, 80},  // width bound
      {200, 400, 160, 90, 45, 90},   // height bound
      {100, 50, 160, 90, 100, 50},   // already fits: kept
      {400, 200, -1, -1, 400, 200},  // natural size
      {400, 200, 0, 90, 400, 200},   // a side that is not positive: natural size
      {3000, 10, 160, 90, 160, 1},   // never below one pixel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.width << "x" << c.height << " into " << c.box_width << "x" << c.box_height);
    const fs::path path =
        Picture("p" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png", c.width,
                c.height, kBlue);
    const PicturePtr picture = cache_.GetImage(path.string(), c.box_width, c.box_height);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width(), c.expected_width);
    EXPECT_EQ(picture->height(), c.expected_height);
    // Scaling a single colour leaves it exact.
    EXPECT_EQ(picture->PixelAt(0, 0), kBlue);
  }
}

TEST_F(ImageCacheTest, TurnsJpegByItsExifOrientation) {
  const fs::path plain = dir_.path() / "plain.jpg";
  // Red on the left, blue on the right.
  WritePicture(plain, 60, 40, "jpeg", [](int x, int) { return x < 30 ? kRed : kBlue; });
  const fs::path turned = dir_.path() / "turned.jpg";
  // Orientation 6: shown turned 90 degrees clockwise, so the left side goes on top.
  trimora_test::WriteBytes(turned, WithExifOrientation(trimora_test::ReadBytes(plain), 6));

  const PicturePtr upright = cache_.GetImage(plain.string(), -1, -1);
  ASSERT_NE(upright, nullptr);
  EXPECT_EQ(upright->width(), 60);
  // JPEG is lossy, so colours are compared with a tolerance of 24.
  EXPECT_TRUE(NearColour(upright->PixelAt(5, 20), kRed, 24));

  const PicturePtr picture = cache_.GetImage(turned.string(), -1, -1);
  ASSERT_NE(picture, nullptr);
  // Orientation 6 swaps the sides: 60 x 40 in the file becomes 40 x 60 upright.
  EXPECT_EQ(picture->width(), 40);
  EXPECT_EQ(picture->height(), 60);
  EXPECT_TRUE(NearColour(picture->PixelAt(20, 5), kRed, 24)) << std::hex << picture->PixelAt(20, 5);
  EXPECT_TRUE(NearColour(picture->PixelAt(20, 55), kBlue, 24));

  // The box applies to the turned picture.
  const PicturePtr boxed = cache_.GetImage(turned.string(), 30, 30);
  ASSERT_NE(boxed, nullptr);
  // 40 x 60 into 30 x 30 scales by min(0.75, 0.5) = 0.5, giving 20 x 30.
  EXPECT_EQ(boxed->width(), 20);
  EXPECT_EQ(boxed->height(), 30);
}

TEST_F(ImageCacheTest, DecodesBmp) {
  const fs::path path = Picture("photo.bmp", 33, 17, kRed, "bmp");
  const PicturePtr picture = cache_.GetImage(path.string(), -1, -1);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width(), 33);
  EXPECT_EQ(picture->height(), 17);
  // The bottom-right pixel, last in both directions, must be exactly red, since BMP stores colours
  // without loss.
  EXPECT_EQ(picture->PixelAt(32, 16), kRed);
}

TEST_F(ImageCacheTest, PathWithChineseCharactersAndSpaces) {
  // The name mixes non-ASCII characters, spaces and brackets; the 160 x 90 box is larger than 8 x
  // 6, so the width stays 8.
  const fs::path path = Picture("我的 照片 (1).png", 8, 6, kBlue);
  const PicturePtr picture = cache_.GetImage(path.string(), 160, 90);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width(), 8);
}

TEST_F(ImageCacheTest, BadFilesGiveNull) {
  const fs::path good = Picture("good.png", 50, 40, kRed);
  const std::string png = trimora_test::ReadBytes(good);
  const fs::path& d = dir_.path();
  trimora_test::WriteBytes(d / "empty.png", "");
  std::string broken = png;
  for (int i = 16; i < 24; ++i) broken[i] = '\x7f';  // size fields, now failing their checksum
  trimora_test::WriteBytes(d / "broken-header.png", broken);
  // Only the 8-byte signature, with no chunks after it.
  trimora_test::WriteBytes(d / "signature-only.png", png.substr(0, 8));
  trimora_test::WriteBytes(d / "text.jpg", "not a picture\n");
  trimora_test::WriteBytes(d / "zero.png", EmptyPng());
  trimora_test::WriteBytes(d / "zero.bmp", EmptyBmp());
  // A directory with a picture's name must fail like an unreadable file.
  fs::create_directory(d / "folder.png");

  for (const char* name : {"empty.png", "broken-header.png", "signature-only.png", "text.jpg",
                           "zero.png", "zero.bmp", "folder.png", "missing.png"}) {
    SCOPED_TRACE(name);
    // Each bad file is asked for at natural size and in a box, and both requests must give null.
    EXPECT_EQ(cache_.GetImage((d / name).string(), -1, -1), nullptr);
    EXPECT_EQ(cache_.GetImage((d / name).string(), 160, 90), nullptr);
  }
  EXPECT_EQ(cache_.GetImage("", -1, -1), nullptr);
  // A failed decode leaves nothing counted in the cache.
  EXPECT_EQ(cache_.cached_bytes(), 0u);
}

TEST_F(ImageCacheTest, SharesOnePicturePerFileAndSize) {
  const fs::path path = Picture("shared.png", 320, 180, kRed);
  const PicturePtr natural = cache_.GetImage(path.string(), -1, -1);
  EXPECT_EQ(cache_.GetImage(path.string(), -1, -1), natural);
  // A box of 0 x 0 counts as natural size and shares the entry made for -1 x -1.
  EXPECT_EQ(cache_.GetImage(path.string(), 0, 0), natural);
  const PicturePtr thumbnail = cache_.GetImage(path.string(), 160, 90);
  EXPECT_NE(thumbnail, natural);
  EXPECT_EQ(cache_.GetImage(path.string(), 160, 90), thumbnail);
  // Each distinct size is stored once and counted once.
  EXPECT_EQ(cache_.cached_bytes(), natural->byte_size() + thumbnail->byte_size());
}

TEST_F(ImageCacheTest, ThreadsAskingAtOnceShareOneDecode) {
  const fs::path path = Picture("busy.png", 1600, 1200, kBlue);
  constexpr int kThreads = 8;
  std::array<PicturePtr, kThreads> results;
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      results[i] = cache_.GetImage(path.string(), 160, 90);
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  ASSERT_NE(results[0], nullptr);
  // Every thread gets the same object, not merely equal pixels.
  for (const PicturePtr& result : results) EXPECT_EQ(result, results[0]);
}

TEST_F(ImageCacheTest, EvictsOnlyPicturesNobodyHolds) {
  // Room for two 100 x 100 pictures.
  ImageCache cache(2 * 100 * 100 * 4);
  std::vector<fs::path> paths;
  for (int i = 0; i < 4; ++i)
    paths.push_back(Picture("p" + std::to_string(i) + ".png", 100, 100, kRed));

  // Each 100 x 100 picture takes 40000 bytes against a budget of 80000.
  const PicturePtr held = cache.GetImage(paths[0].string(), -1, -1);
  // The temporary returned here is dropped at once, so only the cache keeps this picture alive,
  // and the weak pointer shows whether it was evicted.
  std::weak_ptr<const trimora::Picture> dropped = cache.GetImage(paths[1].string(), -1, -1);
  EXPECT_FALSE(dropped.expired());  // still cached
  cache.GetImage(paths[2].string(), -1, -1);
  // Four pictures would need 160000 bytes; the unheld picture from paths[1] goes, while the held
  // one from paths[0] stays.
  cache.GetImage(paths[3].string(), -1, -1);

  EXPECT_TRUE(dropped.expired());
  EXPECT_LE(cache.cached_bytes(), cache.budget_bytes());
  EXPECT_EQ(cache.GetImage(paths[0].string(), -1, -1), held);

  // A held picture stays even when it alone is over the budget.
  ImageCache tiny(16);
  // A 16-byte budget is smaller than any picture, yet big is returned again as the same object.
  const PicturePtr big = tiny.GetImage(paths[0].string(), -1, -1);
  tiny.GetImage(paths[1].string(), -1, -1);
  EXPECT_EQ(tiny.GetImage(paths[0].string(), -1, -1), big);
}

// A picture larger than the budget is shared while a caller holds it and
// freed with the last one: the cache keeps no more than its budget.
TEST_F(ImageCacheTest, PictureOverTheBudgetGoesWithItsLastHolder) {
  ImageCache cache(2 * 100 * 100 * 4);
  const fs::path small = Picture("small.png", 100, 100, kRed);
  // 300 x 300 x 4 = 360000 bytes, more than the whole 80000-byte budget.
  const fs::path big = Picture("big.png", 300, 300, kBlue);
  const PicturePtr kept = cache.GetImage(small.string(), -1, -1);
  PicturePtr held = cache.GetImage(big.string(), -1, -1);
  ASSERT_TRUE(held);
  EXPECT_EQ(cache.GetImage(big.string(), -1, -1), held);
  // The oversized picture is shared but not counted, so cached_bytes stays within the budget.
  EXPECT_LE(cache.cached_bytes(), cache.budget_bytes());

  const std::weak_ptr<const trimora::Picture> gone = held;
  held.reset();
  // The cache kept no strong reference of its own, so dropping the caller's pointer frees the
  // picture.
  EXPECT_TRUE(gone.expired());
  EXPECT_EQ(cache.cached_bytes(), kept->byte_size());
  EXPECT_EQ(cache.GetImage(small.string(), -1, -1), kept);  // within the budget: kept
  held = cache.GetImage(big.string(), -1, -1);              // decoded again
  ASSERT_TRUE(held);
  EXPECT_EQ(held->PixelAt(150, 150), kBlue);
}

// Scaled pictures know the upright size of the picture in the file.
TEST_F(ImageCacheTest, ScaledPictureKnowsItsNaturalUprightSize) {
  const fs::path plain = Picture("plain.jpg", 200, 100, kRed, "jpeg");
  const fs::path turned = dir_.path() / "turned.jpg";
  trimora_test::WriteBytes(turned, WithExifOrientation(zl::test::ReadTextFile(plain), 6));
  struct Case {
    fs::path path;
    int box;
    int width, height, natural_width, natural_height;
  };
  for (const Case& c : {Case{plain, 50, 50, 25, 200, 100}, Case{plain, -1, 200, 100, 200, 100},
                        Case{turned, 50, 25, 50, 100, 200}, Case{turned, -1, 100, 200, 100, 200}}) {
    SCOPED_TRACE(c.path.filename().string() + " " + std::to_string(c.box));
    const PicturePtr picture = cache_.GetImage(c.path.string(), c.box, c.box);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), c.width);
    EXPECT_EQ(picture->height(), c.height);
    EXPECT_EQ(picture->natural_width(), c.natural_width);
    EXPECT_EQ(picture->natural_height(), c.natural_height);
  }
}

TEST_F(ImageCacheTest, DecodesAgainWhenTheFileChanges) {
  const fs::path path = Picture("changing.png", 10, 10, kRed);
  const PicturePtr before = cache_.GetImage(path.string(), -1, -1);
  ASSERT_NE(before, nullptr);
  // A new width and colour make the change visible in the decoded result.
  WritePicture(path, 12, 10, "png", [](int, int) { return kBlue; });
  const PicturePtr after = cache_.GetImage(path.string(), -1, -1);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->width(), 12);
  EXPECT_EQ(after->PixelAt(0, 0), kBlue);
  EXPECT_EQ(before->PixelAt(0, 0), kRed);  // the old picture is untouched for its holders

  fs::remove(path);
  // Once the file is gone the request gives null and nothing stays counted, even though before and
  // after are still held.
  EXPECT_EQ(cache_.GetImage(path.string(), -1, -1), nullptr);
  EXPECT_EQ(cache_.cached_bytes(), 0u);
}

}  // namespace
