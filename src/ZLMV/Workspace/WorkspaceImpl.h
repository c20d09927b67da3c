// The one music-video project of the maker (see Workspace.h): the template
// catalogue of "<data>/template", the photo list, music and subtitles, saved
// to "<app data>/mv/tl2.json" after every change (written atomically; a save
// that fails is told to the editor page as "SaveFailed" with its errno, once
// per cause until a save succeeds), and the preview: one player graph of the
// edit engine, its sound, and its events forwarded to the listeners. A project made from
// "default_tl.json" takes the title texts of its template, as a template change gives them.
//
// The saved photos come back with their edits and subtitles when the project
// is read; one whose file cannot be used then stays in the project, marked
// missing, and is left out of the preview and the output until a later read
// finds it usable. Saved music whose file is gone is dropped from the project
// when it is read, and named by getMissingMusicPath.
//
// Threads: everything runs on the UI thread except the picture checks of
// addPhotosAsync, which run on "MainThread" thread 1 and hold the workspace
// only through a weak pointer and a shared alive flag.
#pragma once

#include <atomic>
#include <memory>
#include <set>

#include <json/value.h>

#include "ZLMV/Workspace/Workspace.h"
#include "ZLUtils/SaveFailure.h"
#include "platform/fundo/weak_ptr.h"
#include "platform/os/json_util.h"

namespace trimora {
class AudioEngine;
class Graph;
class MVMessageListener;
class MVPhotoCollection;
class MVSerialize;
class Sound;
class VideoSceneAccessor;
}  // namespace trimora

class MVOutput;

// A picture the project can use: a picture's extension, a readable regular
// file whose header names a picture the engine decodes. Reads the file's
// header: callers keep it off the UI thread where they can.
bool IsUsablePicture(const std::wstring& path);

class WorkspaceImpl : public Workspace, public trimora::EventListener {
 public:
  // Name order by UTF-16 code units.
  struct Utf16Less {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
  };

  // The data folder beside the program's folder.
  WorkspaceImpl();
  // `dataFolder` holds "default_tl.json" and "template".
  explicit WorkspaceImpl(const std::wstring& dataFolder);
  ~WorkspaceImpl() override;
  WorkspaceImpl(const WorkspaceImpl&) = delete;
  WorkspaceImpl& operator=(const WorkspaceImpl&) = delete;

  // VideoSceneEditor:
  bool applyTemplate(const std::wstring& name) override;
  std::wstring getTemplateName() override { return templateName_; }
  int getSceneWidth() override { return sceneWidth_; }
  int getSceneHeight() override { return sceneHeight_; }
  int getSceneFps() override { return static_cast<int>(fps_); }
  int getPhotoCount() override { return static_cast<int>(photos_.size()); }
  int addPhotos(const std::list<std::wstring>& paths, bool notify) override;
  void addPhotosAsync(const std::list<std::wstring>& paths) override;
  void clearPhotos() override;
  void removePhoto(unsigned index) override;
  void movePhoto(unsigned from, unsigned to) override;
  bool getSubtitles(int id, std::vector<MVSubtitle>* out) override;
  bool setSubtitles(int id, const std::vector<MVSubtitle>& subtitles) override;
  std::wstring getTitleImage() override { return titleImage_; }
  bool getPhoto(unsigned index, MVPhoto* out) override;
  bool setPhoto(unsigned index, const MVPhoto& photo) override;

  // Workspace:
  bool createPlayer(HWND hwnd) override;
  void destroyPlayer() override;
  int readSavedPhotoPaths(std::list<std::wstring>* out) override;
  int getMissingPhotoCount() override;
  std::list<std::wstring> markPhotosMissing(const std::list<std::wstring>& paths) override;
  std::wstring getMissingMusicPath() override { return missingMusic_; }
  void getTemplates(std::map<std::wstring, std::wstring>* out) override;
  void stopAll() override;
  void addListener(trimora::EventListener* listener) override;
  void removeListener(trimora::EventListener* listener) override;
  std::wstring getMusicPath() override { return musicPath_; }
  void setMusic(const std::wstring& path) override;
  void getTimelineEntries(std::vector<MVTimelineEntry>* out) override;
  void notifyTitleSubtitles() override { NotifyChange(kChangeTitleSubtitles); }
  void notifyPhotosAdded() override { NotifyChange(kChangePhotosAdded); }
  void play() override;
  void pause(int mode) override;
  void seek(int64_t ms) override;
  void seekToEntry(unsigned id) override;
  void setFastPlay(bool fast) override;
  void renderCurrentFrame() override;
  bool startOutput(const std::wstring& path, int id, trimora::EventListener* listener) override;
  void stopOutput(int unused, bool flag) override;

  // trimora::EventListener:
  void OnEvent(int64_t position, int64_t duration, int type, int value, int id) override;

  const std::wstring& savePath() const { return savePath_; }
  int64_t position() const { return position_; }
  int64_t duration() const { return duration_; }
  trimora::Sound* sound() const { return sound_.get(); }

 private:
  void LoadTemplates();
  // False when the save file could not be read.
  bool ReadSaveFile();
  os::JsonFileResult ParseSaveFile(Json::Value* root) const;
  void Save();
  void NotifyChange(int code);
  void SetUpScene();
  void LoadTemplateScript();
  // The title texts the named template's script declares; none when it fails.
  std::vector<MVSubtitle> TemplateTitle(const std::wstring& name) const;
  // The project's title texts become `subtitles`: saved, change 6 sent.
  void TakeOverTitle(std::vector<MVSubtitle> subtitles);
  // The script of the named template; empty when there is none.
  std::wstring ScriptOf(const std::wstring& name) const;
  void RebuildSound(const std::wstring& path);
  void ForgetFilters();
  int GraphId() const;
  // The "VideoScene" filter of the preview and output graphs: the template's
  // script, the photos and the subtitles.
  Json::Value SceneJson() const;
  std::string PlayerGraphJson(HWND hwnd) const;
  Json::Value OutputGraphJson(const std::wstring& path) const;
  void DeleteOutput(int mode);
  void OnImageChecked(const std::string& path, bool ok);
  // Appends new photos (usable ones) at the end of the list.
  void AppendPhotos(const std::vector<std::string>& paths);
  // The photos the scene shows: all but the missing ones.
  std::vector<MVPhoto> ScenePhotos() const;
  // Photo `index`'s place among the scene's photos; -1 when it is missing.
  int SceneIndex(std::size_t index) const;
  void SendPhotosToScene();

  std::map<std::wstring, MVTemplateInfo, Utf16Less> templates_;
  std::wstring dataFolder_;
  std::wstring templateFolder_;

  std::wstring templateName_;
  std::wstring musicPath_;
  std::vector<MVPhoto> photos_;
  // Parallel to photos_: true for a saved photo whose file was unusable when
  // the project was read, or was found gone later (markPhotosMissing).
  std::vector<bool> missing_;
  int sceneWidth_ = 0;
  int sceneHeight_ = 0;
  float fps_ = 0;
  std::wstring titleImage_;
  int titleDuration_ = 0;
  int photoDuration_ = 0;
  int transitionDuration_ = 0;
  std::vector<MVSubtitle> titleSubtitles_;
  int64_t position_ = 0;
  int64_t duration_ = 0;

  std::wstring savePath_;
  // Each cause of failing saves is told to the editor once.
  SaveFailureNotice saveNotice_;
  // The saved music whose file was gone when the project was read.
  std::wstring missingMusic_;

  trimora::AudioEngine* audio_ = nullptr;
  std::unique_ptr<trimora::Sound> sound_;
  std::unique_ptr<trimora::Graph> graph_;
  bool templateReloaded_ = false;
  trimora::VideoSceneAccessor* accessor_ = nullptr;
  trimora::MVPhotoCollection* collection_ = nullptr;
  trimora::MVMessageListener* messages_ = nullptr;
  const trimora::MVSerialize* serialize_ = nullptr;

  std::unique_ptr<MVOutput> output_;
  std::set<trimora::EventListener*> listeners_;
  bool fastPlay_ = false;
  // Read by the picture checks on the IO thread.
  const std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);

  base::WeakPtrFactory<WorkspaceImpl> weakFactory_{this};
};
