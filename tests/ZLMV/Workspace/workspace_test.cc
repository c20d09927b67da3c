// The music-video workspace with the real edit engine: the project file, the
// template catalogue, the photo list, the player graph's events and pictures
// in a headless 320 x 180 window.
#include "ZLMV/Workspace/MVOutputStandaloneProcess.h"
#include "ZLMV/Workspace/WorkspaceImpl.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "ZLMV/Workspace/MVOutputStandaloneProcess.h"
#include "ZLMain/MainOperation.h"
#include "ZLMain/MainThread.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/orvo/font_system.h"
#include "platform/orvo/image.h"
#include "platform/os/paths.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_system.h"
#include "platform/trimora/edit_engine.h"
#include "tests/platform/trimora/trimora_test_util.h"
#include "tests/support/colours.h"
#include "tests/support/hostile_files.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_driver.h"
#include "tests/support/wait.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using zl::test::UiDriver;

constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 180;

// The test templates: "测试" with a title like the shipped ones, "短" with
// short photos for playing to the end.
constexpr char kTestScript[] = R"(
scene = { width = 320, height = 180, fps = 25, photoDuration = 5000, transitionDuration = 1000,
          title = { image = "title.png", duration = 3000,
                    subtitles = { { text = "标题", fontSize = 40, color = 0xFFFFFFFF } } } }
)";
constexpr char kShortScript[] = R"(
scene = { width = 320, height = 180, fps = 25, photoDuration = 300, transitionDuration = 100,
          title = { subtitles = { { text = "短", fontSize = 30, color = 0xFFFFFF00, anchor = 1 } } } }
function photo(i) return { transition = "none" } end
)";

struct Event {
  int type;
  int value;
  int64_t position;
  int64_t duration;
};

class Recorder : public trimora::EventListener {
 public:
  void OnEvent(int64_t position, int64_t duration, int type, int value, int) override {
    events.push_back({type, value, position, duration});
  }
  // type, or 100 + sub-code for workspace changes.
  std::vector<int> Codes() const {
    std::vector<int> codes;
    for (const Event& e : events) codes.push_back(e.type == 100 ? 100 + e.value : e.type);
    return codes;
  }
  int Count(int type) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [type](const Event& e) { return e.type == type; }));
  }
  std::vector<Event> events;
};

class RecordingOperation : public MainOperation {
 public:
  void NotifyPage(const std::wstring& pageName, const std::wstring& type, LPARAM param) override {
    notes.push_back(pageName + L"|" + type + L"|" + std::to_wstring(param));
  }
  std::vector<std::wstring> notes;
};

// The player control's window: counts its paints; may ask for the current
// frame from its paint, as the player control does.
class PlayerWindow : public DuiLib::IWindowProcedure {
 public:
  PlayerWindow() {
    hwnd =
        DuiLib::WindowSystem::Get().CreateWindowEx(this, 0, L"PlayerWnd", L"", WS_VISIBLE, 0, 0,
                                                   kWindowWidth, kWindowHeight, nullptr, nullptr);
  }
  ~PlayerWindow() {
    if (::IsWindow(hwnd)) ::DestroyWindow(hwnd);
  }
  LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_PAINT) {
      ++paints;
      if (on_paint) on_paint();
      return 0;
    }
    return ::DefWindowProc(window, message, wParam, lParam);
  }
  HWND hwnd = nullptr;
  std::atomic<int> paints{0};
  std::function<void()> on_paint;
};

// Output events with the id they came under.
struct OutputRecorder : trimora::EventListener {
  void OnEvent(int64_t position, int64_t duration, int type, int value, int id) override {
    events.push_back({type, value, position, duration});
    ids.push_back(id);
  }
  bool Ended() const {
    return !events.empty() && (events.back().type == 1 || events.back().type == 7);
  }
  std::vector<Event> events;
  std::vector<int> ids;
};

class WorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = dir_.path() / "data";
    AddTemplate("测试", kTestScript, true);
    AddTemplate("短", kShortScript, false);
    WriteDefault("测试");
    zl_common_init();
    ASSERT_TRUE(GetEditEngineFactory()->Init(1));
    thread_ = CreateMainThread();
    thread_->Start();
    getShareDataManager()->Register("MainThread", thread_.get());
    getShareDataManager()->Register("MainOperation", static_cast<IMainOperation*>(&operation_));
  }

  void TearDown() override {
    workspace_.reset();
    window_.reset();
    getShareDataManager()->Unregister("MainThread");
    getShareDataManager()->Unregister("MainOperation");
    thread_.reset();
    GetEditEngineFactory()->Release();
    zl_common_uninit();
  }

  // Drops the workspace and its window and starts the engine again with the
  // staged configuration, which makes outputs through the worker program.
  void UseTheWorker() {
    workspace_.reset();
    window_.reset();
    GetEditEngineFactory()->Release();
    os::SetProgramDirForTesting(base::UTF8ToWide(ZL_STAGE_BIN_DIR));
    ASSERT_TRUE(GetEditEngineFactory()->Init(1));
  }

  void AddTemplate(const std::string& name, const std::string& script, bool title) {
    const fs::path folder = data_ / "template" / name;
    fs::create_directories(folder);
    trimora_test::WriteBytes(folder / "template.lua", script);
    trimora_test::WritePicture(folder / "icon.png", 16, 9, "png", [](int, int) { return kBlue; });
    if (title) {
      trimora_test::WritePicture(folder / "title.png", 32, 18, "png",
                                 [](int, int) { return 0xFF00FF00; });
    }
  }

  void WriteDefault(const std::string& templateName) {
    trimora_test::WriteBytes(
        data_ / "default_tl.json",
        R"({"templateName": ")" + templateName +
            R"(", "musicPath": "", "photos": [], "title": {"subtitles": []}})");
  }

  fs::path SaveFile() const { return env_.data_home() / "IKAVO Video/Zelvio/mv/tl2.json"; }

  Json::Value SavedProject() const {
    Json::Value root;
    std::ifstream in(SaveFile());
    in >> root;
    return root;
  }
  std::vector<std::string> SavedPaths() const {
    std::vector<std::string> paths;
    const Json::Value project = SavedProject();
    for (const Json::Value& photo : project["photos"]) paths.push_back(photo["path"].asString());
    return paths;
  }

  fs::path Picture(const std::string& name, uint32_t colour, int width = 160, int height = 90) {
    const fs::path path = dir_.path() / name;
    trimora_test::WritePicture(path, width, height, "png", [colour](int, int) { return colour; });
    return path;
  }

  // 200 x 100: the left half red, the right half blue.
  fs::path Halves() const {
    const fs::path path = dir_.path() / "halves.png";
    trimora_test::WritePicture(path, 200, 100, "png",
                               [](int x, int) { return x < 100 ? kRed : kBlue; });
    return path;
  }

  // Turned by 180 degrees and cropped to the right half of Halves(): red.
  static void TurnRightHalf(MVPhoto* photo) {
    photo->rotation = 180;
    photo->cropX = 100;
    photo->cropWidth = 100;
    photo->cropHeight = 100;
  }

  WorkspaceImpl& Open() {
    workspace_ = std::make_unique<WorkspaceImpl>(base::UTF8ToWide(data_.string()));
    workspace_->addListener(&recorder_);
    return *workspace_;
  }

  // A workspace with a player in a 320 x 180 window, its first events done.
  WorkspaceImpl& OpenWithPlayer(const std::list<std::wstring>& photos = {}) {
    WorkspaceImpl& workspace = Open();
    if (!photos.empty()) workspace.addPhotos(photos, false);
    window_ = std::make_unique<PlayerWindow>();
    EXPECT_TRUE(workspace.createPlayer(window_->hwnd));
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return recorder_.Count(100) > 0; }));
    UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(100));
    return workspace;
  }

  // Waits for the next progress event at or after `from` events.
  bool WaitProgress(std::size_t from = 0) {
    return UiDriver::PumpUntil([&] {
      for (std::size_t i = from; i < recorder_.events.size(); ++i)
        if (recorder_.events[i].type == 2) return true;
      return false;
    });
  }

  uint32_t WindowPixel(int x, int y) {
    UiDriver::PumpUntilIdle();
    auto image = DuiLib::RenderWindowImage(window_->hwnd);
    return image ? image->pixel(x, y) : 0;
  }

  // The player window's pixels near `colour` in the rows from `top` down.
  int WindowPixelsNear(uint32_t colour, int top = 0) {
    UiDriver::PumpUntilIdle();
    auto image = DuiLib::RenderWindowImage(window_->hwnd);
    int count = 0;
    for (int y = top; image && y < image->height(); ++y)
      for (int x = 0; x < image->width(); ++x)
        count += trimora_test::NearColour(image->pixel(x, y), colour, 40) ? 1 : 0;
    return count;
  }

  // A player on `photo`, shown at the middle of the title's 3 s.
  bool ShowTitle(WorkspaceImpl& workspace, const fs::path& photo) {
    workspace.addPhotos({base::UTF8ToWide(photo.string())}, false);
    window_ = std::make_unique<PlayerWindow>();
    if (!workspace.createPlayer(window_->hwnd) || !WaitProgress()) return false;
    const std::size_t from = recorder_.events.size();
    workspace.seek(1500);
    return WaitProgress(from) && workspace.position() == 1500;
  }

  // Outputs the project to `out` and returns its frame at `seconds`, the
  // player window's size; empty when the output did not complete.
  std::vector<uint32_t> OutputFrame(WorkspaceImpl& workspace, const fs::path& out, double seconds) {
    OutputRecorder output;
    if (!workspace.startOutput(base::UTF8ToWide(out.string()), 2, &output)) return {};
    const bool ended =
        UiDriver::PumpUntil([&] { return output.Ended(); }, base::TimeDelta::FromSeconds(60));
    workspace.stopOutput(0, false);
    if (!ended || output.events.back().type != 1) return {};
    return trimora_test::FramePixels(out, seconds, kWindowWidth, kWindowHeight, dir_.path());
  }

  base::MessageLoopForUI loop_;
  zl::test::ScopedUserEnvironment env_;
  zl::test::TempDir dir_;
  fs::path data_;
  std::unique_ptr<IMainThread> thread_;
  RecordingOperation operation_;
  Recorder recorder_;
  std::unique_ptr<PlayerWindow> window_;
  std::unique_ptr<WorkspaceImpl> workspace_;
};

std::wstring W(const fs::path& path) { return base::UTF8ToWide(path.string()); }

TEST_F(WorkspaceTest, ProjectStartsFromTheSaveFileTheDefaultOrNothing) {
  const struct {
    const char* name;
    const char* saved;  // null: no tl2.json
    bool withDefault;
    std::wstring templateName;
    bool damaged = false;  // set aside as ".bad"
  } cases[] = {
      {"default copied and read", nullptr, true, L"测试"},
      {"neither file", nullptr, false, L"无主题"},
      {"saved template", R"({"templateName": "短", "musicPath": "/m.mp3"})", true, L"短"},
      {"saved template gone", R"({"templateName": "旧的"})", true, L"无主题"},
      {"unreadable save file", "{not json", true, L"无主题", true},
      {"root not an object", "[1, 2]", true, L"无主题", true},
      {"wrong types", R"({"templateName": 5, "title": []})", true, L"无主题"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(SaveFile());
    if (c.saved) {
      fs::create_directories(SaveFile().parent_path());
      trimora_test::WriteBytes(SaveFile(), c.saved);
    }
    if (c.withDefault) {
      WriteDefault("测试");
    } else {
      fs::remove(data_ / "default_tl.json");
    }
    WorkspaceImpl& workspace = Open();
    EXPECT_EQ(workspace.getTemplateName(), c.templateName);
    EXPECT_EQ(workspace.getPhotoCount(), 0);
    // A save file that does not parse is kept aside, not overwritten.
    if (c.damaged) {
      EXPECT_EQ(trimora_test::ReadBytes(SaveFile().string() + ".bad"), c.saved);
      EXPECT_FALSE(fs::exists(SaveFile()));
    }
    if (!c.saved) {
      EXPECT_EQ(fs::exists(SaveFile()), c.withDefault);
    }
  }
}

// A damaged save file is set aside, also over an older damaged copy, and the
// project is saved and read again from then on.
TEST_F(WorkspaceTest, ADamagedSaveFileIsSetAsideAndSavingWorksAgain) {
  const std::wstring music = W(dir_.path() / "music.mp3");
  trimora_test::WriteBytes(dir_.path() / "music.mp3", "ID3");  // music whose file is there
  for (const auto& c : zl::test::DamageCases()) {
    SCOPED_TRACE(c.name);
    workspace_.reset();
    zl::test::PlantDamage(SaveFile(), c);

    Open().setMusic(music);
    ASSERT_TRUE(fs::is_regular_file(SaveFile()));
    EXPECT_EQ(SavedProject()["musicPath"].asString(), base::WideToUTF8(music));
    EXPECT_TRUE(zl::test::DamageSetAside(SaveFile(), c));
    workspace_.reset();
    EXPECT_EQ(Open().getMusicPath(), music) << "the next start reads what was saved";
  }
}

TEST_F(WorkspaceTest, OnlyFoldersWithIconAndScriptAreTemplates) {
  const fs::path onlyIcon = data_ / "template" / "只有图标";
  fs::create_directories(onlyIcon);
  trimora_test::WritePicture(onlyIcon / "icon.png", 4, 4, "png", [](int, int) { return kRed; });
  const fs::path onlyScript = data_ / "template" / "只有脚本";
  fs::create_directories(onlyScript);
  trimora_test::WriteBytes(onlyScript / "template.lua", "scene = {}");
  // A dotted folder name is cut at its last dot.
  AddTemplate("Night.v2", "scene = {}", false);
  std::map<std::wstring, std::wstring> templates;
  Open().getTemplates(&templates);
  std::vector<std::wstring> names;
  for (const auto& [name, icon] : templates) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Night", L"测试", L"短"}));
  EXPECT_EQ(templates[L"测试"], W(data_ / "template" / "测试" / "icon.png"));
}

TEST_F(WorkspaceTest, PhotoListChangesAreSavedAndBadIndicesChangeNothing) {
  WorkspaceImpl& workspace = Open();
  EXPECT_EQ(workspace.addPhotos({L"/a.png", L"/b.png", L"/c.png", L"/d.png"}, true), 4);
  EXPECT_EQ(SavedPaths(), (std::vector<std::string>{"/a.png", "/b.png", "/c.png", "/d.png"}));
  workspace.movePhoto(0, 2);
  EXPECT_EQ(SavedPaths(), (std::vector<std::string>{"/b.png", "/c.png", "/a.png", "/d.png"}));
  // Nothing changes and nothing is written for these.
  trimora_test::WriteBytes(SaveFile(), "sentinel");
  workspace.removePhoto(4);
  workspace.movePhoto(1, 1);
  workspace.movePhoto(0, 4);
  EXPECT_EQ(trimora_test::ReadBytes(SaveFile()), "sentinel");
  EXPECT_FALSE(workspace.setPhoto(4, MVPhoto{}));
  EXPECT_FALSE(workspace.setSubtitles(304, {}));
  EXPECT_FALSE(workspace.setSubtitles(11, {}));
  std::vector<MVSubtitle> subtitles;
  EXPECT_FALSE(workspace.getSubtitles(304, &subtitles));
  EXPECT_FALSE(workspace.getSubtitles(0, &subtitles));
  workspace.removePhoto(3);
  EXPECT_EQ(SavedPaths(), (std::vector<std::string>{"/b.png", "/c.png", "/a.png"}));
  workspace.clearPhotos();
  EXPECT_TRUE(SavedPaths().empty());
  // Without a player graph no change event goes out, and seek is harmless.
  workspace.seek(1000);
  workspace.seek(-1);
  workspace.play();
  workspace.renderCurrentFrame();
  EXPECT_TRUE(recorder_.events.empty());
}

TEST_F(WorkspaceTest, SaveFileIsReplacedWholeNeverRewrittenInPlace) {
  WorkspaceImpl& workspace = Open();
  workspace.addPhotos({L"/a.png"}, false);
  // A reader holding the old file keeps a whole old project.
  std::ifstream old(SaveFile());
  struct stat before;
  ASSERT_EQ(stat(SaveFile().c_str(), &before), 0);
  workspace.addPhotos({L"/b.png"}, false);
  struct stat after;
  ASSERT_EQ(stat(SaveFile().c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);
  Json::Value oldProject;
  old >> oldProject;
  EXPECT_EQ(oldProject["photos"].size(), 1u);
  EXPECT_EQ(SavedProject()["photos"].size(), 2u);
  // A save that cannot be written leaves the last one whole.
  fs::permissions(SaveFile().parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  if (access(SaveFile().parent_path().c_str(), W_OK) != 0) {
    workspace.addPhotos({L"/c.png"}, false);
    EXPECT_EQ(SavedProject()["photos"].size(), 2u);
  }
  fs::permissions(SaveFile().parent_path(), fs::perms::owner_all);
}

TEST_F(WorkspaceTest, ReopenedProjectKeepsEveryPhotoWithItsEdits) {
  const fs::path a = Picture("a.png", kRed);
  const fs::path b = Picture("b.png", kBlue);
  MVSubtitle text;
  text.text = "你好";
  text.fontSize = 60;
  text.anchor = 9;
  text.relX = 0.25f;
  {
    WorkspaceImpl& workspace = Open();
    workspace.applyTemplate(L"短");
    workspace.addPhotos({W(a), W(b)}, false);
    MVPhoto edited;
    edited.path = a.string();
    edited.rotation = 90;
    edited.cropWidth = 10;
    edited.cropHeight = 10;
    ASSERT_TRUE(workspace.setPhoto(0, edited));
    ASSERT_TRUE(workspace.setSubtitles(301, {text}));
    // getPhoto gives no subtitles; setPhoto keeps them.
    MVPhoto read;
    ASSERT_TRUE(workspace.getPhoto(0, &read));
    EXPECT_EQ(read.rotation, 90);
    EXPECT_TRUE(read.subtitles.empty());
    // The title's subtitles need the scene: stored and saved, but false.
    std::vector<MVSubtitle> subtitles;
    EXPECT_FALSE(workspace.getSubtitles(10, &subtitles));
    EXPECT_FALSE(workspace.setSubtitles(10, {text, text}));
    EXPECT_EQ(SavedProject()["title"]["subtitles"].size(), 2u);
    EXPECT_TRUE(recorder_.events.empty());
  }
  const Json::Value saved = SavedProject();
  // Reopened: every photo with its turn, crop and subtitles, nothing missing.
  WorkspaceImpl& workspace = Open();
  ASSERT_EQ(workspace.getPhotoCount(), 2);
  EXPECT_EQ(workspace.getMissingPhotoCount(), 0);
  MVPhoto back;
  ASSERT_TRUE(workspace.getPhoto(0, &back));
  EXPECT_EQ(back.path, a.string());
  EXPECT_EQ(back.rotation, 90);
  EXPECT_EQ(back.cropWidth, 10);
  EXPECT_EQ(back.cropHeight, 10);
  std::vector<MVSubtitle> subtitles;
  ASSERT_TRUE(workspace.getSubtitles(300, &subtitles));
  EXPECT_TRUE(subtitles.empty());
  ASSERT_TRUE(workspace.getSubtitles(301, &subtitles));
  EXPECT_EQ(subtitles, std::vector<MVSubtitle>{text});
  EXPECT_EQ(workspace.getTemplateName(), L"短");
  // Adding after the reopen appends; the saved photos stay as they were.
  workspace.addPhotos({W(a)}, false);
  Json::Value expected = saved;
  expected["photos"].append(SavedProject()["photos"][2]);
  EXPECT_EQ(SavedProject(), expected);
  EXPECT_EQ(SavedPaths(), (std::vector<std::string>{a.string(), b.string(), a.string()}));
}

TEST_F(WorkspaceTest, AMissingPhotoStaysInTheProjectButOutOfTheScene) {
  const fs::path a = Picture("a.png", kRed);
  const fs::path b = Picture("b.png", kBlue);
  const fs::path c = Picture("c.png", kRed);
  MVSubtitle text;
  text.text = "留下";
  {
    WorkspaceImpl& workspace = Open();
    workspace.addPhotos({W(a), W(b), W(c)}, false);
    ASSERT_TRUE(workspace.setSubtitles(301, {text}));
  }
  const Json::Value saved = SavedProject();
  fs::remove(b);
  {
    WorkspaceImpl& workspace = OpenWithPlayer();
    ASSERT_EQ(workspace.getPhotoCount(), 3);
    EXPECT_EQ(workspace.getMissingPhotoCount(), 1);
    // Its entry is marked and takes no time; the next photo follows the first.
    std::vector<MVTimelineEntry> entries;
    workspace.getTimelineEntries(&entries);
    ASSERT_EQ(entries.size(), 4u);
    const std::vector<std::tuple<int64_t, int64_t, int, int>> expected = {
        {0, 3000, 10, 0}, {3000, 8000, 300, 0}, {8000, 8000, 301, 1}, {8000, 13000, 302, 0}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(std::make_tuple(entries[i].start, entries[i].end, int(entries[i].id),
                                int(entries[i].missing)),
                expected[i]);
    }
    // The scene has the title and two photos.
    ASSERT_TRUE(WaitProgress());
    EXPECT_EQ(workspace.duration(), 13000);
    const std::size_t from = recorder_.events.size();
    workspace.seekToEntry(302);
    ASSERT_TRUE(WaitProgress(from));
    EXPECT_EQ(workspace.position(), 9050);
    // Edits of other photos reach the scene at their own place; the missing
    // photo keeps its subtitles in the file through every save.
    MVPhoto turned;
    ASSERT_TRUE(workspace.getPhoto(2, &turned));
    turned.rotation = 180;
    ASSERT_TRUE(workspace.setPhoto(2, turned));
    Json::Value expectedFile = saved;
    expectedFile["photos"][2]["rotation"] = 180;
    EXPECT_EQ(SavedProject(), expectedFile);
  }
  // The file back: used again at the next reopen.
  Picture("b.png", kBlue);
  WorkspaceImpl& workspace = Open();
  EXPECT_EQ(workspace.getMissingPhotoCount(), 0);
  std::vector<MVTimelineEntry> entries;
  workspace.getTimelineEntries(&entries);
  for (const MVTimelineEntry& entry : entries) EXPECT_EQ(entry.missing, 0) << entry.id;
}

TEST_F(WorkspaceTest, BackgroundAddsKeepOrderAndReportTheUndecodable) {
  WorkspaceImpl& workspace = Open();
  const fs::path broken = dir_.path() / "broken.png";
  trimora_test::WriteBytes(broken, "not a picture");
  workspace.addPhotosAsync({W(Picture("a.png", kRed)), W(broken), W(Picture("c.png", kBlue))});
  ASSERT_TRUE(UiDriver::PumpUntil(
      [&] { return workspace.getPhotoCount() == 2 && !operation_.notes.empty(); }));
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(100));
  EXPECT_EQ(SavedPaths(), (std::vector<std::string>{(dir_.path() / "a.png").string(),
                                                    (dir_.path() / "c.png").string()}));
  EXPECT_EQ(operation_.notes, (std::vector<std::wstring>{L"page_mv.xml|AddFileFailed|0"}));
  // After the player is gone, late results are dropped.
  workspace.destroyPlayer();
  workspace.addPhotosAsync({W(Picture("d.png", kRed))});
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(300));
  EXPECT_EQ(workspace.getPhotoCount(), 2);
}

TEST_F(WorkspaceTest, CreatingThePlayerReportsSceneThenProgressThenParameters) {
  WorkspaceImpl& workspace = OpenWithPlayer({W(Picture("a.png", kRed))});
  const std::vector<int> codes = recorder_.Codes();
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(std::vector<int>(codes.begin(), codes.begin() + 3), (std::vector<int>{5, 2, 100}));
  EXPECT_EQ(workspace.getSceneWidth(), 320);
  EXPECT_EQ(workspace.getSceneHeight(), 180);
  EXPECT_EQ(workspace.getSceneFps(), 25);
  EXPECT_EQ(workspace.duration(), 3000 + 5000);
  EXPECT_EQ(workspace.getTitleImage(), W(data_ / "template" / "测试" / "title.png"));
}

std::string ProbeText(const fs::path& file) {
  const std::string command =
      "ffprobe -v error -show_entries stream=codec_name,pix_fmt,duration "
      "-of csv=p=0 '" +
      file.string() + "'";
  return trimora_test::Capture(command);
}

TEST_F(WorkspaceTest, TemplateChangeTakesOverItsTitleAndReadsTheNewScene) {
  WorkspaceImpl& workspace = OpenWithPlayer({W(Picture("a.png", kRed))});
  recorder_.events.clear();
  workspace.applyTemplate(L"短");
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return recorder_.Count(100) >= 2; }));
  const std::vector<int> codes = recorder_.Codes();
  ASSERT_GE(codes.size(), 4u);
  EXPECT_EQ(std::vector<int>(codes.begin(), codes.begin() + 4), (std::vector<int>{5, 106, 2, 100}));
  EXPECT_EQ(workspace.getTemplateName(), L"短");
  std::vector<MVSubtitle> title;
  ASSERT_TRUE(workspace.getSubtitles(10, &title));
  ASSERT_EQ(title.size(), 1u);
  EXPECT_EQ(title[0].text, "短");
  EXPECT_EQ(SavedProject()["title"]["subtitles"][0]["text"].asString(), "短");
  EXPECT_TRUE(workspace.getTitleImage().empty());
  EXPECT_EQ(workspace.duration(), 300);
  // A bad script keeps the old scene and sends nothing new.
  trimora_test::WriteBytes(data_ / "template" / "测试" / "template.lua", "while true do end");
  recorder_.events.clear();
  EXPECT_FALSE(workspace.applyTemplate(L"测试"));
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(200));
  EXPECT_EQ(recorder_.Count(5), 0);
  EXPECT_EQ(workspace.getSceneWidth(), 320);
  // The project keeps the template the scene shows, and so does the output.
  EXPECT_EQ(workspace.getTemplateName(), L"短");
  EXPECT_EQ(SavedProject()["templateName"].asString(), "短");
  const fs::path out = dir_.path() / "kept.mp4";
  OutputRecorder output;
  ASSERT_TRUE(workspace.startOutput(W(out), 2, &output));
  ASSERT_TRUE(
      UiDriver::PumpUntil([&] { return output.Ended(); }, base::TimeDelta::FromSeconds(60)));
  workspace.stopOutput(0, false);
  const std::string probe = ProbeText(out);
  EXPECT_NEAR(std::stod(probe.substr(13)), 0.3, 0.04) << probe;  // "短": one 300 ms photo
}

// The default project names a theme and holds no title texts: a new project
// takes the theme's, in the file, the preview and the output; a project the
// user saved keeps its own title, empty or edited.
TEST_F(WorkspaceTest, ANewProjectShowsItsThemesTitleAReopenedOneKeepsItsOwn) {
  constexpr uint32_t kWhite = 0xFFFFFFFF;  // "测试"'s title text
  const struct {
    const char* name;
    const char* saved;  // null: a new profile
    std::vector<std::string> texts;
  } cases[] = {
      {"new profile", nullptr, {"标题"}},
      {"title emptied", R"({"templateName": "测试", "title": {"subtitles": []}})", {}},
      {"title edited",
       R"({"templateName": "测试",
           "title": {"subtitles": [{"text": "改过", "fontSize": 40, "color": 4294901760}]}})",
       {"改过"}},
  };
  const fs::path photo = Picture("a.png", kBlue);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    workspace_.reset();
    window_.reset();
    fs::remove(SaveFile());
    if (c.saved) {
      fs::create_directories(SaveFile().parent_path());
      trimora_test::WriteBytes(SaveFile(), c.saved);
    }
    WorkspaceImpl& workspace = Open();
    const auto savedTexts = [&] {
      const Json::Value project = SavedProject();
      std::vector<std::string> texts;
      for (const Json::Value& text : project["title"]["subtitles"])
        texts.push_back(text["text"].asString());
      return texts;
    };
    // In the file from the first open on, before any change.
    EXPECT_EQ(savedTexts(), c.texts);
    ASSERT_TRUE(ShowTitle(workspace, photo));
    std::vector<MVSubtitle> title;
    ASSERT_TRUE(workspace.getSubtitles(kTitleEntryId, &title));
    EXPECT_EQ(title.size(), c.texts.size());
    // The template's text inks its title frame; no other title draws white.
    const auto expectTemplateText = [&](long pixels) {
      if (c.saved) {
        EXPECT_EQ(pixels, 0);
      } else {
        EXPECT_GT(pixels, 100);
      }
    };
    expectTemplateText(WindowPixelsNear(kWhite));

    const fs::path out = dir_.path() / (std::string(c.name) + ".mp4");
    const std::vector<uint32_t> frame = OutputFrame(workspace, out, 1.5);
    ASSERT_EQ(frame.size(), std::size_t(kWindowWidth) * kWindowHeight);
    expectTemplateText(std::count_if(frame.begin(), frame.end(), [&](uint32_t pixel) {
      return trimora_test::NearColour(pixel, kWhite, 40);
    }));
    workspace.destroyPlayer();
    EXPECT_EQ(savedTexts(), c.texts);
  }
}

// The shipped default project and theme: the title band of a new project's
// title frame carries "温馨时光" in its colour.
TEST_F(WorkspaceTest, TheShippedDefaultProjectShowsItsThemesTitle) {
  constexpr uint32_t kTitleColour = 0xFFFFF4E0;
  data_ = zl::test::StageDir() / "data";
  WorkspaceImpl& workspace = Open();
  EXPECT_EQ(workspace.getTemplateName(), L"温馨");
  const Json::Value title = SavedProject()["title"]["subtitles"];
  EXPECT_EQ(title.size(), 1u);
  EXPECT_EQ(title[0]["text"].asString(), "温馨时光");
  ASSERT_TRUE(ShowTitle(workspace, Picture("a.png", kBlue)));
  // Below the title picture's own word: the band kept clear for the text.
  const int band = kWindowHeight * 78 / 100;
  EXPECT_GT(WindowPixelsNear(kTitleColour, band), 100);
  const std::vector<uint32_t> frame = OutputFrame(workspace, dir_.path() / "first.mp4", 1.5);
  ASSERT_EQ(frame.size(), std::size_t(kWindowWidth) * kWindowHeight);
  EXPECT_GT(std::count_if(
                frame.begin() + std::size_t(band) * kWindowWidth, frame.end(),
                [&](uint32_t pixel) { return trimora_test::NearColour(pixel, kTitleColour, 40); }),
            100);
}

TEST_F(WorkspaceTest, TimelineEntriesAndSeekToEntry) {
  WorkspaceImpl& workspace = OpenWithPlayer(
      {W(Picture("a.png", kRed)), W(Picture("b.png", kRed)), W(Picture("c.png", kRed))});
  std::vector<MVTimelineEntry> entries;
  workspace.getTimelineEntries(&entries);
  ASSERT_EQ(entries.size(), 4u);
  const std::vector<std::tuple<int64_t, int64_t, int, int>> expected = {
      {0, 3000, 10, 1}, {3000, 8000, 300, 0}, {8000, 13000, 301, 0}, {13000, 18000, 302, 0}};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(std::make_tuple(entries[i].start, entries[i].end, int(entries[i].id),
                              int(entries[i].isTitle)),
              expected[i]);
  }
  const struct {
    unsigned id;
    int64_t position;
  } seeks[] = {{302, 14050}, {300, 4050}, {10, 0}, {0, 0}};
  for (const auto& s : seeks) {
    SCOPED_TRACE(s.id);
    const std::size_t from = recorder_.events.size();
    workspace.seekToEntry(s.id);
    ASSERT_TRUE(WaitProgress(from));
    EXPECT_EQ(workspace.position(), s.position);
  }
  // Without the title picture there is no title entry and photos start at 0.
  fs::remove(data_ / "template" / "测试" / "title.png");
  workspace.getTimelineEntries(&entries);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].start, 0);
  EXPECT_EQ(entries[0].id, 300);
}

TEST_F(WorkspaceTest, PlayerShowsThePhotosTurnedAndCroppedInTheWindow) {
  const fs::path halves = Halves();
  WorkspaceImpl& workspace = OpenWithPlayer({W(halves), W(Picture("red.png", kRed))});
  workspace.seekToEntry(301);
  ASSERT_TRUE(UiDriver::PumpUntil([&] {
    return trimora_test::NearColour(WindowPixel(160, 90), kRed, 8) &&
           trimora_test::NearColour(WindowPixel(20, 90), kRed, 8);
  }));
  // The first photo turned by 180 degrees and cropped to its right half: red.
  MVPhoto photo;
  ASSERT_TRUE(workspace.getPhoto(0, &photo));
  TurnRightHalf(&photo);
  workspace.seekToEntry(300);
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return workspace.position() == 4050; }));
  ASSERT_TRUE(workspace.setPhoto(0, photo));
  ASSERT_TRUE(
      UiDriver::PumpUntil([&] { return trimora_test::NearColour(WindowPixel(160, 90), kRed, 8); }));
  // Not turned: its right half is blue.
  photo.rotation = 0;
  ASSERT_TRUE(workspace.setPhoto(0, photo));
  ASSERT_TRUE(
      UiDriver::PumpUntil([&] { return trimora_test::NearColour(WindowPixel(160, 90), kBlue, 8); },
                          base::TimeDelta::FromSeconds(3)))
      << std::hex << WindowPixel(160, 90) << " at " << std::dec << workspace.position();
  // The title: its green picture in the middle.
  workspace.seek(100);
  ASSERT_TRUE(UiDriver::PumpUntil(
      [&] { return trimora_test::NearColour(WindowPixel(160, 90), 0xFF00FF00, 8); }));
}

TEST_F(WorkspaceTest, PausedPlayerPaintsRarelyAndRedrawAsksDoNotLoop) {
  WorkspaceImpl& workspace = OpenWithPlayer({W(Picture("a.png", kRed))});
  window_->on_paint = [&] { workspace.renderCurrentFrame(); };
  workspace.seek(4000);
  ASSERT_TRUE(
      UiDriver::PumpUntil([&] { return trimora_test::NearColour(WindowPixel(160, 90), kRed, 8); }));
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(200));
  const int before = window_->paints;
  UiDriver::PumpFor(base::TimeDelta::FromSeconds(2));
  EXPECT_LE(window_->paints - before, 4);
  window_->on_paint = nullptr;
}

TEST_F(WorkspaceTest, PlaysToTheEndAndStartsOverFromNearTheEnd) {
  WriteDefault("短");
  WorkspaceImpl& workspace =
      OpenWithPlayer({W(Picture("a.png", kRed)), W(Picture("b.png", kBlue))});
  ASSERT_EQ(workspace.duration(), 600);
  recorder_.events.clear();
  workspace.play();
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return recorder_.Count(1) == 1; }));
  const Event& end = recorder_.events.back();
  EXPECT_EQ(end.type, 1);
  EXPECT_EQ(end.value, -1);
  EXPECT_EQ(end.position, 600);
  EXPECT_EQ(recorder_.events.front().type, 0);
  EXPECT_GE(recorder_.Count(2), 5);
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(50));
  EXPECT_EQ(workspace.position(), 600);
  // At the end minus less than a frame (40 ms), play starts over.
  workspace.seek(590);
  ASSERT_TRUE(WaitProgress(recorder_.events.size()));
  recorder_.events.clear();
  workspace.play();
  ASSERT_TRUE(WaitProgress());
  EXPECT_LT(recorder_.events[1].position, 300);
  workspace.pause(0);
  EXPECT_EQ(recorder_.events.back().type, 4);
  // Further from the end it plays on.
  workspace.seek(550);
  ASSERT_TRUE(WaitProgress(recorder_.events.size()));
  const std::size_t from = recorder_.events.size();
  workspace.play();
  ASSERT_TRUE(WaitProgress(from));
  EXPECT_GE(recorder_.events[from + 1].position, 550);
}

TEST_F(WorkspaceTest, ReplacedOrDestroyedPlayerLeavesNoFilterBehind) {
  WorkspaceImpl& workspace = OpenWithPlayer({W(Picture("a.png", kRed))});
  PlayerWindow second;
  ASSERT_TRUE(workspace.createPlayer(second.hwnd));
  // The old graph's filters died with it; these reach the new graph or nothing.
  MVSubtitle text;
  text.text = "新";
  EXPECT_FALSE(workspace.setSubtitles(10, {text}));
  workspace.renderCurrentFrame();
  ASSERT_TRUE(UiDriver::PumpUntil([&] {
    std::vector<MVSubtitle> title;
    return workspace.getSubtitles(10, &title);
  }));
  EXPECT_TRUE(workspace.setSubtitles(10, {text}));
  workspace.destroyPlayer();
  std::vector<MVSubtitle> title;
  EXPECT_FALSE(workspace.getSubtitles(10, &title));
  workspace.renderCurrentFrame();
  workspace.seek(100);
  workspace.seek(-1);
  workspace.play();
  workspace.setFastPlay(true);
  EXPECT_FALSE(workspace.setSubtitles(10, {text}));
  EXPECT_EQ(SavedProject()["photos"].size(), 1u);
}

}  // namespace

namespace {

uint32_t FrameCentre(const fs::path& video, double seconds, const fs::path& scratch) {
  return trimora_test::FrameCentreColour(video, seconds, kWindowWidth, kWindowHeight, scratch);
}

}  // namespace

TEST_F(WorkspaceTest, OutputNeedsTheSceneAndWritesTheProjectWithItsEdits) {
  const fs::path out = dir_.path() / "video.mp4";
  WriteDefault("短");
  // Turned and cropped to its right half: red.
  const fs::path halves = Halves();
  WorkspaceImpl& workspace = OpenWithPlayer({W(halves), W(Picture("blue.png", kBlue))});
  MVPhoto photo;
  ASSERT_TRUE(workspace.getPhoto(0, &photo));
  TurnRightHalf(&photo);
  ASSERT_TRUE(workspace.setPhoto(0, photo));
  OutputRecorder output;
  ASSERT_TRUE(workspace.startOutput(W(out), 2, &output));
  ASSERT_TRUE(
      UiDriver::PumpUntil([&] { return output.Ended(); }, base::TimeDelta::FromSeconds(60)));
  EXPECT_EQ(output.events.front().type, 0);
  EXPECT_EQ(output.events.back().type, 1);
  EXPECT_EQ(output.events.back().position, 600);
  for (int id : output.ids) EXPECT_EQ(id, 2);
  workspace.stopOutput(0, false);

  // No music: one video stream, 0.6 s within a frame (40 ms).
  const std::string probe = ProbeText(out);
  ASSERT_EQ(probe.rfind("h264,yuv420p,", 0), 0u) << probe;
  EXPECT_EQ(std::count(probe.begin(), probe.end(), '\n'), 1) << probe;
  EXPECT_NEAR(std::stod(probe.substr(13)), 0.6, 0.04) << probe;
  EXPECT_TRUE(trimora_test::NearColour(FrameCentre(out, 0.2, dir_.path()), kRed, 24));
  EXPECT_TRUE(trimora_test::NearColour(FrameCentre(out, 0.5, dir_.path()), kBlue, 24));

  // Without a player the scene is not known.
  workspace_.reset();
  EXPECT_FALSE(Open().startOutput(W(dir_.path() / "other.mp4"), 2, nullptr));
}

TEST_F(WorkspaceTest, StoppedOutputReportsCancelAtOnceAndLeavesNoFile) {
  const fs::path music = trimora_test::MakeMedia(dir_.path() / "m.m4a",
                                                 "sine=frequency=440:duration=2", {"-c:a", "aac"});
  WorkspaceImpl& workspace =
      OpenWithPlayer({W(Picture("a.png", kRed)), W(Picture("b.png", kBlue))});
  workspace.setMusic(W(music));
  const fs::path out = dir_.path() / "video.mp4";
  OutputRecorder output;
  ASSERT_TRUE(workspace.startOutput(W(out), 2, &output));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return output.events.size() >= 2; }));
  workspace.stopOutput(0, true);
  EXPECT_EQ(output.events.back().type, 3);
  EXPECT_EQ(output.events.back().value, 0);
  for (const char* suffix : {"", ".part", "_V0.out", "_A0.out"})
    EXPECT_FALSE(fs::exists(out.string() + suffix)) << suffix;
}

TEST_F(WorkspaceTest, SubtitlesAtTheCentreTheBottomAndAFreePlaceInBothOutputModes) {
  constexpr uint32_t kGreen = 0xFF00FF00;
  constexpr uint32_t kBlack = 0xFF000000;
  const auto subtitle = [](uint32_t colour, int anchor, float relX, float relY) {
    MVSubtitle text;
    text.color = colour;
    text.fontSize = 28;
    text.text = "字幕";
    text.anchor = anchor;
    text.relX = relX;
    text.relY = relY;
    return text;
  };
  WriteDefault("短");
  const fs::path black = Picture("black.png", kBlack, 320, 180);
  for (const bool worker : {false, true}) {
    SCOPED_TRACE(worker ? "worker" : "in process");
    if (worker) {
      ASSERT_NO_FATAL_FAILURE(UseTheWorker());
    }
    const std::size_t from = recorder_.events.size();
    // The second round reopens the saved project with its photo.
    WorkspaceImpl& workspace =
        OpenWithPlayer(worker ? std::list<std::wstring>{} : std::list<std::wstring>{W(black)});
    ASSERT_TRUE(WaitProgress(from));  // the scene is known from the first progress on
    ASSERT_TRUE(workspace.setSubtitles(
        kFirstPhotoEntryId,
        {subtitle(kRed, 0, 0, 0), subtitle(kGreen, 8, 0, 0), subtitle(kBlue, 9, 0.05f, 0.05f)}));
    const fs::path out = dir_.path() / (worker ? "worker.mp4" : "inprocess.mp4");
    // Which text colours show in a part of the frame in the photo's middle.
    const std::vector<uint32_t> frame = OutputFrame(workspace, out, 0.15);
    ASSERT_EQ(frame.size(), std::size_t(kWindowWidth) * kWindowHeight);
    const std::string probe = ProbeText(out);
    ASSERT_EQ(probe.rfind("h264,yuv420p,", 0), 0u) << probe;
    EXPECT_NEAR(std::stod(probe.substr(13)), 0.3, 0.04) << probe;  // one 300 ms photo

    const auto colours = [&](int left, int top, int right, int bottom) {
      std::string found;
      for (const auto& [name, colour] :
           {std::pair{'r', kRed}, std::pair{'g', kGreen}, std::pair{'b', kBlue}}) {
        bool seen = false;
        for (int y = top; y < bottom && !seen; ++y)
          for (int x = left; x < right && !seen; ++x)
            seen = trimora_test::NearColour(frame[std::size_t(y) * kWindowWidth + x], colour, 60);
        if (seen) found += name;
      }
      return found;
    };
    EXPECT_EQ(colours(100, 60, 220, 120), "r");   // centre
    EXPECT_EQ(colours(100, 140, 220, 180), "g");  // bottom centre
    EXPECT_EQ(colours(0, 0, 100, 50), "b");       // free: 5 % in from the top left
    EXPECT_EQ(colours(230, 0, 320, 50), "");      // nothing at the top right
    EXPECT_EQ(colours(0, 130, 90, 180), "");      // nor at the bottom left
  }
}

namespace {

// A worker job on the graph of one short red photo.
class WorkerJobTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    out_ = dir_.path() / "video.mp4";
    fs::create_directories(AppRoot());
  }
  void TearDown() override {
    job_.reset();
    os::SetProgramDirForTesting(L"");
    WorkspaceTest::TearDown();
  }

  fs::path AppRoot() const { return env_.data_home() / "IKAVO Video/Zelvio"; }

  Json::Value GraphJson() {
    Json::Value root;
    const std::string out = out_.string();
    root["filterChains"].append("VideoScene>>VideoEncoder>>VideoWriter");
    Json::Value& filters = root["filters"];
    filters["VideoScene"]["script"] = (data_ / "template/短/template.lua").string();
    Json::Value photo;
    photo["path"] = Picture("red.png", kRed).string();
    filters["VideoScene"]["photos"].append(photo);
    filters["VideoEncoder"]["width"] = kWindowWidth;
    filters["VideoEncoder"]["height"] = kWindowHeight;
    filters["VideoWriter"]["filename"] = out + "_V0.out";
    root["muxer"]["filename"] = out;
    return root;
  }

  // A program folder whose "Drovex" is a shell script.
  void FakeWorker(const std::string& body) {
    const fs::path folder = dir_.path() / "fake";
    fs::create_directories(folder);
    trimora_test::WriteBytes(folder / "Drovex", "#!/bin/sh\n" + body + "\n");
    fs::permissions(folder / "Drovex", fs::perms::owner_all);
    os::SetProgramDirForTesting(W(folder));
  }

  // A worker script line: the channel peer, in the worker's own process,
  // writes records and then waits (see channel_peer.cc for the arguments).
  static std::string Peer(const std::string& arguments) {
    return "exec " + std::string(ZL_TEST_BIN_DIR) + "/trimora_channel_peer KVMVOutputNotify " +
           arguments;
  }
  bool HasType(int type) const {
    return std::any_of(output_.events.begin(), output_.events.end(),
                       [type](const Event& e) { return e.type == type; });
  }

  // A graph the real worker is at for long: 20 photos of 5 s.
  Json::Value LongGraph() {
    Json::Value graph = GraphJson();
    Json::Value& scene = graph["filters"]["VideoScene"];
    scene["script"] = (data_ / "template/测试/template.lua").string();
    for (int i = 0; i < 19; ++i) scene["photos"].append(scene["photos"][0]);
    return graph;
  }

  // Starts a job on `graph` (GraphJson() when null).
  bool Start(int silenceSecs = 5, Json::Value graph = Json::Value()) {
    Json::Value worker;
    worker["standaloneBlockingDectectSecs"] = silenceSecs;
    const std::wstring out = W(out_);
    job_ = std::make_unique<MVOutputStandaloneProcess>(worker, out + L"_A0.out", out + L"_V0.out",
                                                       out);
    if (!job_->Prepare(graph.isNull() ? GraphJson() : graph)) return false;
    int unused = 0;
    return job_->Run(2, &output_, &unused);
  }

  // Partial files as a killed worker leaves them.
  void LeavePartials() {
    for (const char* suffix : {".part", "_V0.out", "_A0.out"})
      trimora_test::WriteBytes(out_.string() + suffix, "partial");
  }
  bool NoPartials() const {
    for (const char* suffix : {".part", "_V0.out", "_A0.out"})
      if (fs::exists(out_.string() + suffix)) return false;
    return true;
  }

  fs::path out_;
  OutputRecorder output_;
  std::unique_ptr<MVOutputStandaloneProcess> job_;
};

TEST_F(WorkerJobTest, SilenceLimitIsClampedToFiveToSixtySeconds) {
  const struct {
    Json::Value secs;
    int ms;
  } cases[] = {{2, 5000}, {90, 60000}, {Json::Value(), 5000}, {"7", 5000}, {12, 12000}};
  for (const auto& c : cases) {
    Json::Value worker;
    if (!c.secs.isNull()) worker["standaloneBlockingDectectSecs"] = c.secs;
    EXPECT_EQ(MVOutputStandaloneProcess(worker, L"", L"", L"").silenceMs(), c.ms) << c.secs;
  }
}

TEST_F(WorkerJobTest, RealWorkerWritesTheFileAndFinishesWithoutType7) {
  os::SetProgramDirForTesting(base::UTF8ToWide(ZL_STAGE_BIN_DIR));
  ASSERT_TRUE(Start());
  // Written tab-indented for the worker.
  EXPECT_NE(trimora_test::ReadBytes(AppRoot() / "worker_mv.json").find("\t"), std::string::npos);
  ASSERT_TRUE(
      UiDriver::PumpUntil([&] { return output_.Ended(); }, base::TimeDelta::FromSeconds(60)));
  EXPECT_EQ(output_.events.front().type, 0);
  EXPECT_EQ(output_.events.back().type, 1);
  EXPECT_EQ(output_.events.back().value, -1);
  for (int id : output_.ids) EXPECT_EQ(id, 2);
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(300));
  EXPECT_EQ(output_.events.back().type, 1);
  EXPECT_EQ(job_->GetResultText(), W(out_));
  job_->Stop(1);
  EXPECT_EQ(output_.events.back().type, 1);
  EXPECT_EQ(ProbeText(out_).rfind("h264,yuv420p,", 0), 0u);
  EXPECT_TRUE(NoPartials());
}

TEST_F(WorkerJobTest, WorkerFaults) {
  // A missing program: false.
  os::SetProgramDirForTesting(W(dir_.path() / "nowhere"));
  EXPECT_FALSE(Start());
  // The graph file cannot be written: false (never the previous job's graph).
  FakeWorker("exit 0");
  fs::remove(AppRoot() / "worker_mv.json");
  fs::create_directories(AppRoot() / "worker_mv.json");
  EXPECT_FALSE(Start());
  fs::remove(AppRoot() / "worker_mv.json");

  // Exits early: 7 with 2, partial files gone.
  LeavePartials();
  ASSERT_TRUE(Start());
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return output_.Ended(); }));
  EXPECT_EQ(output_.events.back().type, 7);
  EXPECT_EQ(output_.events.back().value, 2);
  EXPECT_TRUE(NoPartials());
  job_.reset();

  // One record, then silent: killed after the limit, 7 with 1.
  output_.events.clear();
  FakeWorker(Peer("1 2 0 30"));
  LeavePartials();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(Start());
  ASSERT_TRUE(
      UiDriver::PumpUntil([&] { return output_.Ended(); }, base::TimeDelta::FromSeconds(30)));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(output_.events.back().type, 7);
  EXPECT_EQ(output_.events.back().value, 1);
  EXPECT_EQ(output_.events.front().type, 2);
  EXPECT_TRUE(NoPartials());
  job_.reset();

  // Records that repeat one position (a graph that hangs): killed as silent.
  output_.events.clear();
  FakeWorker(Peer("2 2 0 30 200"));
  LeavePartials();
  ASSERT_TRUE(Start());
  ASSERT_TRUE(
      UiDriver::PumpUntil([&] { return output_.Ended(); }, base::TimeDelta::FromSeconds(30)));
  EXPECT_GT(output_.events.size(), 3u);
  EXPECT_EQ(output_.events.back().type, 7);
  EXPECT_EQ(output_.events.back().value, 1);
  EXPECT_TRUE(NoPartials());
  job_.reset();

  // Cancelled: type 3 before Stop returns, the worker and its files gone.
  output_.events.clear();
  LeavePartials();
  ASSERT_TRUE(Start());
  job_->Stop(1);
  ASSERT_FALSE(output_.events.empty());
  EXPECT_EQ(output_.events.back().type, 3);
  EXPECT_TRUE(NoPartials());
}

// The state letter of process `pid` in /proc ('Z' for one ended but not
// reaped), or 0 when there is none.
char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

// However the worker ends while the job (and the editor with it) lives on,
// the job reaps it as soon as it sees the end: no zombie is left until Stop.
TEST_F(WorkerJobTest, AWorkerIsReapedAsSoonAsItEnds) {
  const fs::path pidFile = dir_.path() / "worker.pid";
  const struct {
    const char* name;
    std::string worker;  // the script after it wrote its pid
    bool graphIsLong;
    bool killAtFirstRecord;  // SIGKILL from outside the job
    int type;                // the last event
    int value;
  } cases[] = {
      {"the real worker, killed mid-output",
       "exec '" + std::string(ZL_STAGE_BIN_DIR) + "/Drovex' \"$@\"", true, true, 7, 2},
      {"a fake worker, killed while busy", Peer("1 6 0 30"), false, true, 7, 2},
      {"exits by itself before the end", Peer("1 2 0"), false, false, 7, 2},
      {"silent, killed by the job", Peer("1 2 0 30"), false, false, 7, 1},
      {"finishes, then exits", Peer("1 1 -1"), false, false, 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    output_.events.clear();
    fs::remove(pidFile);
    FakeWorker("echo $$ > '" + pidFile.string() + "'\n" + c.worker);
    ASSERT_TRUE(Start(5, c.graphIsLong ? LongGraph() : Json::Value()));
    pid_t worker = 0;
    ASSERT_TRUE(UiDriver::PumpUntil(
        [&] { return !output_.events.empty() && (std::ifstream(pidFile) >> worker, worker > 0); },
        base::TimeDelta::FromSeconds(60)));
    if (c.killAtFirstRecord) {
      ASSERT_FALSE(output_.Ended());
      ASSERT_EQ(::kill(worker, SIGKILL), 0);
    }
    ASSERT_TRUE(
        UiDriver::PumpUntil([&] { return output_.Ended(); }, base::TimeDelta::FromSeconds(60)));
    // The failure (or the finish) is reported.
    EXPECT_EQ(output_.events.back().type, c.type);
    EXPECT_EQ(output_.events.back().value, c.value);
    // Any end but a finish is the worker's end, reaped before it is told; a
    // finish comes before the worker exits.
    char state = ProcessState(worker);
    if (c.type == 1) zl::test::WaitUntil([&] { return (state = ProcessState(worker)) == 0; });
    EXPECT_EQ(state, 0) << "worker " << worker << " in state " << state << " while the job lives";
    job_.reset();
  }
}

TEST_F(WorkerJobTest, AWorkerThatSaysItIsBusyIsNotKilledWhileItWaits) {
  FakeWorker(Peer("1 6 0 30"));
  ASSERT_TRUE(Start(5));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return !output_.events.empty(); }));
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(6500));  // past the silence limit
  ASSERT_EQ(output_.events.size(), 1u);
  EXPECT_EQ(output_.events[0].type, 6);
  job_->Stop(1);
  EXPECT_EQ(output_.events.back().type, 3);
  EXPECT_FALSE(HasType(7));
}

TEST_F(WorkerJobTest, AWorkerThatFinishesAndExitsEndsWithItsFinish) {
  FakeWorker(Peer("1 1 -1"));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return output_.Ended(); }));
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(500));  // the exit comes after
  ASSERT_EQ(output_.events.size(), 1u);
  EXPECT_EQ(output_.events[0].type, 1);
  EXPECT_EQ(output_.events[0].value, -1);
  EXPECT_EQ(job_->GetResultText(), L"进度 0");
  job_->Stop(1);
  EXPECT_EQ(output_.events.size(), 1u);
}

TEST_F(WorkerJobTest, RecordsFromAnyOtherProcessAreIgnored) {
  // Another program on the channel claims the job finished; then the worker
  // itself reports progress (value 7).
  FakeWorker(std::string(ZL_TEST_BIN_DIR) + "/trimora_channel_peer KVMVOutputNotify 3 1 -1\n" +
             Peer("1 2 7 30"));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return !output_.events.empty(); }));
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(500));
  ASSERT_EQ(output_.events.size(), 1u);
  EXPECT_EQ(output_.events[0].type, 2);
  EXPECT_EQ(output_.events[0].value, 7);
  EXPECT_EQ(job_->GetResultText(), L"");
  job_->Stop(1);
  EXPECT_EQ(output_.events.back().type, 3);
}

// The pids of the children of `pid` (any of its threads).
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "children");
    for (pid_t child; in >> child;) children.push_back(child);
  }
  return children;
}

TEST_F(WorkerJobTest, AKilledClientTakesItsWorkerAndThePartialFilesAlong) {
  // A long output, so the worker is still at work.
  const Json::Value graph = LongGraph();
  const fs::path graphFile = dir_.path() / "graph.json";
  trimora_test::WriteBytes(graphFile, graph.toStyledString());

  // Orphans come to this process, so the worker's end can be awaited.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  const std::string program = std::string(ZL_TEST_BIN_DIR) + "/zlmv_output_parent";
  const std::string graphArg = graphFile.string();
  const std::string outArg = out_.string();
  char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(graphArg.c_str()),
                        const_cast<char*>(outArg.c_str()), nullptr};
  // The sanitizer build's leak scan at the worker's exit takes up to a second
  // on a loaded machine; it is no part of the worker's end.
  const zl::test::ScopedEnvVar noLeakScan("ASAN_OPTIONS", std::string("detect_leaks=0"));
  pid_t client = -1;
  ASSERT_EQ(::posix_spawn(&client, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  char said[16] = {};
  const ssize_t got = ::read(pipeFds[0], said, sizeof said - 1);
  ::close(pipeFds[0]);
  ASSERT_GT(got, 0);
  EXPECT_STREQ(said, "started\n");
  const std::vector<pid_t> children = ChildrenOf(client);
  ASSERT_EQ(children.size(), 1u);
  const pid_t worker = children[0];

  // Once the worker has written part of the video, the client dies.
  const fs::path partial = out_.string() + "_V0.out";
  ASSERT_TRUE(zl::test::WaitUntil([&] {
    std::error_code error;
    return fs::file_size(partial, error) > 0 && !error;
  }));
  ASSERT_EQ(::kill(client, SIGKILL), 0);
  ASSERT_EQ(::waitpid(client, nullptr, 0), client);
  const auto killed = std::chrono::steady_clock::now();

  // The worker ends with its client, long before its 100 s of video would be
  // made; the bound leaves a loaded machine a wide margin.
  const bool ended = zl::test::WaitForExit(worker, std::chrono::seconds(20)) != -1;
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  if (!ended) ::kill(worker, SIGKILL);
  ASSERT_TRUE(ended) << "the worker outlived its client by 20 s";
  RecordProperty("worker_end_ms",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - killed)
                                      .count()));
  EXPECT_TRUE(NoPartials());
  EXPECT_FALSE(fs::exists(out_));
}

// 宋体 draws with Noto Serif; 楷体 with a Kai font, through the shipped
// aliases, in the preview and in both outputs alike.
TEST_F(WorkspaceTest, ASubtitleFaceLooksTheSameInThePreviewAndInBothOutputs) {
  // The client loads the shipped aliases as the program does; the worker
  // finds them beside its own program.
  ASSERT_TRUE(
      Orvo::FontSystem::LoadAliasFile(std::string(ZL_STAGE_BIN_DIR) + "/../data/zl-fonts.conf"));
  MVSubtitle text;
  text.text = "永和";
  text.fontSize = 96;
  text.color = 0xFFFFFFFF;
  const std::wstring faces[] = {L"宋体", L"楷体"};
  WriteDefault("短");
  const fs::path black = Picture("black.png", 0xFF000000, 320, 180);
  // The green level of the frame's middle, where the text lies.
  const auto middle = [](const std::function<uint32_t(int, int)>& pixel) {
    std::vector<int> levels;
    for (int y = 40; y < 140; ++y)
      for (int x = 40; x < 280; ++x) levels.push_back(int((pixel(x, y) >> 8) & 0xFF));
    return levels;
  };
  const auto difference = [](const std::vector<int>& a, const std::vector<int>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
    return sum / double(a.size());
  };
  // For each face: the preview, the output in process, the worker's output.
  std::map<std::wstring, std::vector<std::vector<int>>> looks;
  for (const bool worker : {false, true}) {
    SCOPED_TRACE(worker ? "worker" : "in process");
    if (worker) {
      ASSERT_NO_FATAL_FAILURE(UseTheWorker());
    }
    const std::size_t opened = recorder_.events.size();
    WorkspaceImpl& workspace =
        OpenWithPlayer(worker ? std::list<std::wstring>{} : std::list<std::wstring>{W(black)});
    ASSERT_TRUE(WaitProgress(opened));
    for (const std::wstring& face : faces) {
      SCOPED_TRACE(base::WideToUTF8(face));
      text.fontName = face;
      const std::size_t from = recorder_.events.size();
      ASSERT_TRUE(workspace.setSubtitles(kFirstPhotoEntryId, {text}));
      if (!worker) {
        // A frame drawn after the change, at 150 ms.
        workspace.seek(150);
        ASSERT_TRUE(UiDriver::PumpUntil([&] {
          for (std::size_t i = from; i < recorder_.events.size(); ++i)
            if (recorder_.events[i].type == 2 && recorder_.events[i].position == 150) return true;
          return false;
        }));
        auto image = DuiLib::RenderWindowImage(window_->hwnd);
        ASSERT_TRUE(image);
        looks[face].push_back(middle([&](int x, int y) { return image->pixel(x, y); }));
      }
      const fs::path out =
          dir_.path() / (base::WideToUTF8(face) + (worker ? "-worker.mp4" : "-inprocess.mp4"));
      const std::vector<uint32_t> frame = OutputFrame(workspace, out, 0.15);
      ASSERT_EQ(frame.size(), std::size_t(kWindowWidth) * kWindowHeight);
      looks[face].push_back(
          middle([&](int x, int y) { return frame[std::size_t(y) * kWindowWidth + x]; }));
    }
  }
  for (const std::wstring& face : faces) {
    SCOPED_TRACE(base::WideToUTF8(face));
    const std::vector<std::vector<int>>& seen = looks[face];
    ASSERT_EQ(seen.size(), 3u);
    // The text shows, in the same face everywhere (encoding leaves small
    // differences; another face moves whole strokes).
    EXPECT_GT(std::count_if(seen[0].begin(), seen[0].end(), [](int level) { return level > 200; }),
              500);
    EXPECT_LT(difference(seen[0], seen[1]), 6.0);
    EXPECT_LT(difference(seen[1], seen[2]), 6.0);
    EXPECT_LT(difference(seen[0], seen[2]), 6.0);
  }
  // 楷体 is not 宋体 in any of them.
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_GT(difference(looks[L"宋体"][i], looks[L"楷体"][i]), 12.0) << i;
}

}  // namespace
