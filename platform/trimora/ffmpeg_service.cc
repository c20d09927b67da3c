/*
 * Reads a file's duration, whether it has audio, and the size and frame rate of its first video
 * stream through a media input. It also owns the thumbnail grabber.
 */
#include "platform/trimora/ffmpeg_service.h"

#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/fundo/strings.h"
#include "platform/trimora/internal/lazy_libraries.h"
#include "platform/trimora/internal/media_input.h"

namespace trimora {

namespace {

double RateOf(AVRational rate) {
  // A zero or negative term, or a non-finite quotient, gives 0 instead of NaN or infinity. For
  // example, 30000/1001 gives about 29.97 and 0/1 gives 0.
  if (rate.num <= 0 || rate.den <= 0) return 0;
  const double value = av_q2d(rate);
  return std::isfinite(value) ? value : 0;
}

}  // namespace

// Where FFmpeg loads on first use, loading it routes its messages; starting
// the service must not load it.
FFmpegService::FFmpegService() {
  if (!internal::FFmpegLoadsLazily()) internal::RouteFFmpegLogging();
}

FFmpegService::~FFmpegService() = default;

std::unique_ptr<MediaInfo> FFmpegService::GetMediaInfo(const std::wstring& path) const {
  return GetMediaInfo(base::WideToUTF8(path));
}

std::unique_ptr<MediaInfo> FFmpegService::GetMediaInfo(const std::string& utf8_path) const {
  const auto input = internal::MediaInput::Open(utf8_path);
  if (!input) return nullptr;
  const int video = input->FirstVideoStream();
  // A file with neither video nor audio yields no information.
  if (video < 0 && !input->HasAudio()) return nullptr;

  auto info = std::make_unique<MediaInfo>();
  info->duration = input->DurationMs();
  info->hasAudio = input->HasAudio();
  if (video >= 0) {
    const AVStream* stream = input->context()->streams[video];
    // Negative sizes in the codec parameters are clamped to 0.
    info->width = std::max(0, stream->codecpar->width);
    info->height = std::max(0, stream->codecpar->height);
    info->frameRate = RateOf(stream->avg_frame_rate);
    // When the average rate is unknown, the stream's base rate is tried.
    if (info->frameRate == 0) info->frameRate = RateOf(stream->r_frame_rate);
  }
  return info;
}

}  // namespace trimora
