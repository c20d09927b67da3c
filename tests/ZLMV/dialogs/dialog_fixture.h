// A real workspace with three photos and a player in a headless window, the
// page manager with the shipped "ZLMV" skins, and the editors opened the way
// the editor page opens them.
#pragma once

#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "ZLMV/Workspace/WorkspaceImpl.h"
#include "ZLMain/MainThread.h"

#include "ZLMain/MainOperation.h"
#include "platform/fundo/message_loop.h"
#include "tests/support/colours.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_driver.h"

namespace zl::test {

inline constexpr uint32_t kGreen = 0xFF00FF00;
inline constexpr uint32_t kGrey = 0xFF808080;
// The test template's scene.
inline constexpr int kSceneWidth = 320;
inline constexpr int kSceneHeight = 180;

class PlayerHost;

class DialogTest : public ::testing::Test {
 protected:
  DialogTest();
  ~DialogTest() override;

  // The engine, the page manager, the test template in the data folder
  // beside "bin" (the program folder) and the three pictures.
  void SetUp() override;
  void TearDown() override;
  // A workspace of the three photos with its player (the dialogs' tests).
  void OpenWorkspace();

  // The workspace with its player and three photos: 1 is 200 x 100, red on
  // its left half and blue on its right; 2 is green and 3 grey (160 x 90).
  WorkspaceImpl& workspace() { return *workspace_; }
  std::list<std::wstring> PhotoPaths() const;
  std::filesystem::path SaveFile() const;
  std::string SavedProject() const;

  // The subtitle editor on a copy of the entry's subtitles, with `action`
  // run on its window; the copy is stored back after 1, as the editor page
  // does. Returns the dialog's result.
  int EditSubtitles(int id, const std::function<void(HWND)>& action,
                    std::vector<MVSubtitle>* edited = nullptr);
  // The image editor on a copy of the photo, stored back after 1 when it
  // changed.
  int EditPhoto(unsigned index, const std::function<void(HWND)>& action, MVPhoto* edited = nullptr);

  // Where a screenshot goes: $ZL_SHOT_DIR when set (to look at), else the
  // test's folder.
  std::string ShotPath(const std::string& name) const;

  // The windows of the editors and their pop-ups, or null.
 public:
  static HWND SubtitleEditor();
  static HWND ImageEditor();
  static HWND ColorPicker();
  static HWND FontSizePopup();

 protected:
  std::filesystem::path Picture(const std::string& name, int width, int height,
                                const std::function<uint32_t(int, int)>& colour);

  base::MessageLoopForUI loop_;
  ScopedUserEnvironment env_;
  TempDir dir_;
  std::filesystem::path data_;
  std::vector<std::filesystem::path> photos_;
  std::unique_ptr<IMainThread> thread_;
  std::unique_ptr<PlayerHost> player_;
  std::unique_ptr<MainOperation> op_;
  std::unique_ptr<WorkspaceImpl> workspace_;
};

}  // namespace zl::test
