// The music-video project every maker page works on: theme templates, photos
// with their edits and subtitles, music, title subtitles, the preview player
// and its events. Operations run on the UI thread.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "platform/skindo/window/win_defs.h"
#include "platform/trimora/event_listener.h"
#include "platform/trimora/mv_types.h"

using MVPhoto = trimora::MVPhoto;
using MVSubtitle = trimora::MVSubtitle;

// One theme template of the template folder.
struct MVTemplateInfo {
  std::wstring name;
  std::wstring folder;
  std::wstring iconPath;
  std::wstring scriptPath;
};

// One item of the timeline.
struct MVTimelineEntry {
  int64_t start = 0;  // ms
  int64_t end = 0;    // ms
  int32_t id = 0;     // 10 for the title, 300 + index for a photo
  uint8_t isTitle = 0;
  // A photo whose file could not be read: kept, shown marked, no time.
  uint8_t missing = 0;
};

// Sub-codes of the workspace's change events (type 100).
enum WorkspaceChange : int {
  kChangeScene = 0,
  kChangePhotosAdded = 1,
  kChangeMusic = 2,
  kChangePhotoRemoved = 3,
  kChangePhotosCleared = 4,
  kChangePhotoMoved = 5,
  kChangeTitleSubtitles = 6,
  kChangeSubtitles = 7,
  kChangePhotoEdited = 8,
};
inline constexpr int kEventWorkspaceChanged = 100;
inline constexpr int kTitleEntryId = 10;
inline constexpr int kFirstPhotoEntryId = 300;
inline constexpr int kMaxProjectPhotos = 50;
// The page notification that tells the editor a save of the project failed;
// its parameter is the errno.
inline constexpr wchar_t kSaveFailedNotify[] = L"SaveFailed";

class VideoSceneEditor {
 public:
  virtual ~VideoSceneEditor() = default;
  // False when the template's script fails: the previous template stays.
  virtual bool applyTemplate(const std::wstring& name) = 0;
  virtual std::wstring getTemplateName() = 0;
  virtual int getSceneWidth() = 0;
  virtual int getSceneHeight() = 0;
  virtual int getSceneFps() = 0;
  virtual int getPhotoCount() = 0;
  virtual int addPhotos(const std::list<std::wstring>& paths, bool notify) = 0;
  virtual void addPhotosAsync(const std::list<std::wstring>& paths) = 0;
  virtual void clearPhotos() = 0;
  virtual void removePhoto(unsigned index) = 0;
  virtual void movePhoto(unsigned from, unsigned to) = 0;
  virtual bool getSubtitles(int id, std::vector<MVSubtitle>* out) = 0;
  virtual bool setSubtitles(int id, const std::vector<MVSubtitle>& subtitles) = 0;
  virtual std::wstring getTitleImage() = 0;
  virtual bool getPhoto(unsigned index, MVPhoto* out) = 0;
  virtual bool setPhoto(unsigned index, const MVPhoto& photo) = 0;
};

class Workspace : public VideoSceneEditor {
 public:
  virtual bool createPlayer(HWND hwnd) = 0;
  virtual void destroyPlayer() = 0;
  virtual int readSavedPhotoPaths(std::list<std::wstring>* out) = 0;
  // Photos of the project whose files could not be read when it was opened;
  // they stay in the project but not in the preview or output.
  virtual int getMissingPhotoCount() = 0;
  // Marks the photos with these paths missing (their files went away after
  // they were added): from then on they stay in the project but not in the
  // preview or output. Returns the paths it newly marked, in project order.
  virtual std::list<std::wstring> markPhotosMissing(const std::list<std::wstring>& paths) = 0;
  // The saved music whose file was gone when the project was read (the project
  // then has no music); empty when none was.
  virtual std::wstring getMissingMusicPath() = 0;
  virtual void getTemplates(std::map<std::wstring, std::wstring>* out) = 0;
  virtual void stopAll() = 0;
  virtual void addListener(trimora::EventListener* listener) = 0;
  virtual void removeListener(trimora::EventListener* listener) = 0;
  virtual std::wstring getMusicPath() = 0;
  virtual void setMusic(const std::wstring& path) = 0;
  virtual void getTimelineEntries(std::vector<MVTimelineEntry>* out) = 0;
  // Sends change 6 (the template's title subtitles) with position and duration.
  virtual void notifyTitleSubtitles() = 0;
  // Sends change 1 (photos added) with position and duration.
  virtual void notifyPhotosAdded() = 0;
  virtual void play() = 0;
  virtual void pause(int mode) = 0;
  virtual void seek(int64_t ms) = 0;
  virtual void seekToEntry(unsigned id) = 0;
  virtual void setFastPlay(bool fast) = 0;
  virtual void renderCurrentFrame() = 0;
  virtual bool startOutput(const std::wstring& path, int id, trimora::EventListener* listener) = 0;
  virtual void stopOutput(int unused, bool flag) = 0;
};
