// Media information of audio and video files, and video thumbnails, read with
// FFmpeg's libraries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/trimora/edit_engine.h"
#include "platform/trimora/frame_grabber.h"

namespace trimora {

struct MediaInfo {
  int64_t duration = 0;  // milliseconds; 0 when the file does not say
  int width = 0;         // of the first video stream; 0 without video
  int height = 0;
  double frameRate = 0;   // frames per second; 0 when unknown, never NaN
  bool hasAudio = false;  // the file holds a sound stream
};

class FFmpegService : public Service {
 public:
  static constexpr char kServiceName[] = "FFmpeg";

  FFmpegService();
  ~FFmpegService() override;

  // The information of any file FFmpeg reads that holds audio or video; null
  // for a missing, empty or unreadable file, a folder or anything else that
  // is not a regular file. Cover pictures attached to a file are no video.
  // The frame rate is the stream's average rate, else its base rate, else 0.
  // Safe from any thread.
  std::unique_ptr<MediaInfo> GetMediaInfo(const std::wstring& path) const;
  std::unique_ptr<MediaInfo> GetMediaInfo(const std::string& utf8_path) const;

  // Owned by the service.
  FrameGrabber* GetFrameGrabber() { return &grabber_; }

 private:
  FrameGrabber grabber_;
};

}  // namespace trimora
