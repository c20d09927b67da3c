// Decodes a file's first audio stream into interleaved signed 16-bit stereo
// at 44.1 kHz, optionally starting again at the end. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace trimora::internal {

class MediaInput;

class AudioDecoder {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kChannels = 2;

  // Null when the file has no audio stream that decodes.
  static std::unique_ptr<AudioDecoder> Open(const std::string& utf8_path, bool loop);
  ~AudioDecoder();
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  // Fills up to `frames` stereo frames; fewer only at the end of a file that
  // does not loop (0 then).
  int Read(int16_t* out, int frames);
  // Continues from `seconds` (wrapped into the file when it loops).
  void Seek(double seconds);

 private:
  AudioDecoder() = default;
  // Decodes the next packets into pending_; false at the end of the stream.
  bool DecodeMore();

  std::unique_ptr<MediaInput> input_;
  int stream_ = -1;
  bool loop_ = false;
  double duration_ = 0;  // seconds, 0 when unknown
  AVCodecContext* codec_ = nullptr;
  SwrContext* resampler_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::vector<int16_t> pending_;  // decoded, not yet read
  std::size_t pending_offset_ = 0;
  bool at_end_ = false;
  double first_frame_seconds_ = 0;  // time of the first frame in pending_
};

}  // namespace trimora::internal
