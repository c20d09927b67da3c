/*
 * Makes RGB thumbnails from a file's first video stream. GrabThumbnail opens the file and a
 * decoder and seeks to a point shortly after the start. FramePicker then decodes until a frame
 * reaches that point, and swscale converts that frame into a new RGB32 frame. Frame owns the
 * result and exposes it plane by plane. Each failing step returns null.
 */
#include "platform/trimora/frame_grabber.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "platform/trimora/internal/av_owners.h"
#include "platform/trimora/internal/media_input.h"

namespace trimora {

namespace {

using internal::CodecContextPtr;
using internal::FramePtr;
using internal::PacketPtr;
using internal::ScalerPtr;

// Bounds on the work for one thumbnail, so a broken file cannot keep it busy.
constexpr int kMaxPackets = 4000;
constexpr int kMaxFrames = 300;
// Thumbnails are never aimed later than one second in.
constexpr int64_t kLatestPickMs = 1000;

CodecContextPtr OpenDecoder(const AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) {
    return nullptr;
  }
  // Slice threads give a frame per packet; frame threads would hold frames back.
  decoder->thread_type = FF_THREAD_SLICE;
  // A count of 0 leaves the number of threads to FFmpeg.
  decoder->thread_count = 0;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;
  return decoder;
}

// Decodes from near the start until a frame at or after `target` (in stream
// time) comes out; keeps the last decoded frame when none does.
class FramePicker {
 public:
  FramePicker(AVFormatContext* input, int stream_index, AVCodecContext* decoder, int64_t target)
      : input_(input), index_(stream_index), decoder_(decoder), target_(target) {}

  FramePtr Pick() {
    PacketPtr packet(av_packet_alloc());
    FramePtr decoded(av_frame_alloc());
    best_.reset(av_frame_alloc());
    if (!packet || !decoded || !best_) return nullptr;
    bool done = false;
    // At most kMaxPackets packets are read in all. Packets of other streams are read and dropped,
    // and a packet the decoder refuses is skipped.
    for (int packets = 0; !done && packets < kMaxPackets; ++packets) {
      if (av_read_frame(input_, packet.get()) < 0) break;
      if (packet->stream_index == index_ && avcodec_send_packet(decoder_, packet.get()) >= 0) {
        done = Receive(decoded.get());
      }
      av_packet_unref(packet.get());
    }
    // When no frame reached the target, an empty packet drains the frames the decoder still holds.
    if (!done && avcodec_send_packet(decoder_, nullptr) >= 0) Receive(decoded.get());
    // No frame decoded at all means no thumbnail.
    if (frames_ == 0) return nullptr;
    return std::move(best_);
  }

 private:
  // True once the frame to keep has come.
  bool Receive(AVFrame* decoded) {
    while (avcodec_receive_frame(decoder_, decoded) >= 0) {
      // Each frame replaces the previous one, so best_ always holds the newest decoded frame.
      av_frame_unref(best_.get());
      av_frame_move_ref(best_.get(), decoded);
      ++frames_;
      const int64_t time = best_->best_effort_timestamp;
      // A frame without a timestamp cannot be compared with the target, so it is kept as it is.
      // After kMaxFrames frames, the latest is kept.
      if (time == AV_NOPTS_VALUE || time >= target_ || frames_ >= kMaxFrames) return true;
    }
    return false;
  }

  AVFormatContext* const input_;
  const int index_;
  AVCodecContext* const decoder_;
  const int64_t target_;
  FramePtr best_;
  int frames_ = 0;
};

std::pair<int, int> OutputSize(int source_width, int source_height, int width, int height) {
  if (width > 0 && height > 0) return {width, height};
  return {source_width, source_height};
}

}  // namespace

Frame::Frame(AVFrame* frame) : frame_(frame) {}

Frame::~Frame() {
  // av_frame_free takes the pointer's address and nulls it, so a local copy is passed.
  AVFrame* frame = frame_;
  av_frame_free(&frame);
}

const uint8_t* Frame::data(int plane) const {
  // Out-of-range planes give null rather than indexing past the frame's arrays.
  return plane >= 0 && plane < kMaxPlanes ? frame_->data[plane] : nullptr;
}

int Frame::linesize(int plane) const {
  // An unused plane reports a stride of 0.
  return plane >= 0 && plane < kMaxPlanes && frame_->data[plane] ? frame_->linesize[plane] : 0;
}

int Frame::width() const { return frame_->width; }

int Frame::height() const { return frame_->height; }

std::unique_ptr<Frame> FrameGrabber::GrabThumbnail(const std::string& utf8_path, int width,
                                                   int height) const {
  // Requested sizes over the limit are refused before the file is opened.
  if (width > kMaxSide || height > kMaxSide) return nullptr;
  const auto input = internal::MediaInput::Open(utf8_path);
  if (!input) return nullptr;
  const int index = input->FirstVideoStream();
  if (index < 0) return nullptr;
  AVFormatContext* context = input->context();
  AVStream* stream = context->streams[index];
  const CodecContextPtr decoder = OpenDecoder(stream);
  if (!decoder) return nullptr;

  // A little way in, past a fade from black, but near the start.
  const int64_t target_ms = std::min(kLatestPickMs, input->DurationMs() / 10);
  const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
  // The milliseconds are rescaled into the stream's time base and offset by its start time. For
  // example, 500 ms in a 1/90000 base is 45000 ticks.
  const int64_t target = start + av_rescale_q(target_ms, AVRational{1, 1000}, stream->time_base);
  // Seeking backward lands at or before the target, so decoding can reach it. With target_ms 0 no
  // seek is made, and decoding starts where the file opened.
  if (target_ms > 0) av_seek_frame(context, index, target, AVSEEK_FLAG_BACKWARD);
  const FramePtr picked = FramePicker(context, index, decoder.get(), target).Pick();
  if (!picked || picked->width <= 0 || picked->height <= 0) return nullptr;

  // When either requested side is not positive, the source size is kept.
  const auto [out_width, out_height] = OutputSize(picked->width, picked->height, width, height);
  // Checked again, because a source larger than the limit passes through OutputSize unchanged.
  if (out_width > kMaxSide || out_height > kMaxSide) return nullptr;
  const ScalerPtr scaler(sws_getContext(
      picked->width, picked->height, static_cast<AVPixelFormat>(picked->format), out_width,
      out_height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler) return nullptr;
  FramePtr output(av_frame_alloc());
  if (!output) return nullptr;
  output->format = AV_PIX_FMT_RGB32;
  output->width = out_width;
  output->height = out_height;
  if (av_frame_get_buffer(output.get(), 0) < 0) return nullptr;
  // sws_scale returns the number of output rows written; anything short of the full height counts
  // as failure.
  if (sws_scale(scaler.get(), picked->data, picked->linesize, 0, picked->height, output->data,
                output->linesize) != out_height) {
    return nullptr;
  }
  // The Frame takes ownership of the converted AVFrame.
  return std::make_unique<Frame>(output.release());
}

}  // namespace trimora
