// The maker tab and the editor page through the real plug-ins: the maker
// tab's heading face, what reaches the project from drops, the cap of 50
// photos, deletes, and the output's states with a worker that runs, fails to
// start, is killed or is stopped.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include <json/json.h>

#include "ZLMV/IListItemMVTemplate.h"
#include "ZLMV/PageMV.h"
#include "ZLMV/UI/TimelineUI.h"
#include "ZLMV/Workspace/Workspace.h"
#include "ZLMain/IMainOperation.h"
#include "ZLMain/IPanels.h"
#include "ZLMain/MainThread.h"
#include "ZLUtils/CommonUI/UIGraphPlayer.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/location.h"
#include "platform/fundo/strings.h"
#include "platform/kestrix/plugin.h"
#include "platform/orvo/image.h"
#include "platform/skindo/controls/label.h"
#include "platform/skindo/controls/progress.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"
#include "platform/trimora/edit_engine.h"
#include "platform/trimora/image_cache.h"
#include "tests/ZLMV/pages/mv_pages_fixture.h"
#include "tests/support/colours.h"
#include "tests/support/log_capture.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

using MVEditorTest = MVPagesTest;

TEST_F(MVEditorTest, PluginEntryAndMakerTab) {
  // The library's own export: the exact name only.
  void* library = ::dlopen((work() / "bin" / "libZLMV.so").c_str(), RTLD_NOW);
  ASSERT_NE(library, nullptr);
  using Create = IPlugin* (*)(const char*);
  // The entry point is looked up by its exact exported symbol name.
  auto create = reinterpret_cast<Create>(::dlsym(library, "CreatePlugin"));
  ASSERT_NE(create, nullptr);
  // Names are matched case-sensitively, and another plug-in's name yields nothing.
  EXPECT_EQ(create("zlmv"), nullptr);
  EXPECT_EQ(create("ZLUpload"), nullptr);
  IPlugin* plugin = create("ZLMV");
  ASSERT_NE(plugin, nullptr);
  EXPECT_STREQ(plugin->GetName(), "ZLMV");
  // The plug-in hands out itself for "iplugin". It has no maker-panel interface; the panel appears
  // as a shared object only once the client shows the tab.
  EXPECT_EQ(plugin->QueryInterface("iplugin"), static_cast<void*>(plugin));
  EXPECT_EQ(plugin->QueryInterface("IMakerPanel"), nullptr);
  // The entry made here is released before the client is loaded.
  plugin->DestoryPluginEntry();

  LoadClient(false);
  ASSERT_TRUE(ShowMainTab(L"创作", L"btn_mv"));
  ASSERT_NE(GetSharedObject<IMakerPanel>("MakerPanel"), nullptr);
  // Not there yet: a message and nothing opens.
  for (const wchar_t* button : {L"btn_clip", L"btn_capture"}) {
    // ExpectBox returns the text of the message box that the callback raises.
    EXPECT_EQ(ExpectBox([&] { UiDriver::Click(MakerWindow(), button); }),
              L"此功能正在开发中，敬请期待！");
    EXPECT_EQ(Editor(), nullptr);
  }
  // The productions list hangs under the my-videos tab.
  auto* operation = GetSharedObject<IMainOperation>("MainOperation");
  EXPECT_EQ(operation->GetParentPageName(L"page_maker_production.xml"), L"main_myvideo.xml");
  // The panel goes with the tab.
  UnloadClient();
  // Unloading removes the MakerPanel entry from the share data manager.
  EXPECT_EQ(getShareDataManager()->Get("MakerPanel"), nullptr);
  ::dlclose(library);
}

// The control of `root`'s tree that shows `text`, or null.
DuiLib::CLabelUI* LabelWithText(DuiLib::CControlUI* root, const std::wstring& text) {
  // A depth-first search: the root is checked first, then each child in order, and the first match
  // wins. Controls that are not containers end their branch.
  if (auto* label = dynamic_cast<DuiLib::CLabelUI*>(root); label && label->GetText() == text)
    return label;
  auto* container = dynamic_cast<DuiLib::CContainerUI*>(root);
  for (int i = 0; container && i < container->GetCount(); ++i)
    if (DuiLib::CLabelUI* found = LabelWithText(container->GetItemAt(i), text)) return found;
  return nullptr;
}

// The maker tab's heading as it is drawn: the font its id stands for and
// the pixels of its place in the tab.
struct HeadingLook {
  Orvo::Font font;
  std::vector<uint32_t> pixels;
};

std::string Describe(const Orvo::Font& font) {
  // Family, size in px, then " bold" and " italic" only when set, so a regular face reads as just
  // family and size.
  return base::WideToUTF8(font.family) + " " + std::to_string(font.size) + " px" +
         (font.bold ? " bold" : "") + (font.italic ? " italic" : "");
}

std::optional<HeadingLook> MakerHeading(HWND maker) {
  // Returns nullopt when the window has no paint manager, no label with that text, or no rendered
  // image.
  DuiLib::CPaintManagerUI* pm = DuiLib::CPaintManagerUI::FromWindow(maker);
  DuiLib::CLabelUI* heading = pm ? LabelWithText(pm->GetRoot(), L"选择一种方式开始创作") : nullptr;
  if (!heading) return std::nullopt;
  // Pending layout and paint run before the window is rendered to an image.
  UiDriver::PumpUntilIdle();
  const auto image = DuiLib::RenderWindowImage(maker);
  if (!image) return std::nullopt;
  // The font is resolved from the label's font id through this window's paint manager.
  HeadingLook look{pm->GetFont(heading->GetFont()), {}};
  const RECT place = heading->GetPos();
  // The label's rect is clamped to the image, so a heading partly outside it yields only the
  // pixels inside.
  for (int y = std::max(0, int(place.top)); y < std::min(image->height(), int(place.bottom)); ++y)
    for (int x = std::max(0, int(place.left)); x < std::min(image->width(), int(place.right)); ++x)
      look.pixels.push_back(image->pixel(x, y));
  return look;
}

// The maker tab's heading keeps one face (18 px, regular) on the first visit
// and after the user left the tab and came back, also when the editor, whose
// skin declares fonts of the same group, was opened in between.
TEST_F(MVEditorTest, TheMakerTabHeadingKeepsOneFace) {
  LoadClient(false);
  ASSERT_TRUE(ShowMainTab(L"创作", L"btn_mv"));
  const std::optional<HeadingLook> first = MakerHeading(MakerWindow());
  ASSERT_TRUE(first);
  EXPECT_EQ(Describe(first->font), "微软雅黑 18 px");
  ASSERT_FALSE(first->pixels.empty());
  // At least one pixel differs from the first, which means the heading left marks on its
  // background.
  EXPECT_NE(std::count(first->pixels.begin(), first->pixels.end(), first->pixels.front()),
            std::ptrdiff_t(first->pixels.size()))
      << "the heading drew nothing";

  const struct {
    const char* name;
    bool openEditor;
  } visits[] = {{"left and back", false}, {"the editor opened, left and back", true}};
  for (const auto& visit : visits) {
    SCOPED_TRACE(visit.name);
    if (visit.openEditor) {
      // An empty body opens the editor and closes it again; the wait makes sure it is gone before
      // the tabs switch.
      ASSERT_TRUE(InEditor([](HWND) {}));
      ASSERT_TRUE(UiDriver::PumpUntil([] { return Editor() == nullptr; }));
    }
    ASSERT_TRUE(ShowMainTab(L"我的", L"myvideo_options"));
    ASSERT_TRUE(ShowMainTab(L"创作", L"btn_mv"));
    const std::optional<HeadingLook> again = MakerHeading(MakerWindow());
    ASSERT_TRUE(again);
    EXPECT_EQ(Describe(again->font), Describe(first->font));
    // A pixel-exact comparison with the first visit.
    EXPECT_TRUE(again->pixels == first->pixels) << "the heading is drawn differently";
  }
}

TEST_F(MVEditorTest, DropsAreFilteredAndFailuresNamed) {
  const fs::path red = Picture("red.png", kRed);
  const fs::path notes = work() / "notes.txt";
  // A text file, a directory named like a picture, and a path that is never created.
  std::ofstream(notes) << "not a picture";
  const fs::path fakePng = work() / "folder.png";
  fs::create_directories(fakePng);
  const fs::path missing = work() / "gone.png";
  // Right names, no pictures inside.
  const fs::path empty = work() / "x.jpg";
  std::ofstream(empty).close();
  const fs::path textPng = work() / "y.png";
  std::ofstream(textPng) << "just some words, no picture header";
  // 16 photos, every other one unreadable.
  std::vector<fs::path> sixteen;
  // Eight copies of the good picture alternate with eight broken files, each with distinct
  // content.
  for (int i = 1; i <= 8; ++i) {
    sixteen.push_back(red);
    sixteen.push_back(work() / ("broken" + std::to_string(i) + ".jpg"));
    std::ofstream(sixteen.back()) << "no picture " << i;
  }
  LoadClient(false);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    // The cases run in order in one editor, so the photo counts add up: 1 after the first drop, 2
    // after the drop ending in red, 10 after the eight good photos, and 11 at the end. The
    // expected texts name at most three failed files, joined by 、, and add the total failure count
    // when there are more.
    const struct {
      std::vector<fs::path> files;
      std::wstring box;  // empty: none
      int photos;
    } cases[] = {
        // clang-format off
        {{red, notes}, L"部分文件打开失败：notes.txt", 1},
        {{notes}, L"文件打开失败：notes.txt", 1},
        {{fakePng, missing}, L"文件打开失败：folder.png、gone.png", 1},
        {{empty, textPng}, L"文件打开失败：x.jpg、y.png", 1},
        {{textPng, red}, L"部分文件打开失败：y.png", 2},
        {{notes, empty, textPng, missing}, L"文件打开失败：notes.txt、x.jpg、y.png 等 4 个文件", 2},
        {sixteen, L"部分文件打开失败：broken1.jpg、broken2.jpg、broken3.jpg 等 8 个文件", 10},
        {{red}, L"", 11},
        // clang-format on
    };
    // A case without a box comes last: its waiter stays until it gives up.
    std::wstring box;
    // Counts the answered boxes; it is reset before each case, together with the text.
    int boxes = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.files.front().string());
      box.clear();
      boxes = 0;
      AnswerBox(&box, true, &boxes);
      ASSERT_TRUE(DropOnEditor(editor, c.files));
      // Waits up to 3 s for a box.
      UiDriver::PumpUntil([&] { return boxes > 0; }, base::TimeDelta::FromSeconds(3));
      EXPECT_EQ(box, c.box);
      EXPECT_EQ(Ws()->getPhotoCount(), c.photos);
    }
    // The folder is that of the first picture that was added.
    EXPECT_EQ(Page()->lastFolder(), W(work()));
    // No output was started, so the editor stays on tab 0.
    EXPECT_EQ(MvTab(editor), 0);
  }));
}

TEST_F(MVEditorTest, EmptyListsChangeNothing) {
  const fs::path red = Picture("red.png", kRed);
  const fs::path notes = work() / "notes.txt";
  std::ofstream(notes) << "text";
  LoadClient(false);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(DropOnEditor(editor, {red}));
    const std::wstring folder = Page()->lastFolder();
    ASSERT_EQ(folder, W(work()));
    // Through the panel, as a launch command sends them: an empty list and a
    // list of nothing usable leave the project and the folder alone.
    auto* panel = GetSharedObject<IMakerPanel>("MakerPanel");
    // An empty list raises no box.
    panel->AddFiles({}, L"page_mv.xml");
    EXPECT_EQ(ExpectBox([&] { panel->AddFiles({W(notes)}, L"page_mv.xml"); }),
              L"文件打开失败：notes.txt");
    // Any pictures still being read are left to finish before the folder and count are checked.
    ASSERT_TRUE(SettlePictures());
    EXPECT_EQ(Page()->lastFolder(), folder);
    EXPECT_EQ(Ws()->getPhotoCount(), 1);
    // The open editor takes them; no second editor opens.
    panel->AddFiles({W(red)}, L"page_mv.xml");
    ASSERT_TRUE(SettlePictures());
    EXPECT_EQ(Ws()->getPhotoCount(), 2);
    EXPECT_EQ(UiDriver::FindWindowByTitle(L"page_mv.xml"), editor);
  }));
}

TEST_F(MVEditorTest, FiftyPhotosAtMost) {
  const fs::path red = Picture("red.png", kRed, 32, 18);
  LoadClient(false);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(DropOnEditor(editor, std::vector<fs::path>(48, red)));
    ASSERT_EQ(Ws()->getPhotoCount(), 48);
    // 48 + 5: the first two, and the tip.
    const fs::path blue = Picture("blue.png", kBlue, 32, 18);
    // Only two of the five fit, so the three reds are refused.
    ASSERT_TRUE(DropOnEditor(editor, {blue, blue, red, red, red}));
    EXPECT_EQ(Ws()->getPhotoCount(), 50);
    MVPhoto photo;
    // Index 49 is the last photo: the second blue.
    ASSERT_TRUE(Ws()->getPhoto(49, &photo));
    EXPECT_EQ(photo.path, blue.string());
    EXPECT_EQ(Text(editor, L"tip_float"), L"图片数量超过50张上限");
    // Full: no dialog, the tip again.
    UiDriver::CancelNextFileDialog();
    ASSERT_TRUE(UiDriver::Click(editor, L"add_pic"));
    EXPECT_EQ(Ws()->getPhotoCount(), 50);
    // The saved project comes back in the next editor.
  }));
  // A second editor loads the saved project and shows all 50 photos.
  ASSERT_TRUE(InEditor(
      [&](HWND) { ASSERT_TRUE(UiDriver::PumpUntil([] { return Ws()->getPhotoCount() == 50; })); }));
}

// The project is read as JSON so that whole saves can be compared.
Json::Value ReadProject(const fs::path& file) {
  Json::Value root;
  std::ifstream in(file);
  in >> root;
  return root;
}

TEST_F(MVEditorTest, ReopenedEditorKeepsEveryPhotoAsSaved) {
  const fs::path red = Picture("red.png", kRed);
  const fs::path blue = Picture("blue.png", kBlue);
  // The project is saved under AppRoot()/mv/tl2.json.
  const fs::path project = AppRoot() / "mv" / "tl2.json";
  MVSubtitle text;
  text.text = "海边";
  text.fontName = L"楷体";
  text.fontSize = 72;
  text.color = 0xFFFFCC00;
  text.anchor = 9;
  text.relX = 0.2f;
  text.relY = 0.7f;
  text.reserved = 3;
  // title is a copy of text that differs only in its text and anchor.
  MVSubtitle title = text;
  title.text = "夏天";
  title.anchor = 0;
  LoadClient(false);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(DropOnEditor(editor, {red, blue}));
    MVPhoto photo;
    ASSERT_TRUE(Ws()->getPhoto(1, &photo));
    photo.rotation = 270;
    photo.cropX = 10;
    photo.cropY = 20;
    photo.cropWidth = 100;
    photo.cropHeight = 50;
    ASSERT_TRUE(Ws()->setPhoto(1, photo));
    // Subtitles are keyed by entry id: kFirstPhotoEntryId + 1 is the photo at index 1, and
    // kTitleEntryId is the title.
    ASSERT_TRUE(Ws()->setSubtitles(kFirstPhotoEntryId + 1, {text, title}));
    ASSERT_TRUE(Ws()->setSubtitles(kTitleEntryId, {title}));
  }));
  // Read after the first editor closed, so this is the saved state.
  const Json::Value before = ReadProject(project);
  ASSERT_EQ(before["photos"].size(), 2u);
  ASSERT_EQ(before["photos"][1]["rotation"].asInt(), 270);
  ASSERT_EQ(before["title"]["subtitles"].size(), 1u);
  // Two rounds of open and close must leave the file equal to before each time: loading does not
  // rewrite it, and saving on close is stable.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(InEditor([&](HWND editor) {
      // The title's texts are there once the scene is.
      ASSERT_TRUE(UiDriver::PumpUntil([] { return Ws()->getSceneWidth() > 0; }));
      ASSERT_EQ(Ws()->getPhotoCount(), 2);
      EXPECT_EQ(Ws()->getMissingPhotoCount(), 0);
      MVPhoto back;
      ASSERT_TRUE(Ws()->getPhoto(1, &back));
      EXPECT_EQ(back.rotation, 270);
      EXPECT_EQ(std::make_tuple(back.cropX, back.cropY, back.cropWidth, back.cropHeight),
                std::make_tuple(10, 20, 100, 50));
      std::vector<MVSubtitle> subtitles;
      ASSERT_TRUE(Ws()->getSubtitles(kFirstPhotoEntryId + 1, &subtitles));
      EXPECT_EQ(subtitles, (std::vector<MVSubtitle>{text, title}));
      ASSERT_TRUE(Ws()->getSubtitles(kTitleEntryId, &subtitles));
      EXPECT_EQ(subtitles, std::vector<MVSubtitle>{title});
      // The timeline shows the edit flag and the subtitles of the photo.
      auto* timeline = dynamic_cast<TimelineUI*>(UiDriver::FindControl(editor, L"timeline"));
      ASSERT_TRUE(UiDriver::PumpUntil([&] { return timeline->elementCount() >= 2; }));
      // The photo at index 1 is the timeline's last element.
      const int last = timeline->elementCount() - 1;
      EXPECT_TRUE(timeline->IsEdited(last));
      EXPECT_TRUE(timeline->HasSubtitles(last));
      // The file is unchanged while the editor is open.
      EXPECT_EQ(ReadProject(project), before);
    }));
    // Closing saves the same project.
    EXPECT_EQ(ReadProject(project), before);
  }
}

TEST_F(MVEditorTest, AnUnreadableSavedPhotoIsKeptMarkedAndNamedOnce) {
  const fs::path red = Picture("red.png", kRed);
  const fs::path blue = Picture("blue.png", kBlue);
  const fs::path green = Picture("green.png", 0xFF00FF00);
  const fs::path project = AppRoot() / "mv" / "tl2.json";
  MVSubtitle text;
  text.text = "蓝";
  LoadClient(false);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(DropOnEditor(editor, {red, blue, green}));
    ASSERT_TRUE(Ws()->setSubtitles(kFirstPhotoEntryId + 1, {text}));
  }));
  const Json::Value before = ReadProject(project);
  // Moving blue's file aside makes the second saved photo unreadable on the next load.
  const fs::path aside = work() / "blue.aside";
  fs::rename(blue, aside);
  std::wstring box;
  int boxes = 0;
  // The box handler is set before the editor opens, because the box comes up while the project
  // loads.
  AnswerBox(&box, true, &boxes);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return boxes > 0; }));
    EXPECT_EQ(box, L"部分文件打开失败");
    EXPECT_EQ(Ws()->getPhotoCount(), 3);
    EXPECT_EQ(Ws()->getMissingPhotoCount(), 1);
    auto* timeline = dynamic_cast<TimelineUI*>(UiDriver::FindControl(editor, L"timeline"));
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return timeline->elementCount() >= 3; }));
    // The three photos are the timeline's last three elements.
    const int first = timeline->elementCount() - 3;
    EXPECT_FALSE(timeline->IsMissing(first));
    EXPECT_TRUE(timeline->IsMissing(first + 1));
    EXPECT_FALSE(timeline->IsMissing(first + 2));
    // Its entry takes no time: the third photo starts where the second would.
    std::vector<MVTimelineEntry> entries;
    Ws()->getTimelineEntries(&entries);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(timeline->elementCount()));
    EXPECT_EQ(entries[first + 1].start, entries[first + 1].end);
    // The missing entry starts and ends at the same point, so the third photo starts where the
    // first one ends.
    EXPECT_EQ(entries[first + 2].start, entries[first].end);
    // A later add saves the missing photo along.
    ASSERT_TRUE(DropOnEditor(editor, {red}));
    EXPECT_EQ(Ws()->getPhotoCount(), 4);
    // The saved project keeps the missing blue and gains red as a fourth photo, whose entry equals
    // the first photo's.
    Json::Value grown = before;
    grown["photos"].append(before["photos"][0]);
    EXPECT_EQ(ReadProject(project), grown);
    // Removing the added photo returns the project to its first saved form when the editor closes.
    Ws()->removePhoto(3);
  }));
  // Over the whole session the box came up once, at loading; the later add raised none.
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(ReadProject(project), before);
  // Back on disk: used again, nothing said.
  fs::rename(aside, blue);
  // The count is reset and a fresh handler is set, so a box on this load would be counted.
  boxes = 0;
  AnswerBox(&box, true, &boxes);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    EXPECT_EQ(Ws()->getMissingPhotoCount(), 0);
    auto* timeline = dynamic_cast<TimelineUI*>(UiDriver::FindControl(editor, L"timeline"));
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return timeline->elementCount() >= 3; }));
    for (int i = 0; i < timeline->elementCount(); ++i) EXPECT_FALSE(timeline->IsMissing(i)) << i;
  }));
  EXPECT_EQ(boxes, 0);
  EXPECT_EQ(ReadProject(project), before);
}

TEST_F(MVEditorTest, UnloadLetsADecodeOnTheIOThreadFinishFirst) {
  // A 1600 x 1200 picture.
  const fs::path big = Picture("big.png", kRed, 1600, 1200);
  LoadClient(false);
  ASSERT_TRUE(InEditor([&](HWND editor) { ASSERT_TRUE(DropOnEditor(editor, {big})); }));
  trimora::EditEngineFactory* engine = GetEditEngineFactory();
  auto* cache = engine->GetService<trimora::ImageCache>();
  ASSERT_NE(cache, nullptr);
  auto* thread = GetSharedObject<IMainThread>("MainThread");
  ASSERT_NE(thread, nullptr);
  // A decode as the timeline's: it runs on until the engine is gone (or a
  // ceiling passes), then decodes once more.
  auto started = std::make_shared<std::atomic<bool>>(false);
  // Both flags are shared by value with the task, so they stay alive however the task and the test
  // end.
  auto decoded = std::make_shared<std::atomic<int>>(0);
  thread->PostTask(
      kMainThreadIO, FROM_HERE, base::Closure([=, path = big.string()] {
        *started = true;
        const auto ceiling = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // side runs from 64 up to 800 and then wraps: 800 % 800 + 1 = 1, then 2, and so on. The
        // loop stops when the engine is no longer initialized or after 5 s; one more decode at
        // 801, a size the loop never asks for, follows.
        for (int side = 64; engine->IsInitialized() && std::chrono::steady_clock::now() < ceiling;
             side = side % 800 + 1) {
          if (cache->GetImage(path, side, side)) ++*decoded;
        }
        if (cache->GetImage(path, 801, 801)) ++*decoded;
      }));
  // The client is unloaded only after the task has begun on the IO thread.
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return started->load(); }));
  UnloadClient();
  // At least one decode had succeeded when the test checked after UnloadClient.
  EXPECT_GT(decoded->load(), 0);
}

TEST_F(MVEditorTest, AFailedTemplateLeavesThePreviousOneSelectedWithAMessage) {
  // The shipped templates and one whose script fails.
  const fs::path templates = work() / "data" / "template";
  fs::remove(templates);
  // The shipped templates are copied recursively from ZL_STAGE_DIR.
  fs::copy(fs::path(ZL_STAGE_DIR) / "data" / "template", templates, fs::copy_options::recursive);
  fs::create_directories(templates / "坏");
  fs::copy_file(templates / "动感" / "icon.png", templates / "坏" / "icon.png");
  // An unclosed table, so the script cannot be parsed.
  std::ofstream(templates / "坏" / "template.lua") << "scene = {";
  const fs::path red = Picture("red.png", kRed);
  LoadClient(false);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(DropOnEditor(editor, {red}));
    // The template and title image are read only once the scene exists.
    ASSERT_TRUE(UiDriver::PumpUntil([] { return Ws()->getSceneWidth() > 0; }));
    const std::wstring before = Ws()->getTemplateName();
    const std::wstring titleImage = Ws()->getTitleImage();
    ASSERT_FALSE(titleImage.empty());
    auto* container =
        dynamic_cast<DuiLib::CContainerUI*>(UiDriver::FindControl(editor, L"container_templates"));
    ASSERT_NE(container, nullptr);
    // Finds a template item by its record name. Each container item's tag is taken as an
    // IPageLogic and cast to the template interface; returns null when none matches.
    auto tile = [&](const std::wstring& name) -> IListItemMVTemplate* {
      for (int i = 0; i < container->GetCount(); ++i) {
        auto* item = dynamic_cast<IListItemMVTemplate*>(
            reinterpret_cast<IPageLogic*>(container->GetItemAt(i)->GetTag()));
        if (item && item->GetRecord()->name == name) return item;
      }
      return nullptr;
    };
    ASSERT_NE(tile(L"坏"), nullptr);
    ASSERT_TRUE(tile(before)->isApplied());
    DuiLib::CControlUI* apply = tile(L"坏")->FindControl(L"btn_apply");
    EXPECT_EQ(
        ExpectBox([&] {
          const RECT& at = apply->GetPos();
          // Clicks at the centre of the failing template's apply button.
          UiDriver::ClickAt(editor, POINT{(at.left + at.right) / 2, (at.top + at.bottom) / 2});
        }),
        L"主题模板加载失败");
    EXPECT_EQ(Ws()->getTemplateName(), before);
    EXPECT_TRUE(tile(before)->isApplied());
    EXPECT_FALSE(tile(L"坏")->isApplied());
    EXPECT_EQ(Ws()->getTitleImage(), titleImage);
  }));
  Json::Value saved;
  std::ifstream(AppRoot() / "mv" / "tl2.json") >> saved;
  // The saved project never names the failed template.
  EXPECT_NE(saved["templateName"].asString(), "坏");
}

TEST_F(MVEditorTest, ThePlayerGraphIsMadeAtThePlayersLaidOutSize) {
  const fs::path red = Picture("red.png", kRed);
  LoadClient(false);
  ASSERT_TRUE(InEditor([&](HWND editor) { ASSERT_TRUE(DropOnEditor(editor, {red})); }));
  // Capture starts before the second editor opens, so the graph description logged while it is
  // built is kept.
  LogCapture::Start(LogCapture::Keep::kMessage);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    auto* player = dynamic_cast<UIGraphPlayer*>(UiDriver::FindControl(editor, L"player"));
    ASSERT_NE(player, nullptr);
    RECT client{};
    ASSERT_TRUE(::GetClientRect(player->GetPlayerWnd(), &client));
    // The player window must be laid out, more than 10 px wide, before sizes are compared.
    ASSERT_GT(client.right, 10);
    // The graph's frame size, as its description was logged.
    Json::Value graph;
    for (const std::string& line : LogCapture::Lines()) {
      // Takes the first line that holds "{\"filterChains\"" and parses from that point on.
      const auto at = line.find("{\"filterChains\"");
      if (at != std::string::npos && Json::Reader().parse(line.substr(at), graph)) break;
    }
    const Json::Value& window = graph["filters"]["VideoScene"]["playerWnd"];
    // The graph's window size matches the player window's client size.
    EXPECT_EQ(window["width"].asInt(), client.right);
    EXPECT_EQ(window["height"].asInt(), client.bottom);
  }));
  LogCapture::Stop();
}

TEST_F(MVEditorTest, DeleteFollowsTheTimelineSelection) {
  const fs::path red = Picture("red.png", kRed);
  const fs::path blue = Picture("blue.png", kBlue);
  const fs::path music = work() / "m.wav";
  // Makes a 3-second 440 Hz sine wave as the project's music.
  ASSERT_TRUE(RunProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                          "sine=frequency=440:duration=3", music.string()}));
  LoadClient(false);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(DropOnEditor(editor, {red, blue}));
    Ws()->setMusic(W(music));
    UiDriver::PumpUntilIdle();
    // Adding selects the last photo.
    ASSERT_TRUE(UiDriver::PumpUntil(
        [&] { return UiDriver::FindControl(editor, L"del_pic")->IsEnabled(); }));
    // The selected last photo, blue, is deleted, so red remains.
    ASSERT_TRUE(UiDriver::Click(editor, L"del_pic"));
    EXPECT_EQ(Ws()->getPhotoCount(), 1);
    MVPhoto photo;
    ASSERT_TRUE(Ws()->getPhoto(0, &photo));
    EXPECT_EQ(photo.path, red.string());
    EXPECT_EQ(Ws()->getMusicPath(), W(music));

    // The music strip: its delete takes the music off the project.
    // The strip's place is known once it is painted.
    UiDriver::PumpUntilIdle();
    const RECT strip = UiDriver::FindControl(editor, L"timeline")->GetPos();
    auto* timeline = dynamic_cast<TimelineUI*>(UiDriver::FindControl(editor, L"timeline"));
    // A point 60 px right and 120 px down from the timeline's corner must hit the music strip; the
    // bounds are printed if it does not.
    ASSERT_EQ(timeline->HitTest(POINT{strip.left + 60, strip.top + 120}), TimelineUI::kRegionMusic)
        << strip.left << "," << strip.top << "," << strip.right << "," << strip.bottom;
    ASSERT_TRUE(UiDriver::ClickAt(editor, POINT{strip.left + 60, strip.top + 120}));
    ASSERT_EQ(timeline->selection(), TimelineUI::kMusicId);
    ASSERT_TRUE(UiDriver::Click(editor, L"del_pic"));
    EXPECT_EQ(Ws()->getMusicPath(), L"");
    // The title: neither the button nor the Delete key removes anything.
    ASSERT_TRUE(UiDriver::ClickAt(editor, POINT{strip.left + 60, strip.top + 60}));
    EXPECT_FALSE(UiDriver::FindControl(editor, L"del_pic")->IsEnabled());
    UiDriver::PressKey(editor, VK_DELETE);
    EXPECT_EQ(Ws()->getPhotoCount(), 1);
  }));
}

// The output's states with a stand-in worker.
class MVOutputStateTest : public MVPagesTest {
 protected:
  // Each test gets the worker switched on, a red picture, and an output folder.
  void SetUp() override {
    MVPagesTest::SetUp();
    UseWorker(true);
    red_ = Picture("red.png", kRed);
    out_ = work() / "out";
    fs::create_directories(out_);
  }
  fs::path red_;
  fs::path out_;
};

TEST_F(MVOutputStateTest, AFailedStartIsToldAndTheEditorStays) {
  // With bin/Drovex removed, starting the output fails.
  fs::remove(work() / "bin" / "Drovex");
  LoadClient(false);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(DropOnEditor(editor, {red_}));
    std::wstring box;
    int boxes = 0;
    AnswerBox(&box, true, &boxes);
    ASSERT_TRUE(Output(editor, L"a", out_));
    // Waits up to 5 s for the failure box.
    UiDriver::PumpUntil([&] { return boxes > 0; }, base::TimeDelta::FromSeconds(5));
    EXPECT_EQ(box, L"视频生成失败，请重试");
    EXPECT_EQ(MvTab(editor), 0);
    EXPECT_FALSE(Page()->outputting());
    EXPECT_TRUE(UiDriver::FindControl(editor, L"output")->IsEnabled());
  }));
}

TEST_F(MVOutputStateTest, ARunningOutputIsNeitherReplacedNorLeftBehindByCancel) {
  // The fake worker only sleeps for 30 s, so the job stays running and sends nothing.
  FakeWorker("exec sleep 30");
  LoadClient(false);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(DropOnEditor(editor, {red_}));
    ASSERT_TRUE(Output(editor, L"a", out_));
    EXPECT_EQ(MvTab(editor), 1);
    EXPECT_TRUE(Page()->outputting());
    EXPECT_EQ(Text(editor, L"lb_mv_name"), L"正在生成 a");
    // A second output is refused: no dialog, the job stays.
    EXPECT_FALSE(Output(editor, L"b", out_));
    EXPECT_EQ(Page()->outputPath(), W(out_ / "a.mp4"));
    // "No" keeps it running; "Yes" stops it and the page leaves the output
    // state itself (the stopped job sends nothing more).
    std::wstring box;
    // Answers "No" to the stop question.
    AnswerBox(&box, false);
    ASSERT_TRUE(UiDriver::Click(editor, L"btn_cancel"));
    EXPECT_EQ(box, L"正在生成图片MV, 是否终止？");
    EXPECT_TRUE(Page()->outputting());
    AnswerBox(nullptr, true);
    ASSERT_TRUE(UiDriver::Click(editor, L"btn_cancel"));
    EXPECT_FALSE(Page()->outputting());
    EXPECT_EQ(MvTab(editor), 0);
    // Stopping leaves no worker process and no production.
    EXPECT_TRUE(UiDriver::PumpUntil([] { return WorkerPids().empty(); }));
    EXPECT_TRUE(Productions().empty());
  }));
}

TEST_F(MVOutputStateTest, ClosingDuringOutputAsks) {
  FakeWorker("exec sleep 30");
  LoadClient(false);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(DropOnEditor(editor, {red_}));
    ASSERT_TRUE(Output(editor, L"a", out_));
    ASSERT_TRUE(Page()->outputting());
    // "No" keeps the window and the running output.
    AnswerBox(nullptr, false);
    UiDriver::Click(editor, L"btn_close");
    UiDriver::PumpUntilIdle();
    EXPECT_TRUE(::IsWindow(editor));
    EXPECT_TRUE(Page()->outputting());
    AnswerBox(nullptr, true);
    UiDriver::Click(editor, L"btn_close");
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return !::IsWindow(editor); }));
  }));
  // After the editor closed, no worker process is left.
  EXPECT_TRUE(UiDriver::PumpUntil([] { return WorkerPids().empty(); }));
}

TEST_F(MVOutputStateTest, EachOutputJudgesItsEndByItsOwnProgress) {
  FakeWorker("exec sleep 30");
  LoadClient(false);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(DropOnEditor(editor, {red_}));
    // The job's events as a worker sends them (25 fps: one frame 40 ms).
    ASSERT_TRUE(Output(editor, L"first", out_));
    std::ofstream(out_ / "first.mp4") << "video";
    // Position 600 of 640 is within one 40 ms frame of the end, so the first job counts as
    // finished and its file is listed.
    Page()->OnEvent(600, 640, 2, 0, PageMV::kOutputId);
    Page()->OnEvent(600, 640, 1, -1, PageMV::kOutputId);
    ASSERT_EQ(Productions(), std::vector<std::wstring>{W(out_ / "first.mp4")});
    EXPECT_EQ(MvTab(editor), 0);
    EXPECT_TRUE(UiDriver::PumpUntil([] { return WorkerPids().empty(); }));
    // A second output that ends at 600 of 10040 without progress is short of
    // its end: the first output's bar says nothing about it.
    ASSERT_TRUE(Output(editor, L"second", out_));
    std::ofstream(out_ / "second.mp4") << "video";
    auto* bar =
        dynamic_cast<DuiLib::CProgressUI*>(UiDriver::FindControl(editor, L"output_progress"));
    // The new output's bar starts again from 0.
    EXPECT_EQ(bar->GetValue(), 0);
    Page()->OnEvent(600, 10040, 1, -1, PageMV::kOutputId);
    // The second job ends with no new production and leaves the output state.
    EXPECT_EQ(Productions().size(), 1u);
    EXPECT_FALSE(Page()->outputting());
  }));
}

TEST_F(MVOutputStateTest, AKilledWorkerBringsThePlayerBackWithoutAProduction) {
  // The real worker, killed once it has made progress.
  LoadClient(false);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(DropOnEditor(editor, {red_, Picture("blue.png", kBlue)}));
    ASSERT_TRUE(Output(editor, L"killed", out_));
    auto* bar =
        dynamic_cast<DuiLib::CProgressUI*>(UiDriver::FindControl(editor, L"output_progress"));
    // Waits until the real worker has reported progress.
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return bar->GetValue() > 0; }, kSlow));
    const std::vector<int> workers = WorkerPids();
    ASSERT_EQ(workers.size(), 1u);
    std::wstring box;
    int boxes = 0;
    AnswerBox(&box, true, &boxes);
    // Exactly one worker is killed without a chance to clean up.
    ASSERT_EQ(::kill(workers[0], SIGKILL), 0);
    EXPECT_TRUE(WaitForMvTab(editor, 0, base::TimeDelta::FromSeconds(10)));
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return boxes > 0; }));
    EXPECT_EQ(box, L"视频生成失败，请重试");
    EXPECT_FALSE(Page()->outputting());
    EXPECT_TRUE(Productions().empty());
    EXPECT_TRUE(UiDriver::FindControl(editor, L"output")->IsEnabled());
    // No leftover video or audio part files remain beside the output name.
    for (const char* suffix : {"_V0.out", "_A0.out"})
      EXPECT_FALSE(fs::exists((out_ / "killed.mp4").string() + suffix)) << suffix;
  }));
}

TEST_F(MVOutputStateTest, AWorkerWhosePositionStandsStillIsStoppedAndTold) {
  // Progress at one position every 200 ms, as a graph that hangs.
  FakeWorker("exec " + std::string(ZL_TEST_BIN_DIR) +
             "/trimora_channel_peer KVMVOutputNotify 2 2 0 60 200");
  // The worker setting is changed with a second argument before the client loads.
  UseWorker(true, 5);
  LoadClient(false);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(DropOnEditor(editor, {red_}));
    std::wstring box;
    int boxes = 0;
    AnswerBox(&box, true, &boxes);
    ASSERT_TRUE(Output(editor, L"hung", out_));
    // The page itself must notice the stalled position, stop the job, and raise the box.
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return boxes > 0; }, kSlow));
    EXPECT_EQ(box, L"视频生成失败，请重试");
    EXPECT_FALSE(Page()->outputting());
    EXPECT_EQ(MvTab(editor), 0);
    EXPECT_TRUE(UiDriver::PumpUntil([] { return WorkerPids().empty(); }));
    EXPECT_TRUE(Productions().empty());
    // Neither the output nor any of its part files is left behind.
    for (const char* suffix : {"", "_V0.out", "_A0.out", ".part"})
      EXPECT_FALSE(fs::exists((out_ / "hung.mp4").string() + suffix)) << suffix;
  }));
}

}  // namespace
}  // namespace zl::test
