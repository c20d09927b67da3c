// Helpers for the edit engine's tests: media made with the ffmpeg program,
// pictures written with gdk-pixbuf, and waiting on the UI loop.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/wait.h"

namespace trimora_test {

using zl::test::RunProgram;

// The standard output of a shell command line (its arguments quoted by the
// caller).
std::string Capture(const std::string& command);

// The pixels (0xFFRRGGBB, rows top to bottom) of the frame at `seconds` of a
// width x height video, decoded with ffmpeg through a file in `scratch`;
// empty when none.
std::vector<uint32_t> FramePixels(const std::filesystem::path& video, double seconds, int width,
                                  int height, const std::filesystem::path& scratch);
// The frame at `seconds` of a video as rows of RGB bytes, decoded with
// ffmpeg through a file in `scratch`; empty when none.
std::string FrameRGB(const std::filesystem::path& video, double seconds,
                     const std::filesystem::path& scratch);

// The centre pixel (0xFFRRGGBB) of the frame at `seconds` of a width x height
// video, decoded with ffmpeg through a file in `scratch`; 0 when none.
uint32_t FrameCentreColour(const std::filesystem::path& video, double seconds, int width,
                           int height, const std::filesystem::path& scratch);

// Makes `output` with ffmpeg from one lavfi source and the given output
// arguments, e.g. MakeMedia(dir / "a.mp4", "color=c=red:s=64x48:r=25:d=2",
// {"-c:v", "libx264", "-pix_fmt", "yuv420p"}). Aborts the test when it fails.
std::filesystem::path MakeMedia(const std::filesystem::path& output, const std::string& source,
                                const std::vector<std::string>& output_args);
// An H.264 MP4 of one colour.
std::filesystem::path MakeH264(const std::filesystem::path& output, const std::string& colour,
                               int width, int height, int fps, double seconds);

// Writes a picture whose pixel (x, y) is colour(x, y) as 0xAARRGGBB, in the
// gdk-pixbuf format `type` ("png", "jpeg", "bmp").
void WritePicture(const std::filesystem::path& path, int width, int height, const char* type,
                  const std::function<uint32_t(int x, int y)>& colour);

void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
std::string ReadBytes(const std::filesystem::path& path);

// True when each of the red, green and blue parts of `actual` lies within
// `tolerance` of `expected`'s (alpha is compared exactly).
bool NearColour(uint32_t actual, uint32_t expected, int tolerance);

// Runs the calling thread's loop until `done` holds or `timeout_ms` passed;
// returns `done()`.
bool RunLoopUntil(const std::function<bool()>& done,
                  int timeout_ms = static_cast<int>(zl::test::kWaitCeiling.count()));

}  // namespace trimora_test
