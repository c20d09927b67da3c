/*
 * Makes a video file from a JSON output graph. Load checks the chain names, reads the file paths
 * and frame size, and builds a VideoScene whose hook captures the SceneModel. Run fires Started
 * and moves the work to one thread. There it checks the music, encodes H.264 frames from a
 * FrameComposer, encodes the music to AAC, muxes both into out_path_ plus ".part", and renames
 * that file into place without replacing anything. Stop and the destructor set cancel_ and join
 * the thread. Files from a run that did not finish are deleted, and events reach listeners through
 * ListenerManager.
 */
#include "platform/trimora/internal/output_graph.h"

#include <errno.h>
#include <fcntl.h>
#include <json/value.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/os/json_util.h"
#include "platform/trimora/internal/audio_decoder.h"
#include "platform/trimora/internal/faststart_mux.h"
#include "platform/trimora/internal/frame_composer.h"
#include "platform/trimora/internal/music_output.h"
#include "platform/trimora/internal/stream_writer.h"
#include "platform/trimora/mv_serialize.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace trimora {

namespace {

constexpr char kVideoChain[] = "VideoScene>>VideoEncoder>>VideoWriter";
constexpr char kAudioChain[] = "AudioReader>>AudioEncoder>>AudioWriter";
constexpr int kMaxOutputFrameSide = 4096;
// 16 MiB, checked before the JSON is parsed.
constexpr std::size_t kMaxOutputGraphBytes = 16u << 20;
constexpr int kCrf = 21;
constexpr double kGopSeconds = 2;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// The chains named, each known and none twice; the video chain is required.
bool ReadChains(const Json::Value& graph, bool* audio) {
  const Json::Value& chains = graph["filterChains"];
  if (!chains.isArray()) return false;
  bool video = false;
  *audio = false;
  for (const Json::Value& chain : chains) {
    const std::string name = chain.isString() ? chain.asString() : std::string();
    // seen refers to the flag of the chain just named. A second "VideoScene" chain, any unknown
    // name, or an audio chain alone (video stays false) all fail.
    bool& seen = name == kVideoChain ? video : *audio;
    if ((name != kVideoChain && name != kAudioChain) || seen) return false;
    seen = true;
  }
  return video;
}

// An even side in 2..kMaxOutputFrameSide, or `fallback` when missing.
int EvenSide(const Json::Value& object, const char* key, int fallback) {
  const int side = os::JsonInt(os::JsonMember(object, key)).value_or(fallback);
  // The side is clamped first, then its low bit is cleared: 1081 gives 1080, 1 gives 2, and 5000
  // gives 4096.
  return std::clamp(side, 2, kMaxOutputFrameSide) & ~1;
}

internal::CodecContextPtr OpenH264(int width, int height, AVRational fps) {
  const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
  if (!encoder) return nullptr;
  internal::CodecContextPtr codec(avcodec_alloc_context3(encoder));
  if (!codec) return nullptr;
  codec->width = width;
  codec->height = height;
  codec->pix_fmt = AV_PIX_FMT_YUV420P;
  // The time base is 1/fps, so a frame's pts is its index, as the FrameComposer sets it.
  codec->time_base = av_inv_q(fps);
  codec->framerate = fps;
  // This gives a keyframe about every two seconds: 30 fps gives 60 frames, and a very low rate
  // still gives at least 1.
  codec->gop_size = std::max(1, static_cast<int>(av_q2d(fps) * kGopSeconds + 0.5));
  codec->color_primaries = AVCOL_PRI_BT709;
  codec->color_trc = AVCOL_TRC_BT709;
  codec->colorspace = AVCOL_SPC_BT709;
  // Limited range matches what the FrameComposer's converter writes.
  codec->color_range = AVCOL_RANGE_MPEG;
  codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(codec->priv_data, "preset", "veryfast", 0);
  av_opt_set_int(codec->priv_data, "crf", kCrf, 0);
  if (avcodec_open2(codec.get(), encoder, nullptr) < 0) return nullptr;
  return codec;
}

void RemoveFile(const std::string& path) {
  std::error_code error;
  // The error_code overload keeps a missing file from throwing.
  if (!path.empty()) std::filesystem::remove(path, error);
}

}  // namespace

OutputGraph::OutputGraph(std::shared_ptr<base::SingleThreadTaskRunner> ui_task_runner)
    : listeners_(std::make_shared<ListenerManager>(std::move(ui_task_runner))) {}

OutputGraph::~OutputGraph() {
  cancel_ = true;
  if (thread_.joinable()) thread_.join();
  // The join comes first, so no thread is still writing when files are removed. A run that started
  // but did not finish leaves no partial files.
  if (running_ && !finished_) DeletePartialFiles();
}

int OutputGraph::DrawingThreads() {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  // Half the cores, from 1 to 4: 16 cores give 4, and 2 cores give 1.
  return std::clamp(cores / 2, 1, 4);
}

void OutputGraph::Fire(int64_t position, int64_t duration, int type, int value) {
  listeners_->FireEvent(Identity(), position, duration, type, value);
}

Filter* OutputGraph::GetFilter(std::string_view name) {
  if (!scene_) return nullptr;
  if (name == VideoSceneAccessor::kFilterName)
    return static_cast<VideoSceneAccessor*>(scene_.get());
  if (name == MVPhotoCollection::kFilterName) return static_cast<MVPhotoCollection*>(scene_.get());
  return nullptr;
}

bool OutputGraph::Load(const std::string& json) {
  Json::Value graph;
  bool audio = false;
  // Load succeeds at most once. Once scene_ exists, any later call fails, even one after a Load
  // that failed past this point.
  if (scene_ || json.size() > kMaxOutputGraphBytes || !os::ParseJson(json, &graph) ||
      !graph.isObject() || !ReadChains(graph, &audio)) {
    LOG(ERROR) << "output graph does not load";
    return false;
  }
  const Json::Value& filters = os::JsonMember(graph, "filters");
  const Json::Value& scene = os::JsonMember(filters, "VideoScene");
  const Json::Value& encoder = os::JsonMember(filters, "VideoEncoder");
  video_path_ = os::JsonString(os::JsonMember(filters, "VideoWriter"), "filename");
  out_path_ = os::JsonString(os::JsonMember(graph, "muxer"), "filename");
  if (audio) {
    const Json::Value& reader = os::JsonMember(filters, "AudioReader");
    music_path_ = os::JsonString(reader, "file");
    audio_path_ = os::JsonString(os::JsonMember(filters, "AudioWriter"), "filename");
  }
  if (video_path_.empty() || out_path_.empty() ||
      (audio && (music_path_.empty() || audio_path_.empty()))) {
    LOG(ERROR) << "output graph names no file";
    return false;
  }
  const MVSerialize serialize;
  scene_ = std::make_unique<VideoScene>(
      VideoScene::Hooks{[this](SceneModelPtr model) { model_ = std::move(model); }, [] {},
                        [](const std::string&) {}});
  scene_->Init(
      base::UTF8ToWide(os::JsonString(scene, "script")),
      serialize.ReadPhotos(os::JsonMember(scene, "photos")),
      serialize.ReadSubtitles(os::JsonMember(os::JsonMember(scene, "title"), "subtitles")));
  // Without a model from Init, the graph cannot run.
  if (!model_) return false;
  width_ = EvenSide(encoder, "width", model_->params.width);
  height_ = EvenSide(encoder, "height", model_->params.height);
  return true;
}

bool OutputGraph::Prepare() { return model_ && model_->Duration() > 0 && model_->params.fps > 0; }

bool OutputGraph::Run() {
  if (running_ || !Prepare()) return false;
  running_ = true;
  // Started is fired on the calling thread before the worker begins, so it always comes before the
  // worker's events.
  Fire(0, model_->Duration(), kEventStarted, 0);
  thread_ = std::thread([this] { ThreadMain(); });
  return true;
}

void OutputGraph::Stop(int) {
  if (!running_) return;
  cancel_ = true;
  if (thread_.joinable()) thread_.join();
  // When the worker has already ended, it has reported and cleaned up itself, so Stop adds
  // nothing.
  if (ended_) return;
  DeletePartialFiles();
  running_ = false;
  Fire(position_, model_->Duration(), kEventStopped, 0);
}

void OutputGraph::DeletePartialFiles() const {
  RemoveFile(video_path_);
  RemoveFile(audio_path_);
  RemoveFile(out_path_ + ".part");
}

void OutputGraph::ThreadMain() {
  const int64_t duration = model_->Duration();
  internal::ClearOutputError();
  const bool ok = Produce();
  // A failure caused by cancellation is left to Stop or the destructor, which remove the files;
  // Stop also reports.
  if (cancel_ && !ok) return;  // Stop reports and cleans up
  ended_ = true;
  if (ok) {
    finished_ = true;
    Fire(duration, duration, kEventEnded, -1);
    return;
  }
  // A music failure takes precedence. Otherwise the last error recorded by the output code is
  // reported, and no specific event is fired when none was recorded.
  if (music_error_ != 0) {
    Fire(position_, duration, kEventOutputMusicFailed, music_error_);
  } else if (const int error = internal::LastOutputError(); error != 0) {
    Fire(position_, duration, kEventOutputWriteFailed, error);
  }
  DeletePartialFiles();
  Fire(position_, duration, kEventWorkerEnded, 2);
}

bool OutputGraph::Produce() {
  // Music that is gone fails the output before the video is made.
  if (!audio_path_.empty() && access(music_path_.c_str(), R_OK) != 0) {
    music_error_ = errno;
    PLOG(ERROR) << "cannot read the music " << music_path_;
    return false;
  }
  // So does music without a sound that decodes.
  if (!audio_path_.empty() && !internal::AudioDecoder::Open(music_path_, false)) {
    music_error_ = ENODATA;
    LOG(ERROR) << "music does not decode: " << music_path_;
    return false;
  }
  if (!WriteVideo()) return false;
  if (!audio_path_.empty()) {
    // As long as the video, whatever the graph's "duration" says.
    if (!internal::WriteMusic(music_path_, model_->Duration(), audio_path_, cancel_)) return false;
  }
  std::vector<std::string> inputs = {video_path_};
  if (!audio_path_.empty()) inputs.push_back(audio_path_);
  const std::string part = out_path_ + ".part";
  // The ".part" name means out_path_ only ever appears complete.
  if (cancel_ || !internal::MuxFaststart(inputs, part, cancel_)) return false;
  // The intermediate files are deleted once the mux has succeeded, even when a cancel arrives
  // right after.
  RemoveFile(video_path_);
  RemoveFile(audio_path_);
  if (cancel_) return false;
  // With RENAME_NOREPLACE an existing out_path_ is never overwritten; that case fails with EEXIST,
  // which is recorded so ThreadMain reports it as a write failure.
  if (renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, out_path_.c_str(), RENAME_NOREPLACE) != 0) {
    internal::NoteOutputResult(AVERROR(errno));
    PLOG(ERROR) << "cannot move the output to " << out_path_;
    return false;
  }
  return true;
}

bool OutputGraph::WriteVideo() {
  const AVRational fps = av_d2q(model_->params.fps, 1000);
  internal::CodecContextPtr codec = OpenH264(width_, height_, fps);
  if (!codec) {
    LOG(ERROR) << "the H.264 encoder does not open";
    return false;
  }
  auto writer = internal::StreamWriter::Open(video_path_, std::move(codec));
  if (!writer) return false;
  const int64_t duration = model_->Duration();
  // The duration is converted to frame units, with at least one frame; for example, 10000 ms at
  // 30/1 fps gives 300 frames.
  const int64_t frames =
      std::max<int64_t>(1, av_rescale_q(duration, AVRational{1, 1000}, av_inv_q(fps)));
  internal::FrameComposer composer(model_, width_, height_, fps, frames, DrawingThreads());
  // Starting one interval in the past makes the first frame report progress at once.
  auto last_report = std::chrono::steady_clock::now() - kProgressInterval;
  for (int64_t index = 0; index < frames; ++index) {
    if (cancel_) return false;
    internal::FramePtr frame = composer.Next();
    if (!frame || !writer->Write(frame.get())) return false;
    // position_ is the time of the frame just written; it is also the position Stop and the
    // failure events report.
    position_ = composer.FrameTime(index);
    const auto now = std::chrono::steady_clock::now();
    if (now - last_report >= kProgressInterval) {
      last_report = now;
      Fire(position_, duration, kEventProgress, 0);
    }
  }
  return writer->Finish();
}

}  // namespace trimora
