// The maker pages through the real plug-ins: the upload pages' client
// (ZLMain, ZLUpload, the simulator account signed in by a remembered
// session) with ZLMV, its skins, the shipped theme templates and the edit
// engine beside it. The worker program is the real one unless a test puts
// its own "Drovex" in the program folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/ZLUpload/pages/upload_pages_fixture.h"

class PageMV;
class Workspace;

namespace zl::test {

class MVPagesTest : public UploadPagesTest {
 protected:
  void SetUp() override;

  // engine.json's "graphWorker"/"standaloneExe" and its silence limit.
  void UseWorker(bool standalone, int silenceSecs = 10);
  // A shell script as the program folder's "Drovex".
  void FakeWorker(const std::string& body);

  // Shows the main tab whose button has this caption; true when its tab
  // window shows the named control.
  bool ShowMainTab(const std::wstring& caption, const std::wstring& control) const;
  HWND MakerWindow() const;
  // Runs `body` inside the editor opened from the maker tab; false when the
  // editor did not open. The editor is closed after `body` unless it closed.
  bool InEditor(const std::function<void(HWND editor)>& body);
  static HWND Editor();
  static PageMV* Page();
  static Workspace* Ws();

  // A picture of one colour (0xAARRGGBB) in the work folder.
  std::filesystem::path Picture(const std::string& name, uint32_t colour, int width = 320,
                                int height = 180) const;
  static std::wstring W(const std::filesystem::path& path);
  // Waits until the editor's picture checks have landed.
  static bool SettlePictures();
  // Drops files on the editor's timeline; returns once they are added.
  static bool DropOnEditor(HWND editor, const std::vector<std::filesystem::path>& files);
  // Text of a named control of the editor ("" when missing).
  static std::wstring Text(HWND editor, const std::wstring& name);
  static int MvTab(HWND editor);
  // Waits for the editor's "mv_tab" to show `page`.
  static bool WaitForMvTab(HWND editor, int page, base::TimeDelta limit = kSlow);
  // The next message box's content, answered with its first button.
  std::wstring ExpectBox(const std::function<void()>& action);

  // Produces through the output dialog: `name` typed into "output_name",
  // `folder` into "output_path", saved. False when no dialog opened.
  static bool Output(HWND editor, const std::wstring& name, const std::filesystem::path& folder);
  // The productions list's records (paths), in list order.
  static std::vector<std::wstring> Productions();
  // The worker programs this test process started and that still run.
  static std::vector<int> WorkerPids();

  std::filesystem::path AppRoot() const;
};

}  // namespace zl::test
