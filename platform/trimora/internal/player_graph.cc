/*
 * Plays a scene graph: Load accepts JSON that names only the VideoPlayer and VideoScene filters,
 * builds a VideoScene whose hooks feed new models, script loads and messages back into the graph,
 * and starts one player thread. That thread sleeps on wake_ under mutex_ until play, a redraw or a
 * repeat is requested. It then takes position_ plus the time since anchor_ (doubled in fast play),
 * draws that frame with SceneRenderer at the window's size, presents it and fires progress and end
 * events. Run, Pause, Stop, Seek and SetProperty only change this clock state under mutex_ and
 * wake the thread; the destructor sets quit_ and joins it.
 */
#include "platform/trimora/internal/player_graph.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/fundo/logging.h"
#include "platform/fundo/single_thread_task_runner.h"
#include "platform/fundo/strings.h"
#include "platform/orvo/image.h"
#include "platform/os/json_util.h"
#include "platform/skindo/window/window_api.h"
#include "platform/trimora/mv_serialize.h"
#include "platform/trimora/scene_pictures.h"
#include "platform/trimora/scene_renderer.h"

namespace trimora {

namespace {

// Upper bound for a frame side, whether it comes from the JSON or from the window.
constexpr int kMaxPlayerFrameSide = 4096;
// 16 MiB; longer graph text is rejected before it is parsed.
constexpr std::size_t kMaxPlayerGraphBytes = 16u << 20;

// True only for text within the size limit that parses to a JSON object; an array or a scalar at
// the top fails.
bool ParseGraph(const std::string& text, Json::Value* out) {
  return text.size() <= kMaxPlayerGraphBytes && os::ParseJson(text, out) && out->isObject();
}

// Every filter and chain named must be one this graph knows.
bool KnownFilters(const Json::Value& graph) {
  static const std::set<std::string> kFilters = {"VideoPlayer", "VideoScene"};
  const Json::Value& chains = graph["filterChains"];
  // An absent key is null and passes with nothing to check; any other kind than an array here, or
  // an object below, fails.
  if (!chains.isNull() && !chains.isArray()) return false;
  for (const Json::Value& chain : chains) {
    if (!chain.isString() || !kFilters.count(chain.asString())) return false;
  }
  const Json::Value& filters = graph["filters"];
  if (!filters.isNull() && !filters.isObject()) return false;
  for (const std::string& name : filters.getMemberNames()) {
    if (!kFilters.count(name)) return false;
  }
  return true;
}

// Absent or non-integer members give 0, and the result is clamped into [0, 4096]: a width of 5000
// becomes 4096, and -3 becomes 0.
int SizeIn(const Json::Value& object, const char* key) {
  return std::clamp(os::JsonInt(os::JsonMember(object, key)).value_or(0), 0, kMaxPlayerFrameSide);
}

}  // namespace

// ui_task_runner_ is declared before listeners_, so it copies the pointer before the move hands it
// to the ListenerManager; reordering those fields would leave ui_task_runner_ null.
PlayerGraph::PlayerGraph(std::shared_ptr<base::SingleThreadTaskRunner> ui_task_runner)
    : ui_task_runner_(ui_task_runner),
      listeners_(std::make_shared<ListenerManager>(std::move(ui_task_runner))) {}

PlayerGraph::~PlayerGraph() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so the thread sees it either before it waits or once it is woken, and the
    // join cannot hang.
    quit_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void PlayerGraph::Fire(int64_t position, int64_t duration, int type, int value) {
  listeners_->FireEvent(Identity(), position, duration, type, value);
}

void PlayerGraph::SetProperty(const std::string& name, uintptr_t value) {
  if (name == "PlayerWnd") {
    // The window handle; an atomic, because the player thread reads it without the lock.
    window_ = value;
  } else if (name == "FastPlay") {
    // The value points at a bool; zero means off.
    const bool fast = value && *reinterpret_cast<const bool*>(value);
    std::lock_guard lock(mutex_);
    // While playing, the clock is re-anchored at the current position so the new speed counts only
    // from now: at position_ 1000 with 500 ms elapsed at normal speed, position_ becomes 1500 and
    // doubling starts from there.
    if (playing_) {
      position_ = PositionLocked(Clock::now());
      anchor_ = Clock::now();
    }
    fast_ = fast;
  }
}

Filter* PlayerGraph::GetFilter(std::string_view name) {
  // Nothing answers before Load; afterwards the one scene serves all three filter names, each cast
  // to its base.
  if (!scene_) return nullptr;
  if (name == VideoSceneAccessor::kFilterName)
    return static_cast<VideoSceneAccessor*>(scene_.get());
  if (name == MVPhotoCollection::kFilterName) return static_cast<MVPhotoCollection*>(scene_.get());
  if (name == MVMessageListener::kFilterName) return static_cast<MVMessageListener*>(scene_.get());
  return nullptr;
}

bool PlayerGraph::Load(const std::string& json) {
  Json::Value graph;
  // A graph loads only once: a second Load fails because scene_ already exists.
  if (scene_ || !ParseGraph(json, &graph) || !KnownFilters(graph)) {
    LOG(ERROR) << "player graph does not load";
    return false;
  }
  const Json::Value& scene = os::JsonMember(os::JsonMember(graph, "filters"), "VideoScene");
  const Json::Value& window = os::JsonMember(scene, "playerWnd");
  if (window.isObject()) {
    std::lock_guard lock(mutex_);
    // The window size from the JSON is the fallback frame size, taken only when both sides are
    // positive after clamping.
    if (SizeIn(window, "width") > 0 && SizeIn(window, "height") > 0) {
      frame_width_ = SizeIn(window, "width");
      frame_height_ = SizeIn(window, "height");
    }
  }
  const auto handle = os::JsonInt64(os::JsonMember(os::JsonMember(graph, "misc"), "playerWnd"));
  // A window given through SetProperty wins over the handle in the JSON.
  if (!window_ && handle) window_ = static_cast<uintptr_t>(*handle);
  const MVSerialize serialize;
  const std::string script = os::JsonString(scene, "script");
  // The VideoScene constructor publishes through this hook, so OnModel sets model_ before the
  // thread starts; ThreadMain, Run, Pause and Seek dereference model_ without a null check.
  scene_ = std::make_unique<VideoScene>(VideoScene::Hooks{
      [this](SceneModelPtr model) { OnModel(std::move(model)); }, [this] { OnScriptLoaded(); },
      [this](const std::string& message) { OnMessage(message); }});
  // Init publishes again with the photos and titles; its false result for a bad script is ignored
  // and the default scene stays.
  scene_->Init(
      base::UTF8ToWide(script), serialize.ReadPhotos(os::JsonMember(scene, "photos")),
      serialize.ReadSubtitles(os::JsonMember(os::JsonMember(scene, "title"), "subtitles")));
  thread_ = std::thread([this] { ThreadMain(); });
  // Reports the scene as ready, as a later script load does.
  OnScriptLoaded();
  return true;
}

bool PlayerGraph::Prepare() { return scene_ != nullptr; }

void PlayerGraph::OnModel(SceneModelPtr model) {
  {
    std::lock_guard lock(mutex_);
    model_ = std::move(model);
    // Keeps the anchored position inside the new duration: at 12000 ms with a new model of 8000
    // ms, position_ becomes 8000.
    position_ = std::clamp<int64_t>(position_, 0, model_->Duration());
    RequestRedrawLocked(false);
  }
  wake_.notify_all();
}

void PlayerGraph::OnScriptLoaded() {
  // Type 5 always goes through the UI loop; its 2 follows from the player.
  std::weak_ptr<ListenerManager> listeners = listeners_;
  const int id = Identity();
  int64_t position = 0;
  int64_t duration = 0;
  {
    std::lock_guard lock(mutex_);
    // Position and duration are taken now, not when the posted task runs.
    position = PositionLocked(Clock::now());
    duration = model_ ? model_->Duration() : 0;
  }
  auto fire = [listeners, id, position, duration] {
    if (auto alive = listeners.lock())
      alive->FireEvent(id, position, duration, kEventSceneReady, 0);
  };
  if (ui_task_runner_) {
    ui_task_runner_->PostTask(FROM_HERE, base::Closure(std::move(fire)));
  } else {
    // Without a UI runner the event fires at once on the calling thread.
    fire();
  }
  {
    std::lock_guard lock(mutex_);
    RequestRedrawLocked(true);
  }
  wake_.notify_all();
}

void PlayerGraph::OnMessage(const std::string& message) {
  // Any other message is ignored.
  if (message != "renderCurFrame") return;
  {
    std::lock_guard lock(mutex_);
    repeat_frame_ = true;
  }
  wake_.notify_all();
}

void PlayerGraph::RequestRedrawLocked(bool report) {
  redraw_ = true;
  // Sticky: a later request without a report does not cancel an earlier one that asked for it; the
  // player thread clears it.
  report_redraw_ = report_redraw_ || report;
}

// Not clamped to the duration: position_ 2000 with 300 ms elapsed in fast play gives 2600; the
// thread and Pause cap it.
int64_t PlayerGraph::PositionLocked(Clock::time_point now) const {
  if (!playing_) return position_;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - anchor_).count();
  return position_ + elapsed * (fast_ ? 2 : 1);
}

bool PlayerGraph::Run() {
  if (!scene_) return false;
  int64_t position = 0;
  int64_t duration = 0;
  {
    std::lock_guard lock(mutex_);
    // Calling Run while playing keeps the anchor, but the started event fires on each call.
    if (!playing_) {
      playing_ = true;
      anchor_ = Clock::now();
    }
    position = position_;
    duration = model_->Duration();
  }
  wake_.notify_all();
  Fire(position, duration, kEventStarted, 0);
  return true;
}

void PlayerGraph::Pause(int) {
  int64_t position = 0;
  int64_t duration = 0;
  {
    std::lock_guard lock(mutex_);
    // When already paused or stopped, nothing changes and no event fires.
    if (!playing_) return;
    position_ = std::min(PositionLocked(Clock::now()), model_->Duration());
    playing_ = false;
    position = position_;
    duration = model_->Duration();
  }
  wake_.notify_all();
  Fire(position, duration, kEventPaused, 0);
}

void PlayerGraph::Stop(int) {
  int64_t position = 0;
  int64_t duration = 0;
  {
    std::lock_guard lock(mutex_);
    if (model_) {
      // Stop freezes the clock where it is, capped at the duration, instead of rewinding; the
      // stopped event fires even when nothing was playing, with duration 0 before a model exists.
      position_ = std::min(PositionLocked(Clock::now()), model_->Duration());
      duration = model_->Duration();
    }
    playing_ = false;
    position = position_;
  }
  wake_.notify_all();
  Fire(position, duration, kEventStopped, 0);
}

void PlayerGraph::Seek(int64_t ms, int) {
  if (!scene_) return;
  {
    std::lock_guard lock(mutex_);
    // Clamped into [0, duration] and re-anchored, so while playing the clock runs on from ms; the
    // redraw reports progress.
    position_ = std::clamp<int64_t>(ms, 0, model_->Duration());
    anchor_ = Clock::now();
    RequestRedrawLocked(true);
  }
  wake_.notify_all();
}

bool PlayerGraph::IsPlaying() const {
  std::lock_guard lock(mutex_);
  return playing_;
}

std::shared_ptr<const Orvo::Image> PlayerGraph::DrawFrame(const SceneModel& model, int64_t ms,
                                                          ScenePictures& pictures) {
  int width = 0;
  int height = 0;
  const HWND window = reinterpret_cast<HWND>(window_.load());
  // The window's video frame size wins; otherwise the JSON size or the 10 by 10 default is used,
  // then clamped into [1, 4096].
  if (!window || !DuiLib::GetVideoFrameSize(window, &width, &height)) {
    std::lock_guard lock(mutex_);
    width = frame_width_;
    height = frame_height_;
  }
  std::shared_ptr<Orvo::Image> frame = Orvo::Image::Create(
      std::clamp(width, 1, kMaxPlayerFrameSide), std::clamp(height, 1, kMaxPlayerFrameSide));
  if (!frame) return nullptr;
  cairo_t* cr = cairo_create(frame->surface());
  // The pictures see the model only while this frame is drawn.
  pictures.SetModel(&model);
  SceneRenderer::Draw(cr, frame->width(), frame->height(), model, ms, pictures);
  pictures.SetModel(nullptr);
  cairo_destroy(cr);
  // Flushed so the pixels are complete before the image is presented.
  cairo_surface_flush(frame->surface());
  return frame;
}

void PlayerGraph::ThreadMain() {
  // Owned by this thread only, and made anew whenever the scene box size changes.
  std::unique_ptr<ScenePictures> pictures;
  std::shared_ptr<const Orvo::Image> shown;
  Clock::time_point next_frame = Clock::now();
  std::unique_lock lock(mutex_);
  while (!quit_) {
    const Clock::time_point now = Clock::now();
    // A pending redraw takes precedence, since drawing clears repeat_frame_ too.
    if (repeat_frame_ && !redraw_) {
      repeat_frame_ = false;
      lock.unlock();
      // The frame shown already: the window repaints nothing.
      if (shown) DuiLib::PresentVideoFrame(reinterpret_cast<HWND>(window_.load()), shown);
      lock.lock();
      continue;
    }
    // Playing but the next frame is not due: sleep until it is, or until something wakes the
    // thread.
    if (playing_ && !redraw_ && now < next_frame) {
      wake_.wait_until(lock, next_frame);
      continue;
    }
    if (!playing_ && !redraw_) {
      wake_.wait(lock);
      continue;
    }
    // A copy of the pointer keeps this model alive while it is drawn unlocked, even if OnModel
    // replaces model_ meanwhile.
    const SceneModelPtr model = model_;
    const int64_t duration = model->Duration();
    int64_t position = PositionLocked(now);
    bool ended = false;
    // The end is reached: the clock stops at the duration, the last frame is drawn and the ended
    // event follows the progress event.
    if (playing_ && position >= duration) {
      position = duration;
      position_ = duration;
      playing_ = false;
      ended = true;
    }
    // Progress is reported for each frame while playing; a paused redraw reports only when asked.
    const bool report = playing_ || ended || report_redraw_;
    redraw_ = false;
    report_redraw_ = false;
    repeat_frame_ = false;
    if (playing_) {
      // At 25 fps the interval is 40000 µs, and 20000 µs in fast play; an fps below 1 counts as 1.
      const auto interval = std::chrono::microseconds(
          static_cast<int64_t>(1e6 / std::max(1.0f, model->params.fps) / (fast_ ? 2 : 1)));
      next_frame += interval;
      // Late: the frames missed are dropped, the clock goes on.
      if (next_frame <= now) next_frame = now + interval;
    }
    const int box_width = model->params.width;
    const int box_height = model->params.height;
    // Drawing runs unlocked so Run, Seek and the hooks are not held up by it.
    lock.unlock();

    if (!pictures || pictures->box_width() != box_width || pictures->box_height() != box_height) {
      pictures = std::make_unique<ScenePictures>(kDecodedPhotos, box_width, box_height);
    }
    shown = DrawFrame(*model, position, *pictures);
    if (window_ && shown) DuiLib::PresentVideoFrame(reinterpret_cast<HWND>(window_.load()), shown);
    // The next photo decodes while this one shows.
    pictures->Prefetch(*model, position);
    if (report) Fire(position, duration, kEventProgress, 0);
    if (ended) Fire(duration, duration, kEventEnded, -1);

    lock.lock();
    // While not playing, the schedule restarts from now, so the first frame after Run draws at
    // once instead of catching up.
    if (!playing_) next_frame = Clock::now();
  }
}

}  // namespace trimora
