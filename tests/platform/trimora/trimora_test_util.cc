/*
 * Test helpers that run outside tools: ffmpeg makes one-colour clips from a lavfi source and dumps
 * a single frame as raw RGB, and gdk-pixbuf writes pictures from a colour function. Frame reading
 * goes through one scratch file that each call overwrites, with FrameCentreColour built on
 * FramePixels, FramePixels on FrameRGB, and FrameRGB on ReadBytes. Colours travel as 0xAARRGGBB
 * words throughout.
 */
#include "tests/platform/trimora/trimora_test_util.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/fundo/message_loop.h"
#include "platform/fundo/run_loop.h"

namespace trimora_test {

namespace fs = std::filesystem;

std::string Capture(const std::string& command) {
  // The unique_ptr calls pclose when it goes and nothing when popen returned null; then the loop
  // below never runs and the result is empty.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out;
}

std::string FrameRGB(const fs::path& video, double seconds, const fs::path& scratch) {
  const fs::path raw = scratch / "frame.rgb";
  // Putting -ss before -i seeks the input, and -frames:v 1 with rawvideo rgb24 writes one frame at
  // 3 bytes per pixel. A failure is recorded without stopping, and the file is read anyway.
  EXPECT_TRUE(RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-ss", std::to_string(seconds),
                          "-i", video.string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                          "rgb24", raw.string()}));
  return ReadBytes(raw);
}

std::vector<uint32_t> FramePixels(const fs::path& video, double seconds, int width, int height,
                                  const fs::path& scratch) {
  const std::string bytes = FrameRGB(video, seconds, scratch);
  // Counted in size_t so width times height cannot overflow int; a 64x48 frame needs 3072 pixels,
  // so 9216 bytes.
  const std::size_t count = std::size_t(width) * height;
  if (bytes.size() < count * 3) return {};
  std::vector<uint32_t> pixels(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The uint8_t casts keep a signed char from spreading its sign bits: bytes FF 80 00 become
    // 0xFFFF8000.
    pixels[i] = 0xFF000000u | uint32_t(uint8_t(bytes[i * 3])) << 16 |
                uint32_t(uint8_t(bytes[i * 3 + 1])) << 8 | uint8_t(bytes[i * 3 + 2]);
  }
  return pixels;
}

uint32_t FrameCentreColour(const fs::path& video, double seconds, int width, int height,
                           const fs::path& scratch) {
  const std::vector<uint32_t> pixels = FramePixels(video, seconds, width, height, scratch);
  // For 64x48 the index is 24*64+32 = 1568; for an odd 5x3 frame it is 1*5+2 = 7, the true middle.
  return pixels.empty() ? 0 : pixels[std::size_t(height / 2) * width + width / 2];
}

fs::path MakeMedia(const fs::path& output, const std::string& source,
                   const std::vector<std::string>& output_args) {
  // -nostdin keeps ffmpeg off the test's standard input; output arguments go after the input and
  // before the path, where ffmpeg applies them to that output.
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y",
                                   "-f",     "lavfi",    "-i", source};
  argv.insert(argv.end(), output_args.begin(), output_args.end());
  argv.push_back(output.string());
  EXPECT_TRUE(RunProgram(argv)) << "ffmpeg failed making " << output;
  return output;
}

fs::path MakeH264(const fs::path& output, const std::string& colour, int width, int height, int fps,
                  double seconds) {
  std::ostringstream source;
  // Colour red at 64x48, 25 fps, 2 s gives color=c=red:s=64x48:r=25:d=2.
  source << "color=c=" << colour << ":s=" << width << "x" << height << ":r=" << fps
         << ":d=" << seconds;
  return MakeMedia(output, source.str(),
                   {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

void WritePicture(const fs::path& path, int width, int height, const char* type,
                  const std::function<uint32_t(int x, int y)>& colour) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  ASSERT_NE(pixbuf, nullptr);
  guint8* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t argb = colour(x, y);
      // Rows are addressed by rowstride, which may exceed width*4; each pixel is R, G, B, A bytes,
      // so 0x80FF0000 is stored as FF 00 00 80.
      guint8* p = pixels + y * rowstride + x * 4;
      p[0] = argb >> 16 & 0xFF;
      p[1] = argb >> 8 & 0xFF;
      p[2] = argb & 0xFF;
      p[3] = argb >> 24;
    }
  }
  GdkPixbuf* saved = pixbuf;
  if (std::string(type) == "jpeg") {
    // JPEG has no alpha.
    saved = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    // With overall alpha 255, scale 1 and both check colours white, this flattens the picture onto
    // plain white, so a fully transparent pixel is saved as white.
    gdk_pixbuf_composite_color(pixbuf, saved, 0, 0, width, height, 0, 0, 1, 1, GDK_INTERP_NEAREST,
                               255, 0, 0, 1, 0xFFFFFF, 0xFFFFFF);
  }
  GError* error = nullptr;
  const bool ok = type == std::string("jpeg")
                      ? gdk_pixbuf_save(saved, path.c_str(), type, &error, "quality", "95", nullptr)
                      : gdk_pixbuf_save(saved, path.c_str(), type, &error, nullptr);
  // Both pixbufs are released before the assertion, which only ends this function.
  if (saved != pixbuf) g_object_unref(saved);
  g_object_unref(pixbuf);
  ASSERT_TRUE(ok) << (error ? error->message : "");
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool NearColour(uint32_t actual, uint32_t expected, int tolerance) {
  if ((actual >> 24) != (expected >> 24)) return false;
  for (int shift : {16, 8, 0}) {
    const int a = static_cast<int>(actual >> shift & 0xFF);
    const int e = static_cast<int>(expected >> shift & 0xFF);
    if (std::abs(a - e) > tolerance) return false;
  }
  return true;
}

bool RunLoopUntil(const std::function<bool()>& done, int timeout_ms) {
  return zl::test::WaitUntil(done, std::chrono::milliseconds(timeout_ms),
                             [] { base::RunLoop().RunUntilIdle(); });
}

}  // namespace trimora_test
