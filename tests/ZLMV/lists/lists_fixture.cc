/*
 * Builds the fixture for the maker's list pages on top of the upload pages fixture. SetUp links
 * the staged ZLMV skins into the work directory and adds a test window skin. MakeWorkspace writes
 * minimal templates and a default project, then installs a WorkspaceImpl as the plug-in's
 * workspace. The material pages go into a modeless test window that Host creates on first use, and
 * the productions page goes into the main window's my-videos tab. Message boxes and the upload
 * form are answered by UiDriver watchers, which must be armed before the action that shows the
 * window.
 */
#include "tests/ZLMV/lists/lists_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

#include "ZLMV/IListItemMakerProduction.h"
#include "ZLMV/PageMVMusics.h"
#include "ZLMV/PageMVTemplates.h"
#include "ZLMV/PageMakerProduction.h"
#include "ZLMV/PluginWorkspace.h"
#include "ZLMV/Workspace/WorkspaceImpl.h"
#include "ZLMain/IMainOperation.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/list.h"
#include "platform/skindo/controls/option.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/layouts/tab_layout.h"
#include "platform/skindo/window/window_wnd.h"
#include "tests/platform/trimora/trimora_test_util.h"
#include "tests/support/ui_driver.h"

namespace zl::test {

namespace fs = std::filesystem;

namespace {

// A window with one tab container for the material pages, as the editor has.
constexpr char kHostSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="400,480">
  <Font id="0" name="微软雅黑" size="12" default="true" />
  <TabLayout name="materials_tab" bkcolor="#FFFFFFFF" />
</Window>
)";

// Page logic for the test window; its only job is to hand the tab container found at OnInit to
// AddSubPage.
class MaterialsHost : public IPageLogic {
 public:
  bool OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd*,
              DuiLib::CControlUI* root) override {
    // The dynamic_cast gives null if the control is missing or is not a container, yet OnInit
    // still reports success.
    tab_ = dynamic_cast<DuiLib::CContainerUI*>(pm->FindSubControlByName(root, L"materials_tab"));
    return true;
  }
  DuiLib::CContainerUI* GetTabContainer() override { return tab_; }

 private:
  DuiLib::CContainerUI* tab_ = nullptr;
};

}  // namespace

// The watcher matches the form by its skin file name in the title. `formed` is set before `fill`
// runs, so a caller can tell the form appeared even if `fill` does nothing; both pointers must
// stay valid until the form shows.
void ConfirmNextUploadForm(bool* formed, void (*fill)(HWND form)) {
  UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"wnd_upload_info_edit.xml"); },
                       [formed, fill](HWND form) {
                         *formed = true;
                         fill(form);
                       },
                       kSlow);
}

// "我的" is selected directly, then events are pumped so its content exists. "已创作" is then clicked
// at its centre in the window UiDriver::WindowOf gives for it, so the page's own click handling
// runs.
bool ShowProductionsTab(HWND mainWindow) {
  auto* toolbar =
      dynamic_cast<DuiLib::CContainerUI*>(UiDriver::FindControl(mainWindow, L"toolbar"));
  for (int i = 0; toolbar && i < toolbar->GetCount(); ++i) {
    auto* option = dynamic_cast<DuiLib::COptionUI*>(toolbar->GetItemAt(i));
    if (option && option->GetText() == L"我的") option->Selected(true);
  }
  UiDriver::PumpUntilIdle();
  auto* options =
      dynamic_cast<DuiLib::CContainerUI*>(UiDriver::FindControl(mainWindow, L"myvideo_options"));
  const HWND window = UiDriver::WindowOf(mainWindow, L"myvideo_options");
  for (int i = 0; options && i < options->GetCount(); ++i) {
    DuiLib::CControlUI* option = options->GetItemAt(i);
    // Every option with this text is clicked, not only the first.
    if (option->GetText() != L"已创作") continue;
    const RECT r = option->GetPos();
    UiDriver::ClickAt(window, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
  UiDriver::PumpUntilIdle();
  // The result says only whether "tab_mv" is visible after the clicks.
  DuiLib::CControlUI* tab = UiDriver::FindControl(mainWindow, L"tab_mv");
  return tab && tab->IsVisible();
}

// The base SetUp must succeed first. Each staged ZLMV skin entry is linked rather than copied, and
// the test window's skin is written beside them so ShowModeless finds it under "ZLMV".
void MakerListsTest::SetUp() {
  UploadPagesTest::SetUp();
  if (HasFatalFailure()) return;
  const fs::path stage(ZL_STAGE_DIR);
  const fs::path skin = work() / "skin" / "ZLMV";
  fs::create_directories(skin);
  for (const auto& entry : fs::directory_iterator(stage / "skin" / "ZLMV"))
    fs::create_symlink(entry.path(), skin / entry.path().filename());
  std::ofstream(skin / "test_materials.xml") << kHostSkin;
}

void MakerListsTest::TearDown() {
  // The workspace's engine objects go before the engine.
  SetPluginWorkspace(nullptr);
  workspace_ = nullptr;
  UploadPagesTest::TearDown();
}

IMainOperation* MakerListsTest::Operation() {
  return GetSharedObject<IMainOperation>("MainOperation");
}

// Each template gets a 320x180, 25 fps scene script with no transitions and a 160x90 icon whose
// left 80 columns differ in colour from the rest. The default project names `defaultTemplate` even
// when no folder of that name is written.
void MakerListsTest::MakeWorkspace(const std::vector<std::string>& templates,
                                   const std::string& defaultTemplate) {
  const fs::path data = work() / "mvdata";
  for (const std::string& name : templates) {
    const fs::path folder = data / "template" / name;
    fs::create_directories(folder);
    trimora_test::WriteBytes(folder / "template.lua",
                             "scene = { width = 320, height = 180, fps = 25, photoDuration = 1000, "
                             "transitionDuration = 0 }\n");
    trimora_test::WritePicture(folder / "icon.png", 160, 90, "png",
                               [](int x, int) { return x < 80 ? 0xFF2080C0 : 0xFFE07020; });
  }
  trimora_test::WriteBytes(data / "default_tl.json",
                           R"({"templateName": ")" + defaultTemplate +
                               R"(", "musicPath": "", "photos": [], "title": {"subtitles": []}})");
  // The raw pointer is taken before ownership moves into SetPluginWorkspace.
  auto workspace = std::make_unique<WorkspaceImpl>(Wide(data));
  workspace_ = workspace.get();
  SetPluginWorkspace(std::move(workspace));
}

// The test window is created once. If ShowModeless fails, the unique_ptr frees the host and host_
// stays null, so the next call tries again.
IPageLogic* MakerListsTest::Host() {
  if (host_) return host_;
  auto host = std::make_unique<MaterialsHost>();
  if (!Operation()->ShowModeless(L"ZLMV", L"test_materials.xml", host.get())) {
    ADD_FAILURE() << "no materials window";
    return nullptr;
  }
  // The host is released only after the window has been shown with it.
  host_ = host.release();
  return host_;
}

HWND MakerListsTest::MaterialsWindow() const {
  return UiDriver::FindWindowByTitle(L"test_materials.xml");
}

// Adds the page to the test window's tab container and selects it.
IPageLogic* MakerListsTest::AddMaterialPage(std::unique_ptr<IPageLogic> page, const wchar_t* skin,
                                            const wchar_t* caption) {
  if (!Host()) return nullptr;
  // The page is released only after AddSubPage accepts it; on failure the unique_ptr frees it and
  // null is returned.
  IPageLogic* raw = page.get();
  if (!Operation()->AddSubPage(L"ZLMV", skin, raw, L"test_materials.xml", TabInfo{caption, L"", 0}))
    return nullptr;
  page.release();
  auto* tab = dynamic_cast<DuiLib::CTabLayoutUI*>(
      UiDriver::FindControl(MaterialsWindow(), L"materials_tab"));
  // The last tab is taken to be the page just added, so selecting it shows that page.
  if (tab) tab->SelectItem(tab->GetCount() - 1);
  UiDriver::PumpUntilIdle();
  return raw;
}

PageMVMusics* MakerListsTest::ShowMusics() {
  return static_cast<PageMVMusics*>(
      AddMaterialPage(std::make_unique<PageMVMusics>(), L"page_mv_musics.xml", L"背景音乐"));
}

PageMVTemplates* MakerListsTest::ShowTemplates() {
  return static_cast<PageMVTemplates*>(
      AddMaterialPage(std::make_unique<PageMVTemplates>(), L"page_mv_templates.xml", L"主题模板"));
}

// Uses the same ownership rule as AddMaterialPage, but adds the page to the main window's
// "main_myvideo.xml" under "已创作".
PageMakerProduction* MakerListsTest::ShowProductions() {
  auto page = std::make_unique<PageMakerProduction>();
  PageMakerProduction* raw = page.get();
  if (!Operation()->AddSubPage(L"ZLMV", L"page_maker_production.xml", raw, L"main_myvideo.xml",
                               TabInfo{L"已创作", L"", 0}))
    return nullptr;
  page.release();
  // A page that does not show is reported as a failure, but the page is still returned.
  if (!ShowProductionsTab(MainWindow())) ADD_FAILURE() << "the productions page does not show";
  return raw;
}

// Each list item's tag holds an IPageLogic pointer. Items that are not production rows appear as
// null entries, so indices still match the list.
std::vector<IListItemMakerProduction*> MakerListsTest::ProductionRows() const {
  std::vector<IListItemMakerProduction*> rows;
  auto* list =
      dynamic_cast<DuiLib::CListUI*>(UiDriver::FindControl(MainWindow(), L"list_maker_production"));
  for (int i = 0; list && i < list->GetCount(); ++i)
    rows.push_back(dynamic_cast<IListItemMakerProduction*>(
        reinterpret_cast<IPageLogic*>(list->GetItemAt(i)->GetTag())));
  return rows;
}

std::wstring MakerListsTest::RowControlText(IPageLogic* row, const wchar_t* name) const {
  auto* production = dynamic_cast<IListItemMakerProduction*>(row);
  DuiLib::CControlUI* control = production ? production->FindControl(name) : nullptr;
  return control ? control->GetText() : L"<none>";
}

// Answers one box per call and chains the rest. With answers {true, false}, the first box gets
// "btn1" and the next new box gets "btn2".
void MakerListsTest::AnswerBoxes(std::vector<bool> answers, std::vector<std::wstring>* contents) {
  if (answers.empty()) return;
  // On the first call any box counts; on later ones the box just answered is skipped until a
  // different window appears.
  const HWND previous = contents->empty() ? nullptr : last_box_;
  UiDriver::WhenWindow(
      [previous] {
        const HWND box = UiDriver::FindWindowByTitle(L"wnd_msgbox.xml");
        return box != previous ? box : nullptr;
      },
      [this, answers, contents](HWND box) {
        last_box_ = box;
        // The first line, and the further ones when there are any.
        std::wstring text = UiDriver::FindControl(box, L"content")->GetText();
        DuiLib::CControlUI* more = UiDriver::FindControl(box, L"content2");
        if (more && more->IsVisible()) text += L"\n" + more->GetText();
        contents->push_back(text);
        // The watcher for the next box is armed before this box is clicked, because the click can
        // make the next box show at once.
        AnswerBoxes(std::vector<bool>(answers.begin() + 1, answers.end()), contents);
        // A box of one button shows only "btn2".
        if (!answers.front() || !UiDriver::Click(box, L"btn1")) UiDriver::Click(box, L"btn2");
      },
      kSlow);
}

fs::path MakerListsTest::AppData() const {
  return fs::path(base::WideToUTF8(get_app_data_root_path()));
}

// Generates a 440 Hz sine tone of the given length into `path`.
fs::path MakerListsTest::MakeAudio(const fs::path& path, double seconds) {
  return trimora_test::MakeMedia(path, "sine=frequency=440:duration=" + std::to_string(seconds),
                                 {});
}

}  // namespace zl::test
