/*
 * Builds a headless setting for the editor dialogs. SetUp writes a minimal template and three
 * generated pictures into a temporary folder, then starts the engine, the main operation and the
 * main thread, and registers the operation and thread under fixed names. OpenWorkspace loads those
 * pictures into a workspace whose player draws into a PlayerHost window. EditSubtitles and
 * EditPhoto queue a test action for the dialog's window, run the dialog modally through the main
 * operation, and copy its result back as the editor page would. TearDown undoes SetUp in reverse
 * order.
 */
#include "tests/ZLMV/dialogs/dialog_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ZLMV/PageImageEditor.h"
#include "ZLMV/PageSubtitleEditor.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/strings.h"
#include "platform/os/paths.h"
#include "platform/skindo/core/ui_system.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_system.h"
#include "platform/trimora/edit_engine.h"
#include "tests/platform/trimora/trimora_test_util.h"

namespace zl::test {

namespace fs = std::filesystem;

namespace {

// The scene's 320 x 180 must match kSceneWidth and kSceneHeight: OpenWorkspace waits for the
// player to report that width, and PlayerHost sizes its window to it.
constexpr char kScript[] = R"(
scene = { width = 320, height = 180, fps = 25, photoDuration = 2000, transitionDuration = 200 }
function photo(i) return { transition = "none" } end
)";

// How long a dialog may take to show on a loaded machine.
constexpr base::TimeDelta kWindowWait = base::TimeDelta::FromSeconds(40);

// The action, then a close when it stopped at a fatal failure (so the modal
// loop ends).
std::function<void(HWND)> Closing(const std::function<void(HWND)>& action) {
  // The action is captured by value so the callback can run after the caller's reference is gone.
  // A failed ASSERT returns early from the action and leaves the modal dialog open, so it is
  // closed here with result 2 to let ShowModal return.
  return [action](HWND hwnd) {
    action(hwnd);
    if (::testing::Test::HasFatalFailure() && ::IsWindow(hwnd)) UiDriver::Close(hwnd, 2);
  };
}

}  // namespace

// The player's window.
class PlayerHost : public DuiLib::IWindowProcedure {
 public:
  PlayerHost() {
    // A visible top-level window of the scene's size, with this object as its procedure.
    hwnd = DuiLib::WindowSystem::Get().CreateWindowEx(this, 0, L"PlayerWnd", L"", WS_VISIBLE, 0, 0,
                                                      kSceneWidth, kSceneHeight, nullptr, nullptr);
  }
  ~PlayerHost() {
    if (::IsWindow(hwnd)) ::DestroyWindow(hwnd);
  }
  LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    // Paint messages are answered with 0; every other message goes to the default procedure.
    if (message == WM_PAINT) return 0;
    return ::DefWindowProc(window, message, wParam, lParam);
  }
  HWND hwnd = nullptr;
};

DialogTest::DialogTest() = default;

DialogTest::~DialogTest() = default;

void DialogTest::SetUp() {
  data_ = dir_.path() / "data";
  // The folder name must equal the "templateName" in default_tl.json below, or the default project
  // names a template that does not exist.
  const fs::path folder = data_ / "template" / "测试";
  fs::create_directories(folder);
  trimora_test::WriteBytes(folder / "template.lua", kScript);
  trimora_test::WritePicture(folder / "icon.png", 16, 9, "png", [](int, int) { return kBlue; });
  trimora_test::WriteBytes(
      data_ / "default_tl.json",
      R"({"templateName": "测试", "musicPath": "", "photos": [], "title": {"subtitles": []}})");
  // Common init runs before the skin path is set, and the engine must initialise before the main
  // thread is created and started.
  zl_common_init();
  DuiLib::CSingletonBase<DuiLib::CUISystem>::GetInstance()->SetResourcePath(
      base::UTF8ToWide((StageDir() / "skin").string()));
  op_ = std::make_unique<MainOperation>();
  ASSERT_TRUE(GetEditEngineFactory()->Init(1));
  thread_ = CreateMainThread();
  thread_->Start();
  getShareDataManager()->Register("MainThread", thread_.get());
  getShareDataManager()->Register("MainOperation", static_cast<IMainOperation*>(op_.get()));

  // The order gives the photo indexes: 0 is the 200 x 100 picture with red x < 100 and blue x ≥
  // 100, 1 is green and 2 grey.
  photos_ = {Picture("halves.png", 200, 100, [](int x, int) { return x < 100 ? kRed : kBlue; }),
             Picture("green.png", 160, 90, [](int, int) { return kGreen; }),
             Picture("grey.png", 160, 90, [](int, int) { return kGrey; })};
  fs::create_directories(dir_.path() / "bin");
  // Points the program folder at "bin", a sibling of "data".
  os::SetProgramDirForTesting(base::UTF8ToWide((dir_.path() / "bin").string()));
}

std::list<std::wstring> DialogTest::PhotoPaths() const {
  std::list<std::wstring> paths;
  for (const fs::path& photo : photos_) paths.push_back(base::UTF8ToWide(photo.string()));
  return paths;
}

void DialogTest::OpenWorkspace() {
  workspace_ = std::make_unique<WorkspaceImpl>(base::UTF8ToWide(data_.string()));
  // addPhotos returns how many photos were added, so all three must load.
  ASSERT_EQ(workspace_->addPhotos(PhotoPaths(), false), 3);
  player_ = std::make_unique<PlayerHost>();
  ASSERT_TRUE(workspace_->createPlayer(player_->hwnd));
  // The width only reaches 320 once the player has loaded the template.
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return workspace_->getSceneWidth() == kSceneWidth; }));
}

void DialogTest::TearDown() {
  // The player is destroyed while its workspace and host window still exist; each registration is
  // removed before its object is freed.
  if (workspace_) workspace_->destroyPlayer();
  workspace_.reset();
  player_.reset();
  os::SetProgramDirForTesting(L"");
  getShareDataManager()->Unregister("MainOperation");
  op_.reset();
  getShareDataManager()->Unregister("MainThread");
  thread_.reset();
  GetEditEngineFactory()->Release();
  zl_common_uninit();
}

fs::path DialogTest::SaveFile() const {
  return env_.data_home() / "IKAVO Video/Zelvio/mv/tl2.json";
}

std::string DialogTest::SavedProject() const {
  std::ifstream in(SaveFile());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path DialogTest::Picture(const std::string& name, int width, int height,
                             const std::function<uint32_t(int, int)>& colour) {
  const fs::path path = dir_.path() / name;
  trimora_test::WritePicture(path, width, height, "png", colour);
  return path;
}

std::string DialogTest::ShotPath(const std::string& name) const {
  const char* folder = std::getenv("ZL_SHOT_DIR");
  // An empty ZL_SHOT_DIR counts as unset.
  return ((folder && *folder ? fs::path(folder) : dir_.path()) / name).string();
}

HWND DialogTest::SubtitleEditor() {
  return UiDriver::FindWindowByTitle(L"wnd_subtitle_editor.xml");
}
HWND DialogTest::ImageEditor() { return UiDriver::FindWindowByTitle(L"wnd_image_editor.xml"); }
HWND DialogTest::ColorPicker() { return UiDriver::FindWindowByTitle(L"wnd_color_picker_hsl.xml"); }
HWND DialogTest::FontSizePopup() {
  return UiDriver::FindWindowByTitle(L"wnd_font_size_selector.xml");
}

int DialogTest::EditSubtitles(int id, const std::function<void(HWND)>& action,
                              std::vector<MVSubtitle>* edited) {
  std::vector<MVSubtitle> subtitles;
  // An id with no entry gives -1 before any dialog is scheduled.
  if (!workspace_->getSubtitles(id, &subtitles)) return -1;
  // Registered before ShowModal, which blocks until the dialog closes.
  UiDriver::WhenWindow(SubtitleEditor, Closing(action), kWindowWait);
  auto* page =
      new PageSubtitleEditor(&subtitles, workspace_->getSceneWidth(), workspace_->getSceneHeight(),
                             PageSubtitleEditor::PictureOf(*workspace_, id));
  const int result = op_->ShowModal(L"ZLMV", L"wnd_subtitle_editor.xml", page);
  // Only a result of -1 makes the fixture delete the page itself.
  if (result == -1) delete page;
  if (result == PageSubtitleEditor::kResultSaved) workspace_->setSubtitles(id, subtitles);
  // The edited list is reported whatever the result, so cancel tests can inspect it.
  if (edited) *edited = subtitles;
  return result;
}

int DialogTest::EditPhoto(unsigned index, const std::function<void(HWND)>& action,
                          MVPhoto* edited) {
  MVPhoto photo;
  if (!workspace_->getPhoto(index, &photo)) return -1;
  MVPhoto copy = photo;
  UiDriver::WhenWindow(ImageEditor, Closing(action), kWindowWait);
  auto* page = new PageImageEditor(&copy);
  const int result = op_->ShowModal(L"ZLMV", L"wnd_image_editor.xml", page);
  if (result == -1) delete page;
  // Stored only on OK and only when the copy differs, so an unchanged OK writes nothing.
  if (result == PageImageEditor::kResultOk && !(copy == photo)) workspace_->setPhoto(index, copy);
  if (edited) *edited = copy;
  return result;
}

}  // namespace zl::test
