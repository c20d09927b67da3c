/*
 * Encodes a piece of music as the AAC sound of an output that lasts exactly duration_ms. The
 * AudioDecoder is opened with true as its second argument and read in chunks of the encoder's
 * frame size. Each chunk has its interleaved int16 samples turned into planar floats with a linear
 * fade over the last kMusicFadeMs, gets a pts counted in samples, and goes to a StreamWriter that
 * owns the encoder. Finish ends the file.
 */
#include "platform/trimora/internal/music_output.h"

#include <algorithm>
#include <vector>

#include "platform/fundo/logging.h"
#include "platform/trimora/internal/audio_decoder.h"
#include "platform/trimora/internal/stream_writer.h"

namespace trimora::internal {

namespace {

CodecContextPtr OpenAac() {
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!encoder) return nullptr;
  CodecContextPtr codec(avcodec_alloc_context3(encoder));
  if (!codec) return nullptr;
  codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
  codec->sample_rate = AudioDecoder::kSampleRate;
  av_channel_layout_default(&codec->ch_layout, AudioDecoder::kChannels);
  codec->bit_rate = kMusicBitRate;
  codec->time_base = {1, AudioDecoder::kSampleRate};
  // MP4 keeps the codec configuration in the stream header rather than in each packet.
  codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(codec.get(), encoder, nullptr) < 0) return nullptr;
  return codec;
}

}  // namespace

bool WriteMusic(const std::string& music_path, int64_t duration_ms, const std::string& out_path,
                const std::atomic<bool>& cancel) {
  std::unique_ptr<AudioDecoder> decoder = AudioDecoder::Open(music_path, true);
  if (!decoder) {
    LOG(ERROR) << "music does not decode: " << music_path;
    return false;
  }
  CodecContextPtr codec = OpenAac();
  if (!codec) return false;
  // When the encoder reports no fixed frame size, 1024 samples per frame is used.
  const int frame_size = codec->frame_size > 0 ? codec->frame_size : 1024;
  std::unique_ptr<StreamWriter> writer = StreamWriter::Open(out_path, std::move(codec));
  if (!writer) return false;

  // For example, 10000 ms gives 441000 frames in total and a 2000 ms fade of 88200 frames.
  const int64_t total = duration_ms * AudioDecoder::kSampleRate / 1000;
  const int64_t fade = int64_t(kMusicFadeMs) * AudioDecoder::kSampleRate / 1000;
  std::vector<int16_t> samples(std::size_t(frame_size) * AudioDecoder::kChannels);
  FramePtr frame(av_frame_alloc());
  for (int64_t done = 0; done < total;) {
    if (cancel) return false;
    // Only the last chunk is shorter than frame_size, so the file ends exactly at total.
    const int count = static_cast<int>(std::min<int64_t>(frame_size, total - done));
    const int read = decoder->Read(samples.data(), count);
    // Whatever the decoder did not fill is zeroed, so a short read becomes silence instead of
    // stale samples.
    std::fill(samples.begin() + std::ptrdiff_t(read) * AudioDecoder::kChannels, samples.end(), 0);
    // Unreferencing before reuse makes av_frame_get_buffer give a fresh buffer, leaving any
    // reference the writer kept to the previous frame untouched.
    av_frame_unref(frame.get());
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = AudioDecoder::kSampleRate;
    frame->nb_samples = count;
    av_channel_layout_default(&frame->ch_layout, AudioDecoder::kChannels);
    if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
    for (int i = 0; i < count; ++i) {
      const int64_t left = total - (done + i);
      // left counts the frames remaining, including this one; for example, with 44100 left of an
      // 88200 fade the gain is 0.5, and it reaches 1/88200 on the final frame.
      const float gain = left >= fade ? 1.0f : float(left) / float(fade);
      for (int c = 0; c < AudioDecoder::kChannels; ++c) {
        // FLTP stores one plane per channel; dividing by 32768 maps int16 onto [-1, 1).
        reinterpret_cast<float*>(frame->data[c])[i] =
            gain * float(samples[std::size_t(i) * AudioDecoder::kChannels + c]) / 32768.0f;
      }
    }
    // The pts counts samples, which matches the encoder's time_base of 1/44100.
    frame->pts = done;
    if (!writer->Write(frame.get())) return false;
    done += count;
  }
  return writer->Finish();
}

}  // namespace trimora::internal
