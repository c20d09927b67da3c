/*
 * Checks FrameGrabber thumbnails against small generated videos of a single colour. The frame is
 * scaled to the requested box, or kept at the video size when the box is 0 x 0, and comes back as
 * one plane of 32-bit ARGB rows. The tests also check that a black opening is skipped and that a
 * side above kMaxSide is refused.
 */
#include "platform/trimora/frame_grabber.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "tests/platform/trimora/trimora_test_util.h"
#include "tests/support/test_environment.h"

namespace {

namespace fs = std::filesystem;
using trimora_test::MakeH264;
using trimora_test::MakeMedia;
using trimora_test::NearColour;

uint32_t PixelOf(const trimora::Frame& frame, int x, int y) {
  uint32_t pixel;
  // Rows may be padded, so the row start uses linesize rather than width * 4; memcpy avoids an
  // unaligned 32-bit read.
  std::memcpy(&pixel, frame.data(0) + y * frame.linesize(0) + x * 4, sizeof pixel);
  return pixel;
}

// Every pixel of the frame is near `colour`.
void ExpectFilledWith(const trimora::Frame& frame, uint32_t colour) {
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      // A tolerance of 12 in NearColour allows for colour loss from encoding and scaling.
      ASSERT_TRUE(NearColour(PixelOf(frame, x, y), colour, 12))
          << std::hex << PixelOf(frame, x, y) << " at " << std::dec << x << "," << y;
    }
  }
}

class FrameGrabberTest : public ::testing::Test {
 protected:
  zl::test::TempDir dir_;
  trimora::FrameGrabber grabber_;
};

TEST_F(FrameGrabberTest, ScalesAFrameIntoOpaqueArgbRows) {
  const fs::path red = MakeH264(dir_.path() / "red.mp4", "red", 320, 240, 25, 2);
  const auto frame = grabber_.GrabThumbnail(red.string(), 40, 30);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width(), 40);
  EXPECT_EQ(frame->height(), 30);
  EXPECT_GE(frame->linesize(0), 40 * 4);
  // Only plane 0 is used: the pixels are packed, not split over planes.
  EXPECT_EQ(frame->data(1), nullptr);
  EXPECT_EQ(frame->linesize(1), 0);
  // 0xFFFF0000 is opaque red, with alpha in the top byte.
  ExpectFilledWith(*frame, 0xFFFF0000);
}

TEST_F(FrameGrabberTest, KeepsTheVideoSizeWithoutABox) {
  const fs::path blue =
      MakeMedia(dir_.path() / "blue.webm", "color=c=blue:s=160x120:r=30:d=2", {"-c:v", "libvpx"});
  const auto frame = grabber_.GrabThumbnail(blue.string(), 0, 0);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width(), 160);
  EXPECT_EQ(frame->height(), 120);
  ExpectFilledWith(*frame, 0xFF0000FF);
}

TEST_F(FrameGrabberTest, TakesTheFrameAfterAFadeFromBlack) {
  // Black for the first half second, then green.
  const fs::path video =
      MakeMedia(dir_.path() / "fade.mp4",
                "color=c=0x00FF00:s=64x48:r=25:d=10,drawbox=c=black:t=fill:enable='lt(t,0.5)'",
                {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "250"});
  // With -g 250, the ten seconds at 25 fps form a single group of 250 frames. The grabber
  // therefore has to decode on from the only key frame, past the black frames, rather than land on
  // a later key frame.
  const auto frame = grabber_.GrabThumbnail(video.string(), 16, 12);
  ASSERT_NE(frame, nullptr);
  ExpectFilledWith(*frame, 0xFF00FF00);
}

TEST_F(FrameGrabberTest, RefusesOversizedThumbnails) {
  const fs::path red = MakeH264(dir_.path() / "red.mp4", "red", 64, 48, 25, 2);
  // One past kMaxSide gives null, while exactly kMaxSide is accepted.
  EXPECT_EQ(grabber_.GrabThumbnail(red.string(), trimora::FrameGrabber::kMaxSide + 1, 10), nullptr);
  EXPECT_NE(grabber_.GrabThumbnail(red.string(), trimora::FrameGrabber::kMaxSide, 10), nullptr);
}

}  // namespace
