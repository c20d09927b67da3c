/*
 * Wraps FFmpeg to write one encoded stream into its own MP4 file. Open creates the muxer on a
 * "file:" URL, adds one stream with the codec's parameters and writes the header. Write sends a
 * frame and Drain moves every packet the encoder has ready into the file, rescaling timestamps
 * from the codec's time base to the stream's. Finish flushes the encoder, writes the trailer and
 * closes the file. Write-side results pass through NoteOutputResult, which keeps the errno of a
 * failure per thread for LastOutputError.
 */
#include "platform/trimora/internal/stream_writer.h"

#include "platform/fundo/logging.h"

namespace trimora::internal {

namespace {

// FFmpeg's own error codes are far below the system's negated errno values.
constexpr int kMaxErrno = 4095;

// Per thread, so each thread sees only the failures of its own writes.
thread_local int last_output_error = 0;

}  // namespace

int LastOutputError() { return last_output_error; }

void ClearOutputError() { last_output_error = 0; }

int NoteOutputResult(int result) {
  // Only results in [-4095, -1] are negated errno values, so AVERROR(ENOSPC) is kept as ENOSPC;
  // FFmpeg's own codes leave the last value as it was, and a success never clears it.
  if (result < 0 && result >= -kMaxErrno) last_output_error = AVUNERROR(result);
  return result;
}

void OutputContextDeleter::operator()(AVFormatContext* context) const {
  // pb is null when avio_open failed, and after Finish, since avio_closep resets it; that way the
  // file is closed only once.
  if (context->pb) avio_closep(&context->pb);
  avformat_free_context(context);
}

OutputContextPtr CreateMp4Output(const std::string& utf8_path) {
  AVFormatContext* raw = nullptr;
  const std::string url = "file:" + utf8_path;
  if (avformat_alloc_output_context2(&raw, nullptr, "mp4", url.c_str()) < 0 || !raw) return nullptr;
  OutputContextPtr output(raw);
  if (NoteOutputResult(avio_open(&output->pb, url.c_str(), AVIO_FLAG_WRITE)) < 0) {
    LOG(ERROR) << "cannot write " << utf8_path;
    return nullptr;
  }
  return output;
}

StreamWriter::StreamWriter(CodecContextPtr codec, OutputContextPtr output)
    : codec_(std::move(codec)), output_(std::move(output)), packet_(av_packet_alloc()) {}

StreamWriter::~StreamWriter() = default;

std::unique_ptr<StreamWriter> StreamWriter::Open(const std::string& utf8_path,
                                                 CodecContextPtr codec) {
  OutputContextPtr output = CreateMp4Output(utf8_path);
  if (!output) return nullptr;
  AVStream* stream = avformat_new_stream(output.get(), nullptr);
  if (!stream || avcodec_parameters_from_context(stream->codecpar, codec.get()) < 0) return nullptr;
  // The muxer may still change the stream's time base in the header, which is why Drain rescales
  // each packet.
  stream->time_base = codec->time_base;
  if (NoteOutputResult(avformat_write_header(output.get(), nullptr)) < 0) return nullptr;
  auto writer = std::make_unique<StreamWriter>(std::move(codec), std::move(output));
  // A failed packet allocation also yields null.
  return writer->packet_ ? std::move(writer) : nullptr;
}

bool StreamWriter::Drain() {
  AVStream* stream = output_->streams[0];
  for (;;) {
    const int result = avcodec_receive_packet(codec_.get(), packet_.get());
    // EAGAIN means the encoder needs more input, EOF that it is flushed; either way all ready
    // packets are written.
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return false;
    av_packet_rescale_ts(packet_.get(), codec_->time_base, stream->time_base);
    packet_->stream_index = 0;
    if (NoteOutputResult(av_interleaved_write_frame(output_.get(), packet_.get())) < 0)
      return false;
  }
}

bool StreamWriter::Write(const AVFrame* frame) {
  return avcodec_send_frame(codec_.get(), frame) >= 0 && Drain();
}

bool StreamWriter::Finish() {
  // A null frame puts the encoder into draining, so Drain gets the last delayed packets.
  if (avcodec_send_frame(codec_.get(), nullptr) < 0 || !Drain()) return false;
  const bool ok = NoteOutputResult(av_write_trailer(output_.get())) >= 0;
  // The file is closed even when the trailer fails, and both results are noted.
  return NoteOutputResult(avio_closep(&output_->pb)) >= 0 && ok;
}

}  // namespace trimora::internal
