/*
 * Keeps the music-video project in memory and persists it. The project is a template name, a music
 * path, photos with a parallel missing_ flag vector, and title subtitles; it is read from and
 * saved to a JSON file under the application-data root and mirrored into a preview graph's scene
 * filters. Most editing methods pause playback, change the project, save it, push the non-missing
 * photos to the scene accessor, and fire a type-100 change through the graph's listener manager.
 * Graph events come back through OnEvent, which updates position_ and duration_, relays each event
 * to the registered listeners, and fetches the scene filters on progress events. Output jobs are
 * built from the same scene description and run either in process or in a worker.
 */
#include "ZLMV/Workspace/WorkspaceImpl.h"

#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "ZLMV/Workspace/MVOutputInProcess.h"
#include "ZLMV/Workspace/MVOutputStandaloneProcess.h"
#include "ZLMain/IMainOperation.h"
#include "ZLMain/MainThread.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/FileTypes.h"
#include "ZLUtils/PathUtils.h"
#include "ZLUtils/SaveFailure.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/bind.h"
#include "platform/fundo/file_util.h"
#include "platform/fundo/location.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/os/atomic_file.h"
#include "platform/os/json_util.h"
#include "platform/os/paths.h"
#include "platform/skindo/window/window_api.h"
#include "platform/trimora/audio_engine.h"
#include "platform/trimora/config_engine.h"
#include "platform/trimora/edit_engine.h"
#include "platform/trimora/graph.h"
#include "platform/trimora/image_cache.h"
#include "platform/trimora/mv_serialize.h"
#include "platform/trimora/scene_script.h"

namespace {

constexpr wchar_t kNoTheme[] = L"无主题";
constexpr char kSaveName[] = "workspace";
// Project files larger than 16 MiB (16 << 20 bytes) are not read.
constexpr std::size_t kMaxProjectBytes = 16u << 20;
constexpr int kThumbWidth = 160;
constexpr int kThumbHeight = 90;
// Floor for the fps used in play()'s end-of-timeline check, so a zero or very small fps still
// gives a frame of at most 50 ms.
constexpr int kMinFrameFps = 20;
constexpr int kSeekRedraw = 3;

// Only regular files count. An empty path, a directory or a failed stat all give false.
bool FileExists(const std::wstring& path) {
  struct stat info;
  return !path.empty() && stat(base::WideToUTF8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::wstring StringMember(const Json::Value& root, const char* key) {
  return base::UTF8ToWide(os::JsonString(root, key));
}

// The last path component without what follows its last ".".
std::wstring TemplateName(std::wstring path) {
  while (!path.empty() && (path.back() == L'/' || path.back() == L'\\')) path.pop_back();
  const auto separator = path.find_last_of(L"/\\");
  std::wstring name = separator == std::wstring::npos ? path : path.substr(separator + 1);
  // Cuts at the last dot, so "themes/pop.v2/" gives "pop". A name with no dot is kept whole.
  const auto dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.erase(dot);
  return name;
}

trimora::EditEngineFactory* Engine() { return GetEditEngineFactory(); }

}  // namespace

// A photo is usable only when it passes IsImageFile, is a readable regular file, and can be probed
// by the image cache. Any failure marks it missing.
bool IsUsablePicture(const std::wstring& path) {
  if (path.empty() || !IsImageFile(path.c_str())) return false;
  const std::string utf8 = base::WideToUTF8(path);
  struct stat info {};
  return ::stat(utf8.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(utf8.c_str(), R_OK) == 0 && trimora::ImageCache::Probe(utf8);
}

// Compares names as UTF-16 code units, so the order does not depend on how wide wchar_t is.
bool WorkspaceImpl::Utf16Less::operator()(const std::wstring& a, const std::wstring& b) const {
  return base::WideToUTF16(a) < base::WideToUTF16(b);
}

// The default data folder is "data", a sibling of the program directory.
WorkspaceImpl::WorkspaceImpl() : WorkspaceImpl(os::ProgramDir() + L"/../data") {}

WorkspaceImpl::WorkspaceImpl(const std::wstring& dataFolder) : dataFolder_(dataFolder) {
  // Before the common environment starts there is no data root: nothing is
  // read or written then (never "/mv" at the file system's root).
  const std::wstring root = get_app_data_root_path();
  if (root.empty()) {
    LOG(ERROR) << "workspace without an application data folder: the project is not saved";
  } else {
    savePath_ = root + L"/mv/tl2.json";
  }
  bool fromDefault = false;
  // On first use the bundled default project is copied into place, and fromDefault records whether
  // that copy succeeded.
  if (!savePath_.empty() && !FileExists(savePath_)) {
    create_directory_tree(savePath_.c_str(), true);
    std::string text;
    if (base::ReadRegularFile(dataFolder_ + L"/default_tl.json", kMaxProjectBytes, &text) ==
        base::FileReadResult::kOk) {
      fromDefault = os::WriteFileAtomically(savePath_, text, 0600);
      if (!fromDefault) {
        LOG(ERROR) << "fail to copy the default project to " << base::WideToUTF8(savePath_);
      }
    }
  }
  templateFolder_ = dataFolder_ + L"/template";
  LoadTemplates();
  serialize_ = Engine()->GetService<trimora::MVSerialize>();
  const bool read = ReadSaveFile();
  // A saved template that is no longer in the template folder falls back to kNoTheme.
  if (!templates_.count(templateName_)) templateName_ = kNoTheme;
  // The default project names a theme but holds no title texts: a new
  // project takes its theme's, as choosing that theme gives them.
  if (fromDefault && read) TakeOverTitle(TemplateTitle(templateName_));
}

// alive_ is shared with posted image-check tasks. Clearing it and invalidating the weak pointers
// keeps those tasks from touching this object.
WorkspaceImpl::~WorkspaceImpl() {
  *alive_ = false;
  weakFactory_.InvalidateWeakPtrs();
  if (graph_) graph_->listeners().RemoveListener(GraphId(), this);
  graph_.reset();
  ForgetFilters();
  if (sound_ && audio_) audio_->DetachSound(sound_.get(), 1);
}

void WorkspaceImpl::LoadTemplates() {
  // An entry of the template folder becomes a template only when it holds both icon.png and
  // template.lua. A later entry with the same name replaces an earlier one.
  for (const std::wstring& entry : find_files(templateFolder_, L"*", false, true)) {
    MVTemplateInfo info;
    info.name = TemplateName(entry);
    info.folder = entry;
    while (!info.folder.empty() && info.folder.back() == L'/') info.folder.pop_back();
    info.iconPath = info.folder + L"/icon.png";
    if (!FileExists(info.iconPath)) continue;
    info.scriptPath = info.folder + L"/template.lua";
    if (!FileExists(info.scriptPath)) continue;
    templates_[info.name] = std::move(info);
  }
}

os::JsonFileResult WorkspaceImpl::ParseSaveFile(Json::Value* root) const {
  os::JsonFileResult result = os::ReadJsonFile(savePath_, kMaxProjectBytes, root);
  // A file that parses but is not a JSON object counts as damaged, so it is set aside like an
  // unparsable one.
  if (result == os::JsonFileResult::kOk && !root->isObject()) result = os::JsonFileResult::kDamaged;
  if (result != os::JsonFileResult::kOk) {
    LOG(ERROR) << "fail to parse file: " << base::WideToUTF8(savePath_);
  }
  return result;
}

bool WorkspaceImpl::ReadSaveFile() {
  Json::Value root;
  const os::JsonFileResult result = ParseSaveFile(&root);
  // Kept aside, not lost, before the next save replaces it.
  if (result == os::JsonFileResult::kDamaged) os::SetAsideDamagedFile(savePath_);
  if (result != os::JsonFileResult::kOk) return false;
  templateName_ = StringMember(root, "templateName");
  musicPath_ = StringMember(root, "musicPath");
  // Music whose file is gone is no longer the project's: nothing would play.
  if (!musicPath_.empty() && !FileExists(musicPath_)) {
    LOG(WARNING) << "the project's music is gone: " << base::WideToUTF8(musicPath_);
    // The path that is gone is kept in missingMusic_, while the project itself drops it.
    missingMusic_ = std::exchange(musicPath_, std::wstring());
  }
  // Without the serializer only the template and music are read, and the photos and title texts
  // stay as they were.
  if (!serialize_) return true;
  titleSubtitles_ =
      serialize_->ReadSubtitles(os::JsonMember(os::JsonMember(root, "title"), "subtitles"));
  photos_ = serialize_->ReadPhotos(os::JsonMember(root, "photos"));
  if (photos_.size() > static_cast<std::size_t>(kMaxProjectPhotos)) {
    LOG(WARNING) << "saved project holds " << photos_.size() << " photos; the first "
                 << kMaxProjectPhotos << " are kept";
    // For example, a project saved with 60 photos keeps photos 0 to 49.
    photos_.resize(kMaxProjectPhotos);
  }
  missing_.clear();
  // Rebuilds missing_ with one flag per photo. Every later edit keeps missing_ and photos_ the
  // same length and in the same order.
  for (const MVPhoto& photo : photos_)
    missing_.push_back(!IsUsablePicture(base::UTF8ToWide(photo.path)));
  return true;
}

std::vector<MVPhoto> WorkspaceImpl::ScenePhotos() const {
  std::vector<MVPhoto> shown;
  for (std::size_t i = 0; i < photos_.size(); ++i)
    if (!missing_[i]) shown.push_back(photos_[i]);
  return shown;
}

// Maps a project index to its index among shown photos by counting the non-missing photos before
// it. With missing_ = {false, true, false}, index 2 maps to 1; a missing or out-of-range photo
// gives -1.
int WorkspaceImpl::SceneIndex(std::size_t index) const {
  if (index >= photos_.size() || missing_[index]) return -1;
  return static_cast<int>(std::count(missing_.begin(), missing_.begin() + index, false));
}

void WorkspaceImpl::SendPhotosToScene() {
  if (accessor_) accessor_->SetPhotos(ScenePhotos());
}

int WorkspaceImpl::getMissingPhotoCount() {
  return static_cast<int>(std::count(missing_.begin(), missing_.end(), true));
}

// Checks only photos not already missing. A path shared by several photos marks all of them but is
// returned once.
std::list<std::wstring> WorkspaceImpl::markPhotosMissing(const std::list<std::wstring>& paths) {
  std::list<std::wstring> marked;
  for (std::size_t i = 0; i < photos_.size(); ++i) {
    if (missing_[i]) continue;
    const std::wstring path = base::UTF8ToWide(photos_[i].path);
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) continue;
    missing_[i] = true;
    if (std::find(marked.begin(), marked.end(), path) == marked.end()) marked.push_back(path);
  }
  if (marked.empty()) return marked;
  LOG(WARNING) << "photos gone since they were added: " << marked.size();
  // Once any photo has been marked, the preview is paused and the scene gets the shorter list. The
  // seek to the current position redraws the frame.
  pause(1);
  SendPhotosToScene();
  NotifyChange(kChangePhotoEdited);
  seek(position_);
  return marked;
}

void WorkspaceImpl::Save() {
  // Does nothing when the constructor found no data root.
  if (savePath_.empty()) return;
  Json::Value root(Json::objectValue);
  root["templateName"] = base::WideToUTF8(templateName_);
  root["musicPath"] = base::WideToUTF8(musicPath_);
  if (serialize_) {
    root["photos"] = serialize_->WritePhotos(photos_);
    root["title"]["subtitles"] = serialize_->WriteSubtitles(titleSubtitles_);
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "\t";
  // The old file stays whole when the new one cannot be written.
  if (os::WriteFileAtomically(savePath_, Json::writeString(writer, root), 0600)) {
    saveNotice_.Succeeded(kSaveName);
    return;
  }
  const int error = os::LastWriteError();
  LOG(ERROR) << "fail to save file: " << base::WideToUTF8(savePath_);
  // saveNotice_ decides whether this error is reported. The page receives the errno.
  if (!saveNotice_.ShouldTell(kSaveName, error)) return;
  if (auto* operation = GetSharedObject<IMainOperation>("MainOperation"))
    operation->NotifyPage(L"page_mv.xml", kSaveFailedNotify, error);
}

// Gives 0 when there is no graph. This class adds and removes its graph listener under this id.
int WorkspaceImpl::GraphId() const { return graph_ ? graph_->Identity() : 0; }

void WorkspaceImpl::NotifyChange(int code) {
  if (!graph_) return;
  graph_->listeners().FireEvent(GraphId(), position_, duration_, kEventWorkspaceChanged, code);
}

// These pointers come from the graph, so they are cleared whenever the graph is replaced or
// destroyed.
void WorkspaceImpl::ForgetFilters() {
  accessor_ = nullptr;
  collection_ = nullptr;
  messages_ = nullptr;
}

// Returns at once while accessor_ is set. The first call that finds an accessor caches the scene's
// size, fps and durations, and listeners learn them through change 0.
void WorkspaceImpl::SetUpScene() {
  if (accessor_ || !graph_) return;
  accessor_ = graph_->GetFilter<trimora::VideoSceneAccessor>();
  collection_ = graph_->GetFilter<trimora::MVPhotoCollection>();
  messages_ = graph_->GetFilter<trimora::MVMessageListener>();
  if (!accessor_) return;
  titleImage_ = base::UTF8ToWide(accessor_->GetString("scene.title.image"));
  titleDuration_ = accessor_->GetInt("scene.title.duration");
  photoDuration_ = accessor_->GetInt("scene.photoDuration");
  transitionDuration_ = accessor_->GetInt("scene.transitionDuration");
  sceneWidth_ = accessor_->GetInt("scene.width");
  sceneHeight_ = accessor_->GetInt("scene.height");
  fps_ = accessor_->GetFloat("scene.fps");
  NotifyChange(kChangeScene);
}

std::wstring WorkspaceImpl::ScriptOf(const std::wstring& name) const {
  const auto found = templates_.find(name);
  return found == templates_.end() ? std::wstring() : found->second.scriptPath;
}

// Loads the template's script only to read its title subtitles. An unknown name or a script that
// fails to load gives an empty list.
std::vector<MVSubtitle> WorkspaceImpl::TemplateTitle(const std::wstring& name) const {
  trimora::SceneScript script;
  std::string error;
  if (!script.Load(base::WideToUTF8(ScriptOf(name)), &error)) {
    LOG(ERROR) << "template script of " << base::WideToUTF8(name) << ": " << error;
    return {};
  }
  return script.params().titleSubtitles;
}

// Replaces the project's title texts, saves them, and tells listeners with change 6.
void WorkspaceImpl::TakeOverTitle(std::vector<MVSubtitle> subtitles) {
  titleSubtitles_ = std::move(subtitles);
  Save();
  NotifyChange(kChangeTitleSubtitles);
}

void WorkspaceImpl::LoadTemplateScript() {
  if (!accessor_) return;
  accessor_->LoadScript(ScriptOf(templateName_));
  // The project keeps its own title texts; the template's replace them only
  // when the user changes the template or the project is made from the default.
  if (collection_) collection_->SetTitleSubtitles(titleSubtitles_);
}

// Without an accessor only the name changes. With one, the script must load first, and
// templateReloaded_ makes the next scene-ready event take over the new template's title texts.
bool WorkspaceImpl::applyTemplate(const std::wstring& name) {
  pause(1);
  LOG(INFO) << "applyTemplate name: " << base::WideToUTF8(name);
  if (accessor_) {
    // The scene keeps the old template when the script fails; so does the
    // project.
    if (!accessor_->LoadScript(ScriptOf(name))) {
      LOG(ERROR) << "template script fails, " << base::WideToUTF8(templateName_) << " stays";
      return false;
    }
    templateReloaded_ = true;
    seek(0);
  }
  templateName_ = name;
  if (sound_ && audio_) audio_->SeekSound(sound_.get(), 0);
  return true;
}

void WorkspaceImpl::AppendPhotos(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    MVPhoto photo;
    photo.path = path;
    photos_.push_back(std::move(photo));
    missing_.push_back(false);
  }
}

// wasEmpty is measured before the append. When the scene had no shown photos, the filters are
// fetched and the template loaded before the photos are sent, and playback restarts at 0.
int WorkspaceImpl::addPhotos(const std::list<std::wstring>& paths, bool notify) {
  const bool wasEmpty = ScenePhotos().empty();
  std::vector<std::string> utf8;
  for (const std::wstring& path : paths) utf8.push_back(base::WideToUTF8(path));
  AppendPhotos(utf8);
  const int count = static_cast<int>(paths.size());
  LOG(INFO) << "MV add Photos count: " << count;
  // An empty list changes nothing and is neither saved nor announced.
  if (count == 0) return 0;
  Save();
  pause(1);
  if (wasEmpty) {
    SetUpScene();
    LoadTemplateScript();
  }
  SendPhotosToScene();
  if (wasEmpty) seek(0);
  if (notify) NotifyChange(kChangePhotosAdded);
  return count;
}

// Each path is probed on the IO thread. While the workspace lives, the result is posted to the UI
// thread, where OnImageChecked adds the photo. Photos therefore arrive one at a time, each with
// its own change 1.
void WorkspaceImpl::addPhotosAsync(const std::list<std::wstring>& paths) {
  auto* thread = GetSharedObject<IMainThread>("MainThread");
  if (!thread) {
    LOG(ERROR) << "addPhotosAsync without MainThread";
    return;
  }
  auto* cache = Engine()->GetService<trimora::ImageCache>();
  for (const std::wstring& path : paths) {
    const std::string utf8 = base::WideToUTF8(path);
    base::WeakPtr<WorkspaceImpl> weak = weakFactory_.GetWeakPtr();
    std::shared_ptr<std::atomic<bool>> alive = alive_;
    // WorkspaceImpl::_getImage: on the IO thread.
    thread->PostTask(kMainThreadIO, FROM_HERE, base::Closure([thread, cache, utf8, weak, alive] {
                       const bool ok = cache && cache->GetImage(utf8, kThumbWidth, kThumbHeight);
                       // weak drops results for a destroyed workspace, and alive drops them once
                       // the player has been destroyed.
                       if (!weak || !*alive) return;
                       thread->PostTask(
                           kMainThreadUI,
                           base::Location("WorkspaceImpl::_getImage", __FILE__, __LINE__),
                           base::Closure([utf8, ok, weak] {
                             if (weak) weak->OnImageChecked(utf8, ok);
                           }));
                       std::this_thread::sleep_for(std::chrono::milliseconds(10));
                     }));
  }
}

// A failed probe is told to the page as AddFileFailed and adds nothing. A good one follows
// addPhotos' steps for a single photo, except that playback is not moved to 0.
void WorkspaceImpl::OnImageChecked(const std::string& path, bool ok) {
  if (!*alive_) return;
  if (!ok) {
    if (auto* operation = GetSharedObject<IMainOperation>("MainOperation")) {
      operation->NotifyPage(L"page_mv.xml", L"AddFileFailed", 0);
    }
    return;
  }
  const bool wasEmpty = ScenePhotos().empty();
  AppendPhotos({path});
  Save();
  pause(1);
  if (wasEmpty) {
    SetUpScene();
    LoadTemplateScript();
  }
  SendPhotosToScene();
  NotifyChange(kChangePhotosAdded);
}

void WorkspaceImpl::clearPhotos() {
  pause(1);
  photos_.clear();
  missing_.clear();
  Save();
  SendPhotosToScene();
  NotifyChange(kChangePhotosCleared);
}

void WorkspaceImpl::removePhoto(unsigned index) {
  pause(1);
  // The pause happens even when the index is out of range and nothing else changes.
  if (index >= photos_.size()) return;
  photos_.erase(photos_.begin() + index);
  missing_.erase(missing_.begin() + index);
  Save();
  SendPhotosToScene();
  NotifyChange(kChangePhotoRemoved);
}

void WorkspaceImpl::movePhoto(unsigned from, unsigned to) {
  pause(1);
  // The photo's missing flag moves with it, keeping both vectors aligned. For example, moving 0 to
  // 2 in [A, B, C] gives [B, C, A].
  if (from >= photos_.size() || to >= photos_.size() || from == to) return;
  MVPhoto moved = std::move(photos_[from]);
  photos_.erase(photos_.begin() + from);
  photos_.insert(photos_.begin() + to, std::move(moved));
  const bool movedMissing = missing_[from];
  missing_.erase(missing_.begin() + from);
  missing_.insert(missing_.begin() + to, movedMissing);
  Save();
  SendPhotosToScene();
  NotifyChange(kChangePhotoMoved);
}

bool WorkspaceImpl::getSubtitles(int id, std::vector<MVSubtitle>* out) {
  if (!out) return false;
  // Ids from 300 up address photos by project index, so id 302 is photos_[2]. Id 10 is the title,
  // answered only once the scene has its photo collection.
  if (id >= kFirstPhotoEntryId) {
    const auto index = static_cast<std::size_t>(id - kFirstPhotoEntryId);
    if (index >= photos_.size()) return false;
    *out = photos_[index].subtitles;
    return true;
  }
  if (id == kTitleEntryId && collection_) {
    *out = titleSubtitles_;
    return true;
  }
  return false;
}

bool WorkspaceImpl::setSubtitles(int id, const std::vector<MVSubtitle>& subtitles) {
  pause(1);
  if (id >= kFirstPhotoEntryId) {
    const auto index = static_cast<std::size_t>(id - kFirstPhotoEntryId);
    if (index >= photos_.size()) return false;
    photos_[index].subtitles = subtitles;
    Save();
    // The scene indexes only shown photos, so the project index is converted first. A missing
    // photo's texts are saved but not sent.
    const int shown = SceneIndex(index);
    if (accessor_ && shown >= 0) accessor_->SetPhotoSubtitles(shown, subtitles);
  } else if (id == kTitleEntryId) {
    titleSubtitles_ = subtitles;
    Save();
    // The title texts are saved even without a collection. In that case false is returned and no
    // change is sent.
    if (!collection_) return false;
    collection_->SetTitleSubtitles(subtitles);
  } else {
    return false;
  }
  NotifyChange(kChangeSubtitles);
  // Seeking to the current position redraws the frame with the new texts.
  seek(position_);
  return true;
}

bool WorkspaceImpl::getPhoto(unsigned index, MVPhoto* out) {
  if (!out || index >= photos_.size()) return false;
  const MVPhoto& photo = photos_[index];
  // Copies only the path, rotation and crop. Subtitles are left out both here and in setPhoto.
  out->path = photo.path;
  out->rotation = photo.rotation;
  out->cropX = photo.cropX;
  out->cropY = photo.cropY;
  out->cropWidth = photo.cropWidth;
  out->cropHeight = photo.cropHeight;
  return true;
}

bool WorkspaceImpl::setPhoto(unsigned index, const MVPhoto& photo) {
  pause(1);
  if (index >= photos_.size()) return false;
  MVPhoto& target = photos_[index];
  target.path = photo.path;
  target.rotation = photo.rotation;
  target.cropX = photo.cropX;
  target.cropY = photo.cropY;
  target.cropWidth = photo.cropWidth;
  target.cropHeight = photo.cropHeight;
  Save();
  const int shown = SceneIndex(index);
  if (accessor_ && shown >= 0) accessor_->SetPhoto(shown, target);
  NotifyChange(kChangePhotoEdited);
  seek(position_);
  return true;
}

// Holds the scene description shared by the preview and output graphs: the script path, the shown
// photos and the title subtitles.
Json::Value WorkspaceImpl::SceneJson() const {
  Json::Value scene(Json::objectValue);
  scene["script"] = base::WideToUTF8(ScriptOf(templateName_));
  if (serialize_) {
    scene["photos"] = serialize_->WritePhotos(ScenePhotos());
    scene["title"]["subtitles"] = serialize_->WriteSubtitles(titleSubtitles_);
  }
  return scene;
}

std::string WorkspaceImpl::PlayerGraphJson(HWND hwnd) const {
  const auto handle = static_cast<Json::Int64>(reinterpret_cast<intptr_t>(hwnd));
  RECT client{};
  ::GetClientRect(hwnd, &client);
  Json::Value root(Json::objectValue);
  root["misc"]["playerWnd"] = handle;
  root["filterChains"].append("VideoScene");
  root["filters"]["VideoPlayer"]["vsync"] = true;
  root["filters"]["VideoPlayer"]["priorityMin"] = 0;
  // The preview scene adds the window's handle and client size to the shared description.
  Json::Value& scene = root["filters"]["VideoScene"] = SceneJson();
  scene["playerWnd"]["hwnd"] = handle;
  scene["playerWnd"]["width"] = static_cast<int>(client.right - client.left);
  scene["playerWnd"]["height"] = static_cast<int>(client.bottom - client.top);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, root);
}

// The new graph is created before the old one is dropped, so a failed creation leaves the current
// player as it was.
bool WorkspaceImpl::createPlayer(HWND hwnd) {
  audio_ = Engine()->GetService<trimora::AudioEngine>();
  std::unique_ptr<trimora::Graph> graph = Engine()->CreateGraph();
  if (!graph) return false;
  // The old graph goes with every filter it handed out.
  if (graph_) graph_->listeners().RemoveListener(GraphId(), this);
  ForgetFilters();
  graph_ = std::move(graph);
  // Listens under the new graph's id. The scene filters are fetched later, from progress events.
  graph_->listeners().AddListener(GraphId(), this);
  const std::string json = PlayerGraphJson(hwnd);
  graph_->SetProperty("PlayerWnd", reinterpret_cast<uintptr_t>(hwnd));
  LOG(INFO) << json;
  if (!graph_->Load(json)) return false;
  seek(0);
  RebuildSound(musicPath_);
  return true;
}

void WorkspaceImpl::destroyPlayer() {
  *alive_ = false;
  Save();
  if (graph_) graph_->listeners().RemoveListener(GraphId(), this);
  graph_.reset();
  ForgetFilters();
  if (sound_) {
    if (audio_) audio_->DetachSound(sound_.get(), 1);
    sound_.reset();
  }
}

// Reads the photo paths from the saved file, not from memory, so they include missing photos and
// are not cut to 50. Returns 0 when the file cannot be read.
int WorkspaceImpl::readSavedPhotoPaths(std::list<std::wstring>* out) {
  Json::Value root;
  if (!out || !serialize_ || ParseSaveFile(&root) != os::JsonFileResult::kOk) return 0;
  const std::vector<MVPhoto> saved = serialize_->ReadPhotos(os::JsonMember(root, "photos"));
  for (const MVPhoto& photo : saved) out->push_back(base::UTF8ToWide(photo.path));
  return static_cast<int>(saved.size());
}

void WorkspaceImpl::getTemplates(std::map<std::wstring, std::wstring>* out) {
  if (!out) return;
  out->clear();
  for (const auto& [name, info] : templates_) (*out)[name] = info.iconPath;
}

void WorkspaceImpl::stopAll() {
  if (graph_) graph_->Pause(1);
  if (sound_ && audio_) audio_->SetSoundPlaying(sound_.get(), false);
  // The output is stopped with mode 1, as it is before a new output starts.
  DeleteOutput(1);
}

void WorkspaceImpl::addListener(trimora::EventListener* listener) {
  if (listener) listeners_.insert(listener);
}

void WorkspaceImpl::removeListener(trimora::EventListener* listener) { listeners_.erase(listener); }

// Always replaces the sound, even for the same path, and an empty path leaves the project without
// music. The new sound starts at the current position in seconds, so a position_ of 2500 gives
// 2.5.
void WorkspaceImpl::RebuildSound(const std::wstring& path) {
  musicPath_ = path;
  if (sound_ && audio_) audio_->DetachSound(sound_.get(), 1);
  std::unique_ptr<trimora::Sound> sound;
  if (audio_ && !path.empty()) sound = audio_->CreateSound(path, "{\"repeatable\":true}");
  sound_ = std::move(sound);
  if (sound_ && audio_) {
    audio_->AttachSound(sound_.get(), 0);
    sound_->SetPosition(position_ / 1000.0);
  }
}

void WorkspaceImpl::setMusic(const std::wstring& path) {
  pause(1);
  RebuildSound(path);
  Save();
  NotifyChange(kChangeMusic);
}

void WorkspaceImpl::getTimelineEntries(std::vector<MVTimelineEntry>* out) {
  if (!out) return;
  out->clear();
  // The title entry exists only with a positive duration and an existing title image; otherwise
  // titleDuration_ is zeroed, which also shifts seekToEntry.
  if (titleDuration_ > 0 && FileExists(titleImage_)) {
    out->push_back({0, titleDuration_, kTitleEntryId, 1});
  } else {
    titleDuration_ = 0;
  }
  int64_t start = titleDuration_;
  for (std::size_t i = 0; i < photos_.size(); ++i) {
    // Missing photos get zero-length entries. For example, title 3000, photoDuration_ 4000 and
    // missing_ = {false, true, false} give 0-3000, 3000-7000, 7000-7000 and 7000-11000.
    const int64_t end = missing_[i] ? start : start + photoDuration_;
    out->push_back({start, end, kFirstPhotoEntryId + static_cast<int32_t>(i), 0,
                    static_cast<uint8_t>(missing_[i] ? 1 : 0)});
    start = end;
  }
}

void WorkspaceImpl::play() {
  if (!graph_) return;
  // At the last frame or later, playback restarts from 0. At 25 fps a frame is ceil(40) = 40 ms,
  // so with a duration of 10000 any position from 9960 restarts.
  if (duration_ > 0) {
    const float fps = std::max(fps_, static_cast<float>(kMinFrameFps));
    const auto frame = static_cast<int64_t>(std::ceil(1000.0 / fps));
    if (position_ >= duration_ - frame) seek(0);
  }
  graph_->Run();
  if (sound_ && audio_) audio_->SetSoundPlaying(sound_.get(), true);
}

void WorkspaceImpl::pause(int mode) {
  if (graph_) graph_->Pause(mode);
  if (sound_ && audio_) audio_->SetSoundPlaying(sound_.get(), false);
}

void WorkspaceImpl::seek(int64_t ms) {
  if (!graph_) return;
  // A negative time re-seeks to the current position, only while paused, to redraw; the sound is
  // not moved.
  if (ms < 0) {
    if (!graph_->IsPlaying()) graph_->Seek(position_, kSeekRedraw);
    return;
  }
  graph_->Seek(ms, kSeekRedraw);
  if (sound_ && audio_) audio_->SeekSound(sound_.get(), ms / 1000.0);
}

void WorkspaceImpl::seekToEntry(unsigned id) {
  // Ids below 300, such as the title's 10, go to the start.
  if (id < static_cast<unsigned>(kFirstPhotoEntryId)) {
    seek(0);
    return;
  }
  // Missing photos before it take no time.
  const auto index = std::min<std::size_t>(id - kFirstPhotoEntryId, photos_.size());
  const auto shownBefore = std::count(missing_.begin(), missing_.begin() + index, false);
  const int64_t start =
      (titleImage_.empty() ? 0 : titleDuration_) + int64_t(shownBefore) * photoDuration_;
  seek(start != 0 ? start + transitionDuration_ + 50 : 0);
}

void WorkspaceImpl::setFastPlay(bool fast) {
  fastPlay_ = fast;
  // The graph is given the address of fastPlay_, not its value.
  if (graph_) graph_->SetProperty("FastPlay", reinterpret_cast<uintptr_t>(&fastPlay_));
}

void WorkspaceImpl::renderCurrentFrame() {
  if (messages_) messages_->Send("renderCurFrame");
}

// Builds the encode graph. The scene goes through h264 to "<path>_V0.out", and with music the
// audio goes through aac to "<path>_A0.out", given the scene's duration; the muxer writes path.
// accessor_ must be set, which startOutput checks.
Json::Value WorkspaceImpl::OutputGraphJson(const std::wstring& path) const {
  const std::string out = base::WideToUTF8(path);
  Json::Value root(Json::objectValue);
  Json::Value& filters = root["filters"];
  root["filterChains"].append("VideoScene>>VideoEncoder>>VideoWriter");
  if (!musicPath_.empty()) {
    root["filterChains"].append("AudioReader>>AudioEncoder>>AudioWriter");
    filters["AudioReader"]["file"] = base::WideToUTF8(musicPath_);
    filters["AudioReader"]["duration"] = static_cast<Json::Int64>(accessor_->GetDuration());
    filters["AudioEncoder"]["codecdesc"] = "aac";
    filters["AudioWriter"]["filename"] = out + "_A0.out";
  }
  filters["VideoScene"] = SceneJson();
  filters["VideoEncoder"]["codecdesc"] = "h264";
  filters["VideoEncoder"]["useHW"] = true;
  filters["VideoEncoder"]["width"] = sceneWidth_;
  filters["VideoEncoder"]["height"] = sceneHeight_;
  filters["VideoWriter"]["filename"] = out + "_V0.out";
  root["muxer"]["filename"] = out;
  return root;
}

bool WorkspaceImpl::startOutput(const std::wstring& path, int id,
                                trimora::EventListener* listener) {
  if (!accessor_) return false;
  const Json::Value graph = OutputGraphJson(path);
  const auto* config = Engine()->GetService<trimora::ConfigEngine>();
  const Json::Value worker = config ? config->GetSection("graphWorker") : Json::Value();
  const Json::Value& standalone = os::JsonMember(worker, "standaloneExe");
  // Any running output is stopped before the new one takes its place.
  DeleteOutput(1);
  // Only a JSON true in graphWorker.standaloneExe selects the worker. Any other value, or no
  // config engine, runs the job in process.
  if (standalone.isBool() && standalone.asBool()) {
    output_ = std::make_unique<MVOutputStandaloneProcess>(worker, path + L"_A0.out",
                                                          path + L"_V0.out", path);
  } else {
    output_ = std::make_unique<MVOutputInProcess>();
  }
  if (!output_->Prepare(graph)) {
    // Why, when it was a write that failed.
    if (const int error = output_->PrepareError(); error != 0 && listener)
      listener->OnEvent(0, 0, trimora::kEventOutputWriteFailed, error, id);
    return false;
  }
  int unused = 0;
  return output_->Run(id, listener, &unused);
}

void WorkspaceImpl::DeleteOutput(int mode) {
  if (!output_) return;
  output_->Stop(mode);
  output_.reset();
}

// A true flag stops with mode 0, and a false flag with mode 1.
void WorkspaceImpl::stopOutput(int, bool flag) { DeleteOutput(flag ? 0 : 1); }

void WorkspaceImpl::OnEvent(int64_t position, int64_t duration, int type, int value, int id) {
  // A finish, meaning an ended event with a negative value, stops the music along with the video.
  if (type == trimora::kEventEnded && value < 0 && sound_ && audio_) {
    audio_->SetSoundPlaying(sound_.get(), false);
  }
  if (type == trimora::kEventProgress) {
    position_ = position;
    duration_ = duration;
  }
  // Listeners hear the event before what the workspace does about it, so a
  // change it causes follows the event that caused it.
  const std::set<trimora::EventListener*> listeners = listeners_;
  for (trimora::EventListener* listener : listeners) {
    if (listeners_.count(listener)) listener->OnEvent(position, duration, type, value, id);
  }
  // Progress events keep trying to fetch the scene filters until the accessor is found.
  if (type == trimora::kEventProgress && !accessor_) SetUpScene();
  // After applyTemplate reloads the script, the scene-ready event clears accessor_, so the next
  // progress event re-reads the new template's parameters. The template's title texts become the
  // project's.
  if (type == trimora::kEventSceneReady && templateReloaded_) {
    accessor_ = nullptr;
    templateReloaded_ = false;
    TakeOverTitle(collection_ ? collection_->GetTitleSubtitles() : titleSubtitles_);
  }
}
