// Where decoded sound goes: a PulseAudio stream (simple API), or a sink that
// only keeps time when no sound server answers. Writes block for as long as
// the sound takes to play (less the stream's buffer). One thread uses a sink.
#pragma once

#include <cstdint>
#include <memory>

namespace trimora::internal {

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Interleaved 16-bit stereo frames at 44.1 kHz.
  virtual bool Write(const int16_t* frames, int count) = 0;
  // Drops what waits to be played.
  virtual void Flush() = 0;
  virtual bool IsServer() const = 0;

  // The sound server's stream, or the timing sink when none answers.
  static std::unique_ptr<AudioSink> Open();
  static std::unique_ptr<AudioSink> OpenTimingSink();
};

}  // namespace trimora::internal
