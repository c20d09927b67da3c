// From the editor to the productions list with the real engine: the output
// dialog's name with Chinese and ":", the statistics pings of the confirmed
// dialog and of the finished output in the simulator's log, and the row the
// finished video gets (name, duration, cover, the list file).
#include <gtest/gtest.h>

#include "ZLMV/IListItemMakerProduction.h"
#include "ZLMV/ListItemMakerProduction.h"
#include "ZLUtils/CommonUI/ImageControlUI.h"
#include "platform/fundo/strings.h"
#include "platform/os/json_util.h"
#include "platform/skindo/controls/list.h"
#include "tests/ZLMV/lists/lists_fixture.h"
#include "tests/ZLMV/pages/mv_pages_fixture.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

// Fixture for the run through the editor, the output dialog and the real engine, reading back what
// the simulator logged.
class ProductionJourneyTest : public MVPagesTest {
 protected:
  // The maker pings ("t" 11) logged so far, by their "type".
  std::vector<std::string> MakerPings() {
    // Keeps only requests to "/b" whose query has "t" 11 and "r" 0, in log order; a type "3" ping
    // carries a result, so it is listed as "3/" plus that result, e.g. "3/ok".
    std::vector<std::string> types;
    for (const Json::Value& ping : sim().Requests("/b")) {
      const Json::Value& query = ping["query"];
      if (query["t"].asString() != "11" || query["r"].asString() != "0") continue;
      std::string type = query["type"].asString();
      if (type == "3") type += "/" + query["result"].asString();
      types.push_back(type);
    }
    return types;
  }
};

TEST_F(ProductionJourneyTest, FinishedOutputIsPingedListedAndUploaded) {
  LoadClient(false);
  const fs::path out = work() / "成品";
  fs::create_directories(out);
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(
        DropOnEditor(editor, {Picture("red.png", 0xFFFF0000), Picture("blue.png", 0xFF0000FF)}));
    // The colon in the typed name becomes "-", which gives the video path checked below.
    ASSERT_TRUE(Output(editor, L"我的:相册", out));
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return !MakerPings().empty(); }));
    // Exactly one maker ping, type 4, after the dialog is confirmed and before the output is
    // listed.
    EXPECT_EQ(MakerPings(), std::vector<std::string>{"4"});
    // The engine renders for real, so up to 300 seconds are allowed for the first production to
    // appear.
    ASSERT_TRUE(UiDriver::PumpUntil([] { return !Productions().empty(); },
                                    base::TimeDelta::FromSeconds(300)));
  }));
  const fs::path video = out / "我的-相册.mp4";
  ASSERT_EQ(Productions(), std::vector<std::wstring>{W(video)});
  ASSERT_TRUE(fs::exists(video));
  // The finished output adds a second ping, type 3 with result "ok".
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return MakerPings().size() == 2; }));
  EXPECT_EQ(MakerPings(), (std::vector<std::string>{"4", "3/ok"}));

  // The row in the my-videos tab.
  ASSERT_TRUE(ShowProductionsTab(MainWindow()));
  auto* list =
      dynamic_cast<DuiLib::CListUI*>(UiDriver::FindControl(MainWindow(), L"list_maker_production"));
  ASSERT_TRUE(list && list->GetCount() == 1);
  // A row's tag holds its logic object as an IPageLogic pointer; the dynamic_cast confirms it is a
  // production row.
  auto* row = dynamic_cast<IListItemMakerProduction*>(
      reinterpret_cast<IPageLogic*>(list->GetItemAt(0)->GetTag()));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->FindControl(L"title")->GetText(), L"我的-相册.mp4");
  const int64_t duration = row->GetRecord()->duration;
  EXPECT_GT(duration, 1000);
  // The shown text must equal DurationText of the record's own duration, so the row and its record
  // agree.
  EXPECT_EQ(row->FindControl(L"duration")->GetText(),
            ListItemMakerProduction::DurationText(duration));
  EXPECT_EQ(row->FindControl(L"maker")->GetText(), L"创作工具：电子相册");
  auto* cover = dynamic_cast<CImageControlUI*>(row->FindControl(L"cover_image"));
  ASSERT_TRUE(cover && cover->GetImage());
  UiDriver::SaveScreenshot(MainWindow(), (work() / "journey_row.png").string());

  Json::Value list_file;
  // The list file in the app root must hold one entry matching the video's path, size on disk,
  // duration and maker source.
  ASSERT_TRUE(os::ParseJson(ReadTextFile(AppRoot() / "mv_output.json"), &list_file));
  ASSERT_EQ(list_file.size(), 1u);
  EXPECT_EQ(list_file[0]["fullPath"].asString(), video.string());
  EXPECT_EQ(list_file[0]["fileSize"].asInt64(), static_cast<int64_t>(fs::file_size(video)));
  EXPECT_EQ(list_file[0]["duration"].asInt64(), duration);
  EXPECT_EQ(list_file[0]["source"].asString(), "电子相册");

  // Uploaded from its row: the form, OK, the row leaves, and the platform
  // assembles the very file.
  bool formed = false;
  // Armed before the click; `formed` turns true once the form was filled and confirmed.
  ConfirmNextUploadForm(&formed, &FillAndConfirm);
  DuiLib::CControlUI* upload = row->FindControl(L"btn_upload");
  const RECT r = upload->GetPos();
  // Clicks the centre of the row's upload button, taking the GetPos rectangle as coordinates in
  // the list's window.
  ASSERT_TRUE(UiDriver::ClickAt(UiDriver::WindowOf(MainWindow(), L"list_maker_production"),
                                POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
  // The row must leave the list once the upload is accepted, and the list file then holds no
  // entries.
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return formed && list->GetCount() == 0; }, kSlow));
  EXPECT_TRUE(Productions().empty());
  ASSERT_TRUE(os::ParseJson(ReadTextFile(AppRoot() / "mv_output.json"), &list_file));
  EXPECT_EQ(list_file.size(), 0u);
  // The simulated platform records the video once the upload is assembled; up to 180 seconds are
  // allowed.
  ASSERT_TRUE(
      UiDriver::PumpUntil([&] { return SimState("platform/state.json")["videos"].size() == 1; },
                          base::TimeDelta::FromSeconds(180)));
  const std::string fileId = SimState("platform/state.json")["videos"][0]["fileId"].asString();
  // Matching MD5 sums show the platform received the very bytes of the output file.
  EXPECT_EQ(Md5Of(sim().data_dir() / "upload" / fileId / "file"), Md5Of(video));
}

}  // namespace
}  // namespace zl::test
