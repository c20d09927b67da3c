/*
 * Plays decoded sound through a PulseAudio playback stream opened with the simple API, or, when no
 * server answers, through a sink that only sleeps for as long as the sound would take to play.
 * Open asks the server for a target buffer of kBufferMs and returns a PulseSink that owns and
 * frees the stream, falling back to a TimingSink otherwise. Both sinks take whole interleaved
 * frames, and both block the calling thread inside Write.
 */
#include "platform/trimora/internal/audio_sink.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <thread>

#include "platform/fundo/logging.h"
#include "platform/trimora/internal/audio_decoder.h"

namespace trimora::internal {

namespace {

using Clock = std::chrono::steady_clock;

// About this much sound waits in the stream ahead of what is heard.
constexpr int kBufferMs = 100;

class PulseSink : public AudioSink {
 public:
  explicit PulseSink(pa_simple* stream) : stream_(stream) {}
  ~PulseSink() override { pa_simple_free(stream_); }

  bool Write(const int16_t* frames, int count) override {
    int error = 0;
    // pa_simple_write counts bytes, not frames, so count frames become count × kChannels ×
    // sizeof(int16_t) bytes; any nonzero result from the server turns into false.
    return pa_simple_write(stream_, frames,
                           std::size_t(count) * AudioDecoder::kChannels * sizeof(int16_t),
                           &error) == 0;
  }
  void Flush() override {
    int error = 0;
    pa_simple_flush(stream_, &error);
  }
  bool IsServer() const override { return true; }

 private:
  pa_simple* stream_;
};

// Keeps the pace of a real stream with the same buffer.
class TimingSink : public AudioSink {
 public:
  bool Write(const int16_t*, int count) override {
    const Clock::time_point now = Clock::now();
    // After a pause or on the first write, timing restarts from now, so idle time is not counted
    // as sound already played.
    if (played_until_ < now) played_until_ = now;
    // For example, at 44.1 kHz a write of 4410 frames adds 100000 µs, and the sleep ends 100 ms
    // before that point, so about kBufferMs of sound always stays "queued", as in a real stream.
    played_until_ +=
        std::chrono::microseconds(int64_t(count) * 1000000 / AudioDecoder::kSampleRate);
    std::this_thread::sleep_until(played_until_ - std::chrono::milliseconds(kBufferMs));
    return true;
  }
  // Forgets the queued time, so the next Write starts counting from now, just as a flushed stream
  // starts empty.
  void Flush() override { played_until_ = Clock::now(); }
  bool IsServer() const override { return false; }

 private:
  Clock::time_point played_until_ = Clock::now();
};

}  // namespace

std::unique_ptr<AudioSink> AudioSink::Open() {
  pa_sample_spec spec;
  spec.format = PA_SAMPLE_S16LE;
  spec.rate = AudioDecoder::kSampleRate;
  spec.channels = AudioDecoder::kChannels;
  pa_buffer_attr buffer;
  // The value -1 leaves maxlength, minreq and fragsize for the server to choose.
  buffer.maxlength = static_cast<uint32_t>(-1);
  // At 44.1 kHz, 2 channels and 2 bytes per sample, 100 ms comes to 17640 bytes.
  buffer.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kBufferMs * 1000, &spec));
  // Playing starts with the first piece written.
  buffer.prebuf = static_cast<uint32_t>(pa_usec_to_bytes(20 * 1000, &spec));
  buffer.minreq = static_cast<uint32_t>(-1);
  buffer.fragsize = static_cast<uint32_t>(-1);
  int error = 0;
  // A null server and device select the default ones; failure leaves the reason in error.
  pa_simple* stream = pa_simple_new(nullptr, "Zelvio", PA_STREAM_PLAYBACK, nullptr, "music", &spec,
                                    nullptr, &buffer, &error);
  if (stream) return std::make_unique<PulseSink>(stream);
  LOG(INFO) << "no sound server (" << pa_strerror(error) << "): music keeps time silently";
  return OpenTimingSink();
}

std::unique_ptr<AudioSink> AudioSink::OpenTimingSink() { return std::make_unique<TimingSink>(); }

}  // namespace trimora::internal
