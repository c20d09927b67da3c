/*
 * Joins stream 0 of each input file into one MP4 and asks the muxer for faststart, so the index is
 * placed before the data. Each input becomes a Source that holds its demuxer and one packet read
 * ahead. The loop keeps picking the source whose pending packet has the smallest dts, rescales
 * that packet to the output stream with the same index, and writes it, until every source has
 * ended. Output stream i is made from input i, so the two index sequences must stay in step.
 */
#include "platform/trimora/internal/faststart_mux.h"

#include <memory>

#include "platform/fundo/logging.h"
#include "platform/trimora/internal/stream_writer.h"

namespace trimora::internal {

namespace {

struct InputDeleter {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputDeleter>;

struct DictionaryDeleter {
  void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};

// While ended is false, pending holds the next packet of stream 0, read but not yet written.
struct Source {
  InputPtr input;
  PacketPtr pending;  // the next packet; empty at the end
  bool ended = false;
};

InputPtr OpenInput(const std::string& utf8_path) {
  AVFormatContext* raw = nullptr;
  // The "file:" prefix keeps a path that contains a colon from being read as a protocol name.
  const std::string url = "file:" + utf8_path;
  if (avformat_open_input(&raw, url.c_str(), nullptr, nullptr) < 0) return nullptr;
  InputPtr input(raw);
  // An input with no streams is refused here, because streams[0] is read unchecked later.
  if (avformat_find_stream_info(input.get(), nullptr) < 0 || input->nb_streams < 1) return nullptr;
  return input;
}

// Reads the next packet of stream 0 into source.pending.
void Advance(Source& source) {
  av_packet_unref(source.pending.get());
  // Packets of other streams are dropped. A read error and end of file both end the source in the
  // same way.
  while (av_read_frame(source.input.get(), source.pending.get()) >= 0) {
    if (source.pending->stream_index == 0) return;
    av_packet_unref(source.pending.get());
  }
  source.ended = true;
}

}  // namespace

bool MuxFaststart(const std::vector<std::string>& inputs, const std::string& out_path,
                  const std::atomic<bool>& cancel) {
  std::vector<Source> sources;
  for (const std::string& path : inputs) {
    InputPtr input = OpenInput(path);
    if (!input) {
      LOG(ERROR) << "intermediate does not read: " << path;
      return false;
    }
    sources.push_back({std::move(input), PacketPtr(av_packet_alloc())});
  }
  OutputContextPtr output = CreateMp4Output(out_path);
  if (!output) return false;
  for (Source& source : sources) {
    const AVStream* in = source.input->streams[0];
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (!stream || avcodec_parameters_copy(stream->codecpar, in->codecpar) < 0) return false;
    // Setting codec_tag to 0 lets the MP4 muxer pick its own tag rather than carry over the
    // input's.
    stream->codecpar->codec_tag = 0;
    stream->time_base = in->time_base;
  }
  AVDictionary* raw_options = nullptr;
  av_dict_set(&raw_options, "movflags", "+faststart", 0);
  const int header = NoteOutputResult(avformat_write_header(output.get(), &raw_options));
  // The dictionary is owned only after avformat_write_header, because that call can consume
  // entries and replace it; the entries it leaves are freed here.
  const std::unique_ptr<AVDictionary, DictionaryDeleter> options(raw_options);
  if (header < 0) return false;

  for (Source& source : sources) Advance(source);
  for (;;) {
    // The source whose next packet decodes first.
    int best = -1;
    for (int i = 0; i < static_cast<int>(sources.size()); ++i) {
      const Source& source = sources[i];
      if (source.ended) continue;
      // The comparison uses a strict "less than", so on equal times the lower index wins and the
      // video (input 0) goes first.
      if (best < 0 || av_compare_ts(source.pending->dts, source.input->streams[0]->time_base,
                                    sources[best].pending->dts,
                                    sources[best].input->streams[0]->time_base) < 0) {
        best = i;
      }
    }
    if (best < 0) break;
    // Cancellation is checked once per packet, so the .part file is left unfinished for the caller
    // to remove.
    if (cancel) return false;
    Source& source = sources[best];
    AVPacket* packet = source.pending.get();
    // avformat_write_header may change an output stream's time_base, so timestamps are rescaled
    // from the input's base to the output's.
    av_packet_rescale_ts(packet, source.input->streams[0]->time_base,
                         output->streams[best]->time_base);
    packet->stream_index = best;
    // A byte position in the input file means nothing in the output.
    packet->pos = -1;
    if (NoteOutputResult(av_interleaved_write_frame(output.get(), packet)) < 0) return false;
    Advance(source);
  }
  // The faststart move happens while the trailer is written. The file is closed even when the
  // trailer fails, and the result is true only when both steps succeed.
  const bool ok = NoteOutputResult(av_write_trailer(output.get())) >= 0;
  return NoteOutputResult(avio_closep(&output->pb)) >= 0 && ok;
}

}  // namespace trimora::internal
