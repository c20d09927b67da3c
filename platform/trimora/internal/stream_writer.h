// Encodes one stream and writes it into a plain MP4 file of its own.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/trimora/internal/av_owners.h"

namespace trimora::internal {

// Closes and frees an output format context (its file too).
struct OutputContextDeleter {
  void operator()(AVFormatContext* context) const;
};
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;

// The errno of the last failed write of an output file on this thread: what
// FFmpeg's result said (ENOSPC, EROFS, EACCES, ...), 0 when it named no system
// error or nothing failed since ClearOutputError.
int LastOutputError();
void ClearOutputError();
// Keeps the errno of a negative FFmpeg result `result` of writing an output
// file as the thread's last output error; returns `result`.
int NoteOutputResult(int result);

// A new MP4 muxer for "file:" + utf8_path with its file opened for writing;
// null on failure.
OutputContextPtr CreateMp4Output(const std::string& utf8_path);

class StreamWriter {
 public:
  // `codec` must be opened; null when the file cannot be written.
  static std::unique_ptr<StreamWriter> Open(const std::string& utf8_path, CodecContextPtr codec);
  StreamWriter(CodecContextPtr codec, OutputContextPtr output);
  ~StreamWriter();
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;

  AVCodecContext* codec() const { return codec_.get(); }
  // Encodes one frame (its pts in the codec's time base) and writes the packets.
  bool Write(const AVFrame* frame);
  // Drains the encoder, writes the trailer and closes the file.
  bool Finish();

 private:
  bool Drain();

  CodecContextPtr codec_;
  OutputContextPtr output_;
  PacketPtr packet_;
};

}  // namespace trimora::internal
