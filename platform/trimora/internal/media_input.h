// An opened media file with its streams probed; shared by the media
// information and the thumbnails.
#pragma once

#include <memory>
#include <string>

struct AVFormatContext;

namespace trimora::internal {

class MediaInput {
 public:
  // Opens a regular, non-empty local file by its path (never as a URL or
  // through another protocol) and reads its stream parameters. Null when
  // FFmpeg cannot read it.
  static std::unique_ptr<MediaInput> Open(const std::string& utf8_path);
  ~MediaInput();
  MediaInput(const MediaInput&) = delete;
  MediaInput& operator=(const MediaInput&) = delete;

  AVFormatContext* context() const { return context_; }
  // The index of the first video stream that is not an attached picture; -1.
  int FirstVideoStream() const;
  bool HasAudio() const;
  // Milliseconds; 0 when neither the container nor a stream says.
  int64_t DurationMs() const;

 private:
  explicit MediaInput(AVFormatContext* context) : context_(context) {}

  AVFormatContext* context_;
};

// Routes FFmpeg's own messages into the log (warnings and errors, at verbose
// level 3). Called once per process; later calls do nothing.
void RouteFFmpegLogging();

}  // namespace trimora::internal
