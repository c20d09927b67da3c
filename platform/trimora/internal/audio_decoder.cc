/*
 * Turns a file's best audio stream into interleaved 16-bit stereo at kSampleRate through a codec
 * context and a resampler. Open builds every part and hands the decoder back only when all of them
 * are ready. Read serves frames out of pending_ and calls DecodeMore to refill it. DecodeMore
 * moves packets from the file into the codec and resampled samples into pending_. Seek resets all
 * of these, and Read uses Seek(0) to start a looping file over at its end.
 */
#include "platform/trimora/internal/audio_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/trimora/internal/media_input.h"

namespace trimora::internal {

std::unique_ptr<AudioDecoder> AudioDecoder::Open(const std::string& utf8_path, bool loop) {
  std::unique_ptr<MediaInput> input = MediaInput::Open(utf8_path);
  if (!input) return nullptr;
  AVFormatContext* format = input->context();
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (stream < 0 || !codec) return nullptr;
  // Each early return below destroys the partly built decoder, and its destructor frees whatever
  // was allocated so far.
  std::unique_ptr<AudioDecoder> decoder(new AudioDecoder());
  decoder->loop_ = loop;
  decoder->stream_ = stream;
  decoder->duration_ = input->DurationMs() / 1000.0;
  decoder->codec_ = avcodec_alloc_context3(codec);
  if (!decoder->codec_ ||
      avcodec_parameters_to_context(decoder->codec_, format->streams[stream]->codecpar) < 0 ||
      avcodec_open2(decoder->codec_, codec, nullptr) < 0) {
    return nullptr;
  }
  AVChannelLayout out_layout = AV_CHANNEL_LAYOUT_STEREO;
  AVChannelLayout in_layout;
  // A codec that reports no channel layout is treated as plain stereo, so the resampler always
  // gets a valid input layout.
  if (decoder->codec_->ch_layout.nb_channels > 0) {
    av_channel_layout_copy(&in_layout, &decoder->codec_->ch_layout);
  } else {
    av_channel_layout_default(&in_layout, 2);
  }
  const int ok = swr_alloc_set_opts2(&decoder->resampler_, &out_layout, AV_SAMPLE_FMT_S16,
                                     kSampleRate, &in_layout, decoder->codec_->sample_fmt,
                                     decoder->codec_->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&in_layout);
  if (ok < 0 || swr_init(decoder->resampler_) < 0) return nullptr;
  decoder->frame_ = av_frame_alloc();
  decoder->packet_ = av_packet_alloc();
  if (!decoder->frame_ || !decoder->packet_) return nullptr;
  decoder->input_ = std::move(input);
  return decoder;
}

AudioDecoder::~AudioDecoder() {
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  swr_free(&resampler_);
  avcodec_free_context(&codec_);
}

bool AudioDecoder::DecodeMore() {
  AVFormatContext* format = input_->context();
  while (true) {
    const int received = avcodec_receive_frame(codec_, frame_);
    if (received == 0) {
      const int64_t stamp = frame_->best_effort_timestamp;
      // Only the first frame put into an empty pending_ sets the start time, so
      // first_frame_seconds_ always matches pending_[0], which is what Seek measures its skip
      // from.
      if (pending_.empty() && stamp != AV_NOPTS_VALUE) {
        first_frame_seconds_ = stamp * av_q2d(format->streams[stream_]->time_base);
      }
      // This is an upper bound that includes samples buffered inside the resampler; pending_ grows
      // by that much and then shrinks to what swr_convert actually wrote.
      const int capacity = swr_get_out_samples(resampler_, frame_->nb_samples);
      if (capacity <= 0) continue;
      const std::size_t start = pending_.size();
      pending_.resize(start + std::size_t(capacity) * kChannels);
      uint8_t* out = reinterpret_cast<uint8_t*>(pending_.data() + start);
      const int converted =
          swr_convert(resampler_, &out, capacity,
                      const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
      pending_.resize(start + std::size_t(std::max(converted, 0)) * kChannels);
      av_frame_unref(frame_);
      if (converted > 0) return true;
      continue;
    }
    if (received == AVERROR_EOF) return false;
    // Any decode error other than a request for more input ends the stream, just like EOF.
    if (received != AVERROR(EAGAIN)) return false;
    // The decoder wants input.
    const int read = av_read_frame(format, packet_);
    if (read < 0) {
      // A null packet puts the codec into draining: the loop then receives its last buffered
      // frames and finally AVERROR_EOF.
      avcodec_send_packet(codec_, nullptr);  // drain
      continue;
    }
    // Packets from other streams are dropped without being decoded.
    if (packet_->stream_index == stream_) avcodec_send_packet(codec_, packet_);
    av_packet_unref(packet_);
  }
}

int AudioDecoder::Read(int16_t* out, int frames) {
  int written = 0;
  int restarts = 0;
  while (written < frames) {
    const std::size_t available = (pending_.size() - pending_offset_) / kChannels;
    if (available > 0) {
      const int take = static_cast<int>(std::min<std::size_t>(available, frames - written));
      std::memcpy(out + std::size_t(written) * kChannels, pending_.data() + pending_offset_,
                  std::size_t(take) * kChannels * sizeof(int16_t));
      pending_offset_ += std::size_t(take) * kChannels;
      written += take;
      continue;
    }
    pending_.clear();
    pending_offset_ = 0;
    // at_end_ keeps DecodeMore from running again on a codec that has already drained; only Seek
    // clears it.
    if (!at_end_ && DecodeMore()) continue;
    at_end_ = true;
    // A file that decodes nothing at all must not spin.
    if (!loop_ || ++restarts > 2) break;
    Seek(0);
  }
  return written;
}

void AudioDecoder::Seek(double seconds) {
  // A looping file wraps the target into its length: with a duration of 10 s, a target of 23.5 s
  // becomes 3.5 s.
  if (loop_ && duration_ > 0) seconds = std::fmod(std::max(seconds, 0.0), duration_);
  seconds = std::max(seconds, 0.0);
  // With stream -1 the timestamp is in AV_TIME_BASE units, and BACKWARD lands on the nearest point
  // at or before the target.
  av_seek_frame(input_->context(), -1, static_cast<int64_t>(seconds * AV_TIME_BASE),
                AVSEEK_FLAG_BACKWARD);
  avcodec_flush_buffers(codec_);
  // swr_init clears samples still buffered from the old position.
  swr_init(resampler_);
  pending_.clear();
  pending_offset_ = 0;
  at_end_ = false;
  if (seconds <= 0 || !DecodeMore()) return;
  // The seek lands at or before the target: what lies before it is dropped.
  int64_t skip =
      static_cast<int64_t>((seconds - std::min(first_frame_seconds_, seconds)) * kSampleRate);
  std::vector<int16_t> scratch(4096 * kChannels);
  while (skip > 0) {
    const int got = Read(scratch.data(), static_cast<int>(std::min<int64_t>(skip, 4096)));
    if (got <= 0) break;
    skip -= got;
  }
}

}  // namespace trimora::internal
