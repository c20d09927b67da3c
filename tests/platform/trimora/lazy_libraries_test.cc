/*
 * Checks, in a separate death-test child process, that starting the edit engine maps no FFmpeg,
 * PulseAudio or Lua library, and that the first media query and the first theme script then load
 * FFmpeg and Lua on demand. The child returns a different nonzero code for each failed step, and
 * the parent expects 0, so a failure's code shows which step broke.
 */
#include "platform/trimora/internal/lazy_libraries.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/os/paths.h"
#include "platform/trimora/edit_engine.h"
#include "platform/trimora/ffmpeg_service.h"
#include "platform/trimora/scene_script.h"
#include "tests/platform/trimora/trimora_test_util.h"
#include "tests/support/test_environment.h"

namespace {

namespace fs = std::filesystem;

// Runs in a fresh process (the death-test child): the engine's start maps
// neither FFmpeg, PulseAudio nor Lua; the first media call loads FFmpeg and
// answers, the first theme script loads Lua and runs.
int StartEngineThenReadMedia(const fs::path& clip, const fs::path& script) {
  // The loop is a local of the child run, so it outlives the factory's Release at the end.
  base::MessageLoopForUI loop;
  if (!GetEditEngineFactory()->Init(trimora::EditEngineFactory::kInitDefault)) return 10;
  auto* media = GetEditEngineFactory()->GetService<trimora::FFmpegService>();
  if (!media) return 11;
  // Checked after Init and before any media call, because a libav library mapped here means
  // startup loaded FFmpeg eagerly.
  if (zl::test::LibraryMapped("libavformat.so") || zl::test::LibraryMapped("libavcodec.so") ||
      zl::test::LibraryMapped("libavutil.so"))
    return 12;
  if (zl::test::LibraryMapped("libpulse") || zl::test::LibraryMapped("liblua")) return 13;
  const std::unique_ptr<trimora::MediaInfo> info = media->GetMediaInfo(clip.string());
  if (!info) return 14;
  // The parent made a 64x48 clip of 2 seconds, and duration is compared in milliseconds, so 2 s is
  // 2000.
  if (info->width != 64 || info->height != 48 || info->duration != 2000) return 15;
  if (!zl::test::LibraryMapped("libavformat.so")) return 16;
  trimora::SceneScript theme;
  std::string error;
  if (!theme.Load(script.string(), &error)) return 17;
  if (!zl::test::LibraryMapped("liblua")) return 18;
  GetEditEngineFactory()->Release();
  return 0;
}

TEST(LazyLibrariesTest, EngineStartsWithoutFFmpegOrLuaAndLoadsThemOnFirstUse) {
  // Where FFmpeg is linked into the binary it is always mapped, so the mapping checks could never
  // pass.
  if (!trimora::internal::FFmpegLoadsLazily()) GTEST_SKIP() << "FFmpeg is linked directly here";
  // The threadsafe style re-executes the test binary for the child instead of forking, so the
  // child starts without libraries that earlier tests mapped into this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The re-executed child runs these lines again before the death statement, so it also sees the
  // staged bin folder. It is reset to empty afterwards so later tests see the default.
  os::SetProgramDirForTesting(base::UTF8ToWide((zl::test::StageDir() / "bin").string()));
  zl::test::TempDir dir;
  const fs::path clip = trimora_test::MakeH264(dir.path() / "a.mp4", "red", 64, 48, 25, 2);
  const fs::path script = zl::test::StageDir() / "data/template/复古/template.lua";
  // _exit ends the child with the helper's code without running the test binary's atexit handlers
  // or static destructors.
  EXPECT_EXIT(_exit(StartEngineThenReadMedia(clip, script)), ::testing::ExitedWithCode(0), "");
  os::SetProgramDirForTesting(L"");
}

}  // namespace
