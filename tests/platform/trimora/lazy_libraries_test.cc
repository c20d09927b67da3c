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
#include "tests/platform/trimora/trimora_test_util.h"
#include "tests/support/test_environment.h"

namespace {

namespace fs = std::filesystem;

// Runs in a fresh process (the death-test child): the engine's start maps
// neither FFmpeg nor PulseAudio; the first media call loads FFmpeg and answers.
int StartEngineThenReadMedia(const fs::path& clip) {
  base::MessageLoopForUI loop;
  if (!GetEditEngineFactory()->Init(trimora::EditEngineFactory::kInitDefault)) return 10;
  auto* media = GetEditEngineFactory()->GetService<trimora::FFmpegService>();
  if (!media) return 11;
  if (zl::test::LibraryMapped("libavformat.so") || zl::test::LibraryMapped("libavcodec.so") ||
      zl::test::LibraryMapped("libavutil.so"))
    return 12;
  if (zl::test::LibraryMapped("libpulse")) return 13;
  const std::unique_ptr<trimora::MediaInfo> info = media->GetMediaInfo(clip.string());
  if (!info) return 14;
  if (info->width != 64 || info->height != 48 || info->duration != 2000) return 15;
  if (!zl::test::LibraryMapped("libavformat.so")) return 16;
  GetEditEngineFactory()->Release();
  return 0;
}

TEST(LazyLibrariesTest, EngineStartsWithoutFFmpegAndLoadsItOnFirstUse) {
  if (!trimora::internal::FFmpegLoadsLazily()) GTEST_SKIP() << "FFmpeg is linked directly here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  os::SetProgramDirForTesting(base::UTF8ToWide((zl::test::StageDir() / "bin").string()));
  zl::test::TempDir dir;
  const fs::path clip = trimora_test::MakeH264(dir.path() / "a.mp4", "red", 64, 48, 25, 2);
  EXPECT_EXIT(_exit(StartEngineThenReadMedia(clip)), ::testing::ExitedWithCode(0), "");
  os::SetProgramDirForTesting(L"");
}

}  // namespace
