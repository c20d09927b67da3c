#include "platform/trimora/internal/media_input.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include "platform/fundo/logging.h"

namespace trimora::internal {

namespace {

struct DictionaryFree {
  void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};

bool IsNonEmptyRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

int64_t ToMilliseconds(int64_t value, AVRational time_base) {
  if (value == AV_NOPTS_VALUE || value <= 0 || time_base.num <= 0 || time_base.den <= 0) return 0;
  return av_rescale_q(value, time_base, AVRational{1, 1000});
}

void LogFromFFmpeg(void* context, int level, const char* format, va_list arguments) {
  if (level > AV_LOG_WARNING || !VLOG_IS_ON(3)) return;
  char line[1024];
  int print_prefix = 1;
  av_log_format_line2(context, level, format, arguments, line, sizeof line, &print_prefix);
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!text.empty()) VLOG(3) << "ffmpeg: " << text;
}

}  // namespace

std::unique_ptr<MediaInput> MediaInput::Open(const std::string& utf8_path) {
  // A FIFO or device would block the open; an empty file reads as nothing.
  if (utf8_path.empty() || !IsNonEmptyRegularFile(utf8_path)) return nullptr;
  // The "file:" prefix keeps a path with a colon from naming a protocol, and
  // the whitelist keeps playlists in the file from reaching anything else.
  AVDictionary* raw_options = nullptr;
  av_dict_set(&raw_options, "protocol_whitelist", "file", 0);
  AVFormatContext* context = nullptr;
  const int opened =
      avformat_open_input(&context, ("file:" + utf8_path).c_str(), nullptr, &raw_options);
  const std::unique_ptr<AVDictionary, DictionaryFree> options(raw_options);
  if (opened < 0) return nullptr;
  std::unique_ptr<MediaInput> input(new MediaInput(context));
  if (avformat_find_stream_info(context, nullptr) < 0) return nullptr;
  return input;
}

MediaInput::~MediaInput() { avformat_close_input(&context_); }

int MediaInput::FirstVideoStream() const {
  for (unsigned i = 0; i < context_->nb_streams; ++i) {
    const AVStream* stream = context_->streams[i];
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
        !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool MediaInput::HasAudio() const {
  for (unsigned i = 0; i < context_->nb_streams; ++i) {
    if (context_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return true;
  }
  return false;
}

int64_t MediaInput::DurationMs() const {
  const int64_t whole = ToMilliseconds(context_->duration, AVRational{1, AV_TIME_BASE});
  if (whole > 0) return whole;
  int64_t longest = 0;
  for (unsigned i = 0; i < context_->nb_streams; ++i) {
    const AVStream* stream = context_->streams[i];
    longest = std::max(longest, ToMilliseconds(stream->duration, stream->time_base));
  }
  return longest;
}

// Not std::call_once: loading FFmpeg on first use routes the messages from
// inside the first call, which may be this one.
void RouteFFmpegLogging() {
  static std::atomic<bool> routed{false};
  if (!routed.exchange(true)) av_log_set_callback(&LogFromFFmpeg);
}

}  // namespace trimora::internal
