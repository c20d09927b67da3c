// The maker's list pages and output dialog through the real plug-ins: ZLMain
// (with ZLUpload) against the simulator, signed in, as the upload pages'
// fixture loads them; the ZLMV skins beside them; a workspace over small test
// templates; the material pages in a test window of their own and the
// productions list under the my-videos tab, as the editor and the maker tab
// add them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ZLMain/IPageLogic.h"
#include "tests/ZLUpload/pages/upload_pages_fixture.h"
#include "tests/support/wide_path.h"

class IListItemMakerProduction;
class IMainOperation;
class PageMakerProduction;
class PageMVMusics;
class PageMVTemplates;
class WorkspaceImpl;

namespace DuiLib {
class CTabLayoutUI;
}

namespace zl::test {

class MakerListsTest : public UploadPagesTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  static IMainOperation* Operation();
  // Theme templates "<name>/template.lua" + "icon.png" and a default project
  // using `defaultTemplate`; then a workspace over them becomes the plug-in's.
  void MakeWorkspace(const std::vector<std::string>& templates, const std::string& defaultTemplate);
  WorkspaceImpl* workspace() const { return workspace_; }

  // The material pages, in the test window "test_materials.xml".
  PageMVMusics* ShowMusics();
  PageMVTemplates* ShowTemplates();
  HWND MaterialsWindow() const;

  // The productions page under the my-videos tab, shown.
  PageMakerProduction* ShowProductions();
  std::vector<IListItemMakerProduction*> ProductionRows() const;
  std::wstring RowControlText(IPageLogic* row, const wchar_t* name) const;

  // Answers the next message boxes in turn (true: the first button), each a
  // new window; their contents go to `contents`.
  void AnswerBoxes(std::vector<bool> answers, std::vector<std::wstring>* contents);

  std::filesystem::path AppData() const;
  // An audio file of `seconds` made with ffmpeg.
  std::filesystem::path MakeAudio(const std::filesystem::path& path, double seconds);

 private:
  IPageLogic* Host();
  // A material page in the test window's tab container, selected.
  IPageLogic* AddMaterialPage(std::unique_ptr<IPageLogic> page, const wchar_t* skin,
                              const wchar_t* caption);

  WorkspaceImpl* workspace_ = nullptr;
  IPageLogic* host_ = nullptr;
  HWND last_box_ = nullptr;
};

// Answers the next upload form with `fill` (setting `formed`).
void ConfirmNextUploadForm(bool* formed, void (*fill)(HWND form));
// Shows the my-videos tab's "已创作" page of the main window; true when it
// shows.
bool ShowProductionsTab(HWND mainWindow);

}  // namespace zl::test
