/*
 * Tests media probing and thumbnail grabbing of the FFmpeg service against files built with ffmpeg
 * in a temporary folder. Probing gives null for unusable input. Otherwise it fills duration in
 * milliseconds, size, frame rate and an audio flag, and the video fields are 0 when there is no
 * video stream. The cases cover several formats, an attached cover picture, broken and special
 * files, an index-first file cut short, and a relative path that begins like a protocol name.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fundo/strings.h"
#include "platform/trimora/ffmpeg_service.h"
#include "tests/platform/trimora/trimora_test_util.h"
#include "tests/support/test_environment.h"
#include "tests/support/wide_path.h"

namespace {

namespace fs = std::filesystem;
using trimora_test::MakeH264;
using trimora_test::MakeMedia;

// Each test gets its own temporary folder and its own service instance.
class MediaInfoTest : public ::testing::Test {
 protected:
  zl::test::TempDir dir_;
  trimora::FFmpegService service_;
};

// One probe case: a maker that writes the file into the folder, and the values expected back.
// has_audio defaults to false, so video-only cases omit it.
struct MediaCase {
  const char* name;
  std::function<fs::path(const fs::path& dir)> make;
  int64_t duration;
  int width;
  int height;
  double frame_rate;
  bool has_audio = false;
};

TEST_F(MediaInfoTest, ReadsDurationSizeAndFrameRate) {
  // MakeH264's last argument is the length in seconds, so 4 becomes an expected 4000 ms.
  const MediaCase cases[] = {
      {"H.264 MP4", [](const fs::path& d) { return MakeH264(d / "a.mp4", "red", 320, 240, 25, 4); },
       4000, 320, 240, 25},
      {"WebM",
       [](const fs::path& d) {
         return MakeMedia(d / "b.webm", "color=c=blue:s=160x120:r=30:d=3", {"-c:v", "libvpx"});
       },
       3000, 160, 120, 30},
      {"audio only",
       [](const fs::path& d) {
         // An audio-only file has no video stream, so width, height and frame rate are expected as
         // 0, and 2.5 s gives 2500.
         return MakeMedia(d / "c.m4a", "sine=frequency=440:duration=2.5", {"-c:a", "aac"});
       },
       2500, 0, 0, 0, true},
      {"two-second clip",
       [](const fs::path& d) { return MakeH264(d / "d.mp4", "green", 64, 48, 24, 2); }, 2000, 64,
       48, 24},
      {"path with Chinese characters and spaces",
       [](const fs::path& d) { return MakeH264(d / "我的 视频 一.mp4", "white", 96, 64, 15, 3); },
       3000, 96, 64, 15},
  };
  for (const MediaCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = c.make(dir_.path());
    // The path is passed as a wide string, so the case with non-ASCII characters and spaces checks
    // that such names still open.
    const std::unique_ptr<trimora::MediaInfo> info = service_.GetMediaInfo(Wide(path));
    ASSERT_NE(info, nullptr);
    // The probed duration may differ slightly from the requested length, so 60 ms of slack is
    // allowed, while the frame rate must match exactly.
    EXPECT_NEAR(info->duration, c.duration, 60);
    EXPECT_EQ(info->width, c.width);
    EXPECT_EQ(info->height, c.height);
    EXPECT_DOUBLE_EQ(info->frameRate, c.frame_rate);
    EXPECT_EQ(info->hasAudio, c.has_audio);
  }
}

TEST_F(MediaInfoTest, AttachedCoverPictureIsNoVideo) {
  const fs::path cover =
      MakeMedia(dir_.path() / "cover.png", "color=c=yellow:s=200x100:d=1", {"-frames:v", "1"});
  const fs::path song = dir_.path() / "song.mp3";
  // Builds an MP3 of 3.5 s of sine, with the PNG muxed as a second stream marked as an attached
  // picture.
  ASSERT_TRUE(trimora_test::RunProgram({"ffmpeg",
                                        "-nostdin",
                                        "-v",
                                        "error",
                                        "-y",
                                        "-f",
                                        "lavfi",
                                        "-i",
                                        "sine=duration=3.5",
                                        "-i",
                                        cover.string(),
                                        "-map",
                                        "0",
                                        "-map",
                                        "1",
                                        "-c:a",
                                        "libmp3lame",
                                        "-c:v",
                                        "png",
                                        "-disposition:v",
                                        "attached_pic",
                                        song.string()}));
  const auto info = service_.GetMediaInfo(Wide(song));
  ASSERT_NE(info, nullptr);
  EXPECT_NEAR(info->duration, 3500, 80);
  // The cover is a video stream in the container but must not count as video, so size and rate
  // stay 0 and no thumbnail is grabbed.
  EXPECT_EQ(info->width, 0);
  EXPECT_EQ(info->height, 0);
  EXPECT_EQ(info->frameRate, 0);
  EXPECT_EQ(service_.GetFrameGrabber()->GrabThumbnail(song.string(), 32, 32), nullptr);
}

TEST_F(MediaInfoTest, BadInputGivesNothing) {
  const fs::path& d = dir_.path();
  const fs::path video = MakeH264(d / "whole.mp4", "red", 320, 240, 25, 4);
  const std::string bytes = trimora_test::ReadBytes(video);
  trimora_test::WriteBytes(d / "empty.mp4", "");
  // The index of a plain MP4 comes last; cut short, the file has none.
  trimora_test::WriteBytes(d / "truncated.mp4", bytes.substr(0, bytes.size() / 2));
  trimora_test::WriteBytes(d / "text.mp4", "This is a note, not a video.\nSecond line.\n");
  // 4096 copies of one byte, which match no container.
  trimora_test::WriteBytes(d / "garbage.webm", std::string(4096, '\x1a'));
  fs::create_directory(d / "folder.mp4");
  ASSERT_EQ(mkfifo((d / "fifo.mp4").c_str(), 0600), 0);  // would block a plain open

  // Each of these seven must give null from both the probe and the grabber; missing.mp4 is never
  // created.
  for (const char* name : {"empty.mp4", "truncated.mp4", "text.mp4", "garbage.webm", "folder.mp4",
                           "fifo.mp4", "missing.mp4"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(service_.GetMediaInfo(Wide(d / name)), nullptr);
    EXPECT_EQ(service_.GetFrameGrabber()->GrabThumbnail((d / name).string(), 32, 24), nullptr);
  }
  // An empty path is rejected as well.
  EXPECT_EQ(service_.GetMediaInfo(std::wstring()), nullptr);
}

TEST_F(MediaInfoTest, IndexFirstFileCutShortStillReadsWhatItHas) {
  // +faststart writes the index before the media data, so keeping the first two thirds keeps the
  // index but loses samples.
  const fs::path whole = MakeMedia(dir_.path() / "fast.mp4", "color=c=red:s=320x240:r=25:d=4",
                                   {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                                    "yuv420p", "-movflags", "+faststart"});
  const std::string bytes = trimora_test::ReadBytes(whole);
  const fs::path cut = dir_.path() / "cut.mp4";
  trimora_test::WriteBytes(cut, bytes.substr(0, bytes.size() * 2 / 3));

  const auto info = service_.GetMediaInfo(Wide(cut));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->width, 320);
  EXPECT_EQ(info->height, 240);
  // With the index whole the size is known exactly; the frame rate need only be finite here, not a
  // set value.
  EXPECT_TRUE(std::isfinite(info->frameRate));
  // Decoding runs into the cut; whatever comes out must be a whole frame.
  if (const auto frame = service_.GetFrameGrabber()->GrabThumbnail(cut.string(), 16, 12)) {
    EXPECT_EQ(frame->width(), 16);
    EXPECT_EQ(frame->height(), 12);
  }
}

TEST_F(MediaInfoTest, PathWithColonIsAFileNotAProtocol) {
  const fs::path video = MakeH264(dir_.path() / "plain.mp4", "red", 64, 48, 25, 2);
  // The folder is literally named pipe:x, and the file name also contains a colon.
  fs::create_directory(dir_.path() / "pipe:x");
  const fs::path odd = dir_.path() / "pipe:x" / "clip:1.mp4";
  fs::copy_file(video, odd);
  // Relative to the current folder, "pipe:..." would name FFmpeg's pipe protocol.
  const fs::path previous = fs::current_path();
  // The working folder is changed so the path can be relative, and it is restored right after the
  // call, before any assertion can return early, so later tests keep their working folder.
  fs::current_path(dir_.path());
  const auto info = service_.GetMediaInfo(std::wstring(L"pipe:x/clip:1.mp4"));
  fs::current_path(previous);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->width, 64);
}

}  // namespace
