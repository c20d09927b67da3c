/*
 * Links the staged ZLMV plug-in, its skins, the worker program and the theme templates into the
 * work folder, copies the default project, and drives the editor page through UiDriver. InEditor
 * opens the editor from the maker tab and runs a test body inside it. DropOnEditor and Output hand
 * pictures and productions to the page, then wait until its checkingPictures or checkingOutput
 * flag clears. Productions reads the production page's records, and WorkerPids looks in /proc for
 * worker children. SetUp writes engine.json through UseWorker, and a test may call UseWorker again
 * before it loads the client.
 */
#include "tests/ZLMV/pages/mv_pages_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "ZLMV/PageMV.h"
#include "ZLMV/PageMakerProduction.h"
#include "ZLMV/PluginWorkspace.h"
#include "ZLMain/IMainOperation.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/option.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/layouts/tab_layout.h"
#include "tests/platform/trimora/trimora_test_util.h"
#include "tests/support/ui_driver.h"

namespace zl::test {

namespace fs = std::filesystem;

void MVPagesTest::SetUp() {
  UploadPagesTest::SetUp();
  const fs::path stage(ZL_STAGE_DIR);
  fs::create_directory_symlink(stage / "skin" / "ZLMV", work() / "skin" / "ZLMV");
  fs::create_symlink(stage / "bin" / "libZLMV.so", work() / "bin" / "libZLMV.so");
  fs::create_symlink(stage / "bin" / "Drovex", work() / "bin" / "Drovex");
  fs::create_directory_symlink(stage / "data" / "template", work() / "data" / "template");
  // Copied rather than linked, so a test can overwrite the default project in its work folder
  // without writing into the stage.
  fs::copy_file(stage / "data" / "default_tl.json", work() / "data" / "default_tl.json");
  UseWorker(false);
}

void MVPagesTest::UseWorker(bool standalone, int silenceSecs) {
  Json::Value engine;
  engine["graphWorker"]["standaloneExe"] = standalone;
  engine["graphWorker"]["standaloneBlockingDectectSecs"] = silenceSecs;
  engine["imageCache"]["maxMegabytes"] = 64;
  // The file is truncated and written whole, so each call replaces every earlier setting, the 64
  // MB image cache limit included.
  std::ofstream(work() / "data" / "engine.json", std::ios::trunc) << engine.toStyledString();
}

void MVPagesTest::FakeWorker(const std::string& body) {
  const fs::path worker = work() / "bin" / "Drovex";
  // Removing first drops the symlink to the staged program; otherwise the stream would follow the
  // link and overwrite the real worker.
  fs::remove(worker);
  std::ofstream(worker) << "#!/bin/sh\n" << body << "\n";
  // With the default replace mode the script ends with exactly owner read, write and execute.
  fs::permissions(worker, fs::perms::owner_all);
}

bool MVPagesTest::ShowMainTab(const std::wstring& caption, const std::wstring& control) const {
  auto* toolbar =
      dynamic_cast<DuiLib::CContainerUI*>(UiDriver::FindControl(MainWindow(), L"toolbar"));
  for (int i = 0; toolbar && i < toolbar->GetCount(); ++i) {
    auto* option = dynamic_cast<DuiLib::COptionUI*>(toolbar->GetItemAt(i));
    if (option && option->GetText() == caption) option->Selected(true);
  }
  // Selecting the option only asks for the tab, so the named control's visibility is polled until
  // the switch lands.
  return UiDriver::PumpUntil([&] {
    DuiLib::CControlUI* found = UiDriver::FindControl(MainWindow(), control);
    return found && found->IsVisible();
  });
}

HWND MVPagesTest::MakerWindow() const { return UiDriver::WindowOf(MainWindow(), L"btn_mv"); }

bool MVPagesTest::InEditor(const std::function<void(HWND editor)>& body) {
  if (!ShowMainTab(L"创作", L"btn_mv")) return false;
  bool opened = false;
  // The watch must be set before the click, because the editor is opened from the click and runs
  // its own modal loop; `body` runs inside that loop.
  UiDriver::WhenWindow(
      Editor,
      [&](HWND editor) {
        opened = true;
        // The pictures of the saved project and the first frame come late.
        UiDriver::PumpUntilIdle();
        body(editor);
        // Skipped when `body` already closed the editor, and left open while an output is running.
        if (::IsWindow(editor) && !Page()->outputting()) UiDriver::Close(editor, IDCANCEL);
      },
      kSlow);
  if (!UiDriver::Click(MakerWindow(), L"btn_mv")) return false;
  // `opened` is set only by the watch, so this is true only when the editor window appeared while
  // the click was handled.
  return opened;
}

HWND MVPagesTest::Editor() { return UiDriver::FindWindowByTitle(L"page_mv.xml"); }

PageMV* MVPagesTest::Page() {
  auto* operation = GetSharedObject<IMainOperation>("MainOperation");
  return operation ? dynamic_cast<PageMV*>(operation->GetPage(L"page_mv.xml")) : nullptr;
}

Workspace* MVPagesTest::Ws() { return GetPluginWorkspace(); }

fs::path MVPagesTest::Picture(const std::string& name, uint32_t colour, int width,
                              int height) const {
  const fs::path path = work() / name;
  // The format follows the name: "green.jpg" is written as jpeg, and any other name, such as
  // "red.png", as png.
  trimora_test::WritePicture(path, width, height, name.ends_with(".jpg") ? "jpeg" : "png",
                             [colour](int, int) { return colour; });
  return path;
}

std::wstring MVPagesTest::W(const fs::path& path) { return base::UTF8ToWide(path.string()); }

bool MVPagesTest::DropOnEditor(HWND editor, const std::vector<fs::path>& files) {
  const auto centre = UiDriver::CenterOf(editor, L"timeline");
  if (!centre) return false;
  std::vector<std::wstring> paths;
  for (const fs::path& file : files) paths.push_back(W(file));
  if (!UiDriver::DropFiles(editor, *centre, paths)) return false;
  // The page gets the drop from the message loop, and the pictures once
  // their check lands.
  UiDriver::PumpUntilIdle();
  return SettlePictures();
}

bool MVPagesTest::SettlePictures() {
  // A missing page counts as settled, so the wait also ends when the page has gone.
  const bool settled = UiDriver::PumpUntil([] { return !Page() || !Page()->checkingPictures(); });
  UiDriver::PumpUntilIdle();
  return settled;
}

std::wstring MVPagesTest::Text(HWND editor, const std::wstring& name) {
  DuiLib::CControlUI* control = UiDriver::FindControl(editor, name);
  return control ? control->GetText() : std::wstring();
}

int MVPagesTest::MvTab(HWND editor) {
  auto* tab = dynamic_cast<DuiLib::CTabLayoutUI*>(UiDriver::FindControl(editor, L"mv_tab"));
  return tab ? tab->GetCurSel() : -1;
}

bool MVPagesTest::WaitForMvTab(HWND editor, int page, base::TimeDelta limit) {
  return UiDriver::PumpUntil([&] { return MvTab(editor) == page; }, limit);
}

std::wstring MVPagesTest::ExpectBox(const std::function<void()>& action) {
  std::wstring content;
  int count = 0;
  AnswerBox(&content, true, &count);
  action();
  // The wait's result is ignored: when no box shows within 5 s, the returned content is empty.
  UiDriver::PumpUntil([&] { return count > 0; }, base::TimeDelta::FromSeconds(5));
  return content;
}

bool MVPagesTest::Output(HWND editor, const std::wstring& name, const fs::path& folder) {
  bool opened = false;
  UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"wnd_mv_output_select.xml"); },
                       [&](HWND dialog) {
                         opened = true;
                         UiDriver::FindControl(dialog, L"output_path")->SetText(W(folder));
                         // The field is emptied, then focused by the click, so the typed name
                         // replaces any default name instead of being added to it.
                         UiDriver::FindControl(dialog, L"output_name")->SetText(L"");
                         UiDriver::Click(dialog, L"output_name");
                         UiDriver::TypeText(dialog, name);
                         UiDriver::Click(dialog, L"btn_save");
                       });
  // The dialog watch is registered above before this click, which opens the dialog.
  if (!UiDriver::Click(editor, L"output")) return false;
  // The photos are looked at off the UI thread before the output starts.
  return opened && UiDriver::PumpUntil([] { return !Page() || !Page()->checkingOutput(); });
}

std::vector<std::wstring> MVPagesTest::Productions() {
  std::vector<std::wstring> paths;
  auto* operation = GetSharedObject<IMainOperation>("MainOperation");
  auto* page =
      operation
          ? dynamic_cast<PageMakerProduction*>(operation->GetPage(L"page_maker_production.xml"))
          : nullptr;
  if (!page) return paths;
  for (const ProductionRecord& record : page->records()) paths.push_back(record.fullPath);
  return paths;
}

std::vector<int> MVPagesTest::WorkerPids() {
  std::vector<int> pids;
  const std::string parent = std::to_string(::getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Skips entries that are not process ids, such as "self".
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, state, ppid;
    // A stat line reads pid, "(comm)", state, ppid: "4321 (Drovex) S 1200" is kept when this
    // process is 1200, so only direct children that are not zombies count.
    stat >> pid >> comm >> state >> ppid;
    if (comm == "(Drovex)" && ppid == parent && state != "Z") pids.push_back(std::stoi(pid));
  }
  return pids;
}

fs::path MVPagesTest::AppRoot() const {
  return fs::path(base::WideToUTF8(get_app_data_root_path()));
}

}  // namespace zl::test
