// A music video from start to upload with the real engine, the simulator's
// demo account and the shipped templates: pictures dropped and chosen, a
// theme and a generated music applied, played, produced in process and by
// the worker, probed, listed and uploaded. And the "mv" launch command.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "ZLMV/PageMV.h"
#include "ZLMV/UI/TimelineUI.h"
#include "ZLMV/Workspace/Workspace.h"
#include "ZLUtils/CommonUI/ImageControlUI.h"
#include "ZLUtils/CommonUI/UIGraphPlayer.h"
#include "platform/fundo/base64.h"
#include "platform/fundo/strings.h"
#include "platform/orvo/image.h"
#include "platform/os/json_util.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/controls/list.h"
#include "platform/skindo/controls/option.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLMV/pages/mv_pages_fixture.h"
#include "tests/platform/trimora/trimora_test_util.h"
#include "tests/support/colours.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kGreen = 0xFF00FF00;
// The title colour of the shipped template "温馨", the default project's.
constexpr uint32_t kWarmTitle = 0xFFFFF4E0;
// The shipped template "动感": title and photo durations (ms); every shipped
// template's scene (pixels); "无主题"'s photo duration.
constexpr int64_t kTitleMs = 2000;
constexpr int64_t kPhotoMs = 3000;
constexpr int64_t kPlainPhotoMs = 5000;
constexpr int kSceneWidth = 1280;
constexpr int kSceneHeight = 720;
const base::TimeDelta kOutputLimit = base::TimeDelta::FromSeconds(400);

// Clicks a control that has no unique name, in the window that holds it.
bool ClickControl(HWND window, DuiLib::CControlUI* control) {
  if (!control) return false;
  const RECT& at = control->GetPos();
  return UiDriver::ClickAt(window, POINT{(at.left + at.right) / 2, (at.top + at.bottom) / 2});
}

DuiLib::CControlUI* Below(DuiLib::CControlUI* parent, const wchar_t* name) {
  return parent && parent->GetManager() ? parent->GetManager()->FindSubControlByName(parent, name)
                                        : nullptr;
}

// The player window's picture; null when it cannot be read.
std::shared_ptr<Orvo::Image> PlayerPicture(HWND editor) {
  auto* player = dynamic_cast<UIGraphPlayer*>(UiDriver::FindControl(editor, L"player"));
  UiDriver::PumpUntilIdle();
  return player ? DuiLib::RenderWindowImage(player->GetPlayerWnd()) : nullptr;
}

// How many different colours a picture has in a 16 x 16 grid of samples.
size_t Colours(const Orvo::Image& image) {
  std::set<uint32_t> seen;
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 16; ++j)
      seen.insert(image.pixel(image.width() * (2 * i + 1) / 32, image.height() * (2 * j + 1) / 32));
  return seen.size();
}

// The pixels of `colour` in the band below 78 % of the picture's height,
// which the shipped title pictures keep clear for the title text.
int TitleBandPixels(const Orvo::Image& image, uint32_t colour) {
  int count = 0;
  for (int y = image.height() * 78 / 100; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      count += trimora_test::NearColour(image.pixel(x, y), colour, 40) ? 1 : 0;
  return count;
}

bool SamePicture(const Orvo::Image& a, const Orvo::Image& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); y += 4)
    for (int x = 0; x < a.width(); x += 4)
      if (a.pixel(x, y) != b.pixel(x, y)) return false;
  return true;
}

struct Probe {
  std::vector<std::string> codecs;
  int width = 0;
  int height = 0;
  double seconds = 0;
  uint64_t size = 0;
};

Probe ProbeVideo(const fs::path& file) {
  Probe probe;
  std::istringstream streams(trimora_test::Capture(
      "ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
      file.string() + "'"));
  for (std::string line; std::getline(streams, line);) {
    const auto comma = line.find(',');
    probe.codecs.push_back(line.substr(0, comma));
    if (comma != std::string::npos && line.substr(0, comma) == "h264")
      std::sscanf(line.c_str() + comma + 1, "%d,%d", &probe.width, &probe.height);
  }
  std::istringstream format(trimora_test::Capture(
      "ffprobe -v error -show_entries format=duration,size -of csv=p=0 '" + file.string() + "'"));
  char comma = 0;
  format >> probe.seconds >> comma >> probe.size;
  return probe;
}

// Closes the editor however the test leaves it.
struct CloseOnExit {
  HWND editor;
  ~CloseOnExit() {
    if (::IsWindow(editor)) UiDriver::Close(editor, IDCANCEL);
  }
};

class MVJourneyTest : public MVPagesTest {
 protected:
  // The option of the editor's material pages with this caption.
  static bool ShowMaterial(HWND editor, const std::wstring& caption) {
    auto* options =
        dynamic_cast<DuiLib::CContainerUI*>(UiDriver::FindControl(editor, L"materials_options"));
    for (int i = 0; options && i < options->GetCount(); ++i)
      if (options->GetItemAt(i)->GetText() == caption)
        return ClickControl(editor, options->GetItemAt(i));
    return false;
  }

  static bool ApplyTemplate(HWND editor, const std::wstring& name) {
    UiDriver::PumpUntilIdle();
    auto* tiles =
        dynamic_cast<DuiLib::CContainerUI*>(UiDriver::FindControl(editor, L"container_templates"));
    for (int i = 0; tiles && i < tiles->GetCount(); ++i) {
      DuiLib::CControlUI* tile = tiles->GetItemAt(i);
      DuiLib::CControlUI* title = Below(tile, L"title");
      if (title && title->GetText() == name) return ClickControl(editor, Below(tile, L"btn_apply"));
    }
    return false;
  }

  // Produces and waits for the finish; the produced path, empty on failure.
  std::wstring Produce(HWND editor, const std::wstring& name) {
    const size_t before = Productions().size();
    if (!Output(editor, name, out_)) return L"";
    EXPECT_EQ(MvTab(editor), 1);
    if (!UiDriver::PumpUntil([&] { return Productions().size() > before; }, kOutputLimit))
      return L"";
    EXPECT_TRUE(WaitForMvTab(editor, 0));
    return Productions().back();
  }

  void CheckVideo(const std::wstring& path, int photos) {
    SCOPED_TRACE(base::WideToUTF8(path));
    const Probe probe = ProbeVideo(base::WideToUTF8(path));
    EXPECT_EQ(probe.codecs, (std::vector<std::string>{"h264", "aac"}));
    EXPECT_EQ(probe.width, kSceneWidth);
    EXPECT_EQ(probe.height, kSceneHeight);
    const double expected = (kTitleMs + photos * kPhotoMs) / 1000.0;
    EXPECT_NEAR(probe.seconds, expected, 0.04);
    EXPECT_EQ(probe.size, fs::file_size(base::WideToUTF8(path)));
  }

  fs::path out_;
};

TEST_F(MVJourneyTest, PhotosThemeMusicPlayOutputAndUpload) {
  out_ = work() / "videos";
  fs::create_directories(out_);
  const fs::path red = Picture("red.png", kRed);
  const fs::path green = Picture("green.jpg", kGreen);
  const fs::path notes = work() / "notes.txt";
  std::ofstream(notes) << "not a picture";
  const fs::path music = trimora_test::MakeMedia(work() / "music.m4a",
                                                 "sine=frequency=440:duration=30", {"-c:a", "aac"});
  LoadClient();
  std::wstring first;
  ASSERT_TRUE(InEditor([&](HWND editor) {
    // A drop with a text file among the pictures: the message, the picture.
    std::wstring box;
    AnswerBox(&box, true);
    ASSERT_TRUE(DropOnEditor(editor, {red, notes}));
    EXPECT_EQ(box, L"部分文件打开失败：notes.txt");
    // The file dialog.
    UiDriver::AnswerNextFileDialog({W(green)});
    ASSERT_TRUE(UiDriver::Click(editor, L"add_pic"));
    ASSERT_TRUE(UiDriver::PumpUntil([] { return Ws()->getPhotoCount() == 2; }));

    // A new profile's project carries its theme's title from the first open:
    // the middle of the title frame shows "温馨时光" in the theme's colour.
    EXPECT_EQ(Ws()->getTemplateName(), L"温馨");
    std::vector<MVSubtitle> title;
    ASSERT_TRUE(Ws()->getSubtitles(kTitleEntryId, &title));
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0].text, "温馨时光");
    Ws()->seek(1500);
    EXPECT_TRUE(UiDriver::PumpUntil([&] {
      const auto picture = PlayerPicture(editor);
      return picture && TitleBandPixels(*picture, kWarmTitle) > 100;
    })) << "the first title frame has no title text";

    ASSERT_TRUE(ApplyTemplate(editor, L"动感"));
    EXPECT_EQ(Ws()->getTemplateName(), L"动感");

    ASSERT_TRUE(ShowMaterial(editor, L"背景音乐"));
    UiDriver::AnswerNextFileDialog({W(music)});
    ASSERT_TRUE(UiDriver::Click(editor, L"btn_add"));
    auto* musics = dynamic_cast<DuiLib::CListUI*>(UiDriver::FindControl(editor, L"list_music"));
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return musics->GetCount() == 1; }));
    UiDriver::PumpUntilIdle();
    ASSERT_TRUE(ClickControl(editor, Below(musics->GetItemAt(0), L"btn_apply")));
    EXPECT_EQ(Ws()->getMusicPath(), W(music));

    // The timeline: the title, two photos with their thumbnails, the music.
    auto* timeline = dynamic_cast<TimelineUI*>(UiDriver::FindControl(editor, L"timeline"));
    ASSERT_TRUE(UiDriver::PumpUntil([&] {
      UiDriver::PumpUntilIdle();
      return timeline->elementCount() == 3 && timeline->HasThumbnail(1) &&
             timeline->HasThumbnail(2);
    }));
    EXPECT_TRUE(timeline->hasMusic());

    // Play: the time runs and the picture changes.
    const auto still = PlayerPicture(editor);
    ASSERT_TRUE(still);
    ASSERT_TRUE(UiDriver::Click(editor, L"play_pause"));
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return Text(editor, L"lb_cur_time") >= L"00:00:02"; },
                                    base::TimeDelta::FromSeconds(30)));
    auto* playPause =
        dynamic_cast<DuiLib::CCheckBoxUI*>(UiDriver::FindControl(editor, L"play_pause"));
    EXPECT_TRUE(playPause->GetCheck());
    // The clock may run ahead of the next frame on the window.
    EXPECT_TRUE(UiDriver::PumpUntil([&] {
      const auto shown = PlayerPicture(editor);
      return shown && Colours(*shown) > 1u && !SamePicture(*still, *shown);
    }));
    const auto playing = PlayerPicture(editor);
    ASSERT_TRUE(playing);
    EXPECT_GT(Colours(*playing), 1u);
    EXPECT_FALSE(SamePicture(*still, *playing));
    ASSERT_TRUE(UiDriver::Click(editor, L"play_pause"));
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return !playPause->GetCheck(); }));

    // In process; the name's ":" becomes "-".
    first = Produce(editor, L"我的视频:一");
    EXPECT_EQ(first, W(out_ / "我的视频-一.mp4"));
  }));
  ASSERT_FALSE(first.empty());
  CheckVideo(first, 2);

  // The list, its file and the pings.
  ASSERT_TRUE(ShowMainTab(L"我的", L"myvideo_options"));
  auto* options =
      dynamic_cast<DuiLib::CContainerUI*>(UiDriver::FindControl(MainWindow(), L"myvideo_options"));
  for (int i = 0; i < options->GetCount(); ++i)
    if (options->GetItemAt(i)->GetText() == L"已创作")
      ClickControl(UiDriver::WindowOf(MainWindow(), L"myvideo_options"), options->GetItemAt(i));
  ASSERT_TRUE(UiDriver::PumpUntil([&] {
    DuiLib::CControlUI* list = UiDriver::FindControl(MainWindow(), L"list_maker_production");
    return list && list->IsVisible();
  }));
  const HWND tab = UiDriver::WindowOf(MainWindow(), L"list_maker_production");
  auto* rows = dynamic_cast<DuiLib::CListUI*>(UiDriver::FindControl(tab, L"list_maker_production"));
  ASSERT_EQ(rows->GetCount(), 1);
  DuiLib::CControlUI* row = rows->GetItemAt(0);
  EXPECT_EQ(Below(row, L"title")->GetText(), L"我的视频-一.mp4");
  EXPECT_EQ(Below(row, L"duration")->GetText(), L"时长: 00:00:08");
  auto* cover = dynamic_cast<CImageControlUI*>(Below(row, L"cover_image"));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return cover->GetImage() != nullptr; }));
  Json::Value listed;
  ASSERT_TRUE(os::ParseJson(ReadTextFile(AppRoot() / "mv_output.json"), &listed));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["fullPath"].asString(), base::WideToUTF8(first));
  EXPECT_EQ(listed[0]["fileSize"].asUInt64(), fs::file_size(base::WideToUTF8(first)));
  std::multiset<std::string> types;
  for (const Json::Value& ping : sim().Requests("/b"))
    if (ping["query"]["t"].asString() == "11" && ping["query"].isMember("type"))
      types.insert(ping["query"]["type"].asString() + ping["query"]["result"].asString());
  EXPECT_EQ(types, (std::multiset<std::string>{"4", "3ok"}));

  // Upload the first: the form, OK, the row leaves; the simulator has it.
  UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"wnd_upload_info_edit.xml"); },
                       FillAndConfirm, kSlow);
  ASSERT_TRUE(ClickControl(tab, Below(row, L"btn_upload")));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return rows->GetCount() == 0; }, kSlow));
  EXPECT_TRUE(Productions().empty());
  ASSERT_TRUE(UiDriver::PumpUntil(
      [&] { return SimState("platform/state.json")["videos"].size() == 1; }, kOutputLimit));
  const std::string fileId = SimState("platform/state.json")["videos"][0]["fileId"].asString();
  EXPECT_EQ(Md5Of(sim().data_dir() / "upload" / fileId / "file"), Md5Of(base::WideToUTF8(first)));
}

TEST_F(MVJourneyTest, TheWorkerProducesTheSameVideo) {
  // The saved project of a session like the one above, through the worker.
  out_ = work() / "videos";
  fs::create_directories(out_);
  UseWorker(true);
  const fs::path music = trimora_test::MakeMedia(work() / "music.m4a",
                                                 "sine=frequency=440:duration=30", {"-c:a", "aac"});
  LoadClient(false);
  std::wstring produced;
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(DropOnEditor(editor, {Picture("red.png", kRed), Picture("green.jpg", kGreen)}));
    ASSERT_TRUE(ApplyTemplate(editor, L"动感"));
    Ws()->setMusic(W(music));
    // The player has built the new scene (title 2 s + 2 x 3 s) once it shows its length.
    ASSERT_TRUE(
        UiDriver::PumpUntil([&] { return Text(editor, L"lb_total_time") == L"00:00:08"; }, kSlow));
    produced = Produce(editor, L"我的视频:一");
  }));
  ASSERT_EQ(produced, W(out_ / "我的视频-一.mp4"));
  CheckVideo(produced, 2);
  EXPECT_TRUE(WorkerPids().empty());
  // The worker's intermediate files are gone.
  for (const char* suffix : {"_V0.out", "_A0.out"})
    EXPECT_FALSE(fs::exists(base::WideToUTF8(produced) + suffix)) << suffix;
}

TEST_F(MVJourneyTest, LaunchCommandOpensTheEditorWithItsPictures) {
  const fs::path red = Picture("red.png", kRed, 640, 360);
  const fs::path blue = Picture("blue.png", kBlue, 640, 360);
  // Without a theme: the photos fill the picture, no title before them.
  std::ofstream(work() / "data" / "default_tl.json", std::ios::trunc)
      << R"({"templateName": "无主题", "musicPath": "", "photos": [], "title": {"subtitles": []}})";
  LoadClient(false);
  bool opened = false;
  UiDriver::WhenWindow(
      Editor,
      [&](HWND editor) {
        opened = true;
        const CloseOnExit closer{editor};
        ASSERT_TRUE(UiDriver::PumpUntil([] { return Ws()->getPhotoCount() == 2; }))
            << Ws()->getPhotoCount();
        MVPhoto photo;
        ASSERT_TRUE(Ws()->getPhoto(0, &photo));
        EXPECT_EQ(photo.path, red.string());
        ASSERT_TRUE(Ws()->getPhoto(1, &photo));
        EXPECT_EQ(photo.path, blue.string());
        EXPECT_EQ(Ws()->getTemplateName(), L"无主题");
        // Paused in the middle of the first photo: red, corner to corner.
        Ws()->seek(kPlainPhotoMs / 2);
        uint32_t centre = 0;
        uint32_t corner = 0;
        EXPECT_TRUE(UiDriver::PumpUntil([&] {
          const auto picture = PlayerPicture(editor);
          if (!picture) return false;
          centre = picture->pixel(picture->width() / 2, picture->height() / 2);
          corner = picture->pixel(picture->width() / 8, picture->height() / 8);
          return trimora_test::NearColour(centre, kRed, 24) &&
                 trimora_test::NearColour(corner, kRed, 24);
        })) << std::hex
            << centre << " " << corner;
      },
      kSlow);
  // Base64 of the JSON list, as other programs send it.
  const std::string list =
      R"([{"path":")" + red.string() + R"("},{"path":")" + blue.string() + R"("}])";
  std::string encoded;
  base::Base64Encode(list, &encoded);
  plugin_->OnCommandLine(base::UTF8ToWide("--mv=" + encoded).c_str());
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return opened && !Editor(); }, kSlow));
}

}  // namespace
}  // namespace zl::test
