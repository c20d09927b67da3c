// The uploaded-videos page through the real plug-ins against the simulator:
// the list, paging, the status filter, row states, covers, deletion and
// complaints; videos are placed with the simulator's control route.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "ZLMain/IMainOperation.h"
#include "ZLUpload/Page/IListItemUploaded.h"
#include "ZLUpload/Page/UploadedVideo.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/controls/combo.h"
#include "platform/skindo/controls/label.h"
#include "platform/skindo/controls/list.h"
#include "platform/skindo/controls/option.h"
#include "tests/ZLUpload/pages/upload_pages_fixture.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

constexpr char kListPath[] = "/api/ugc/videoListForUgc";

class UploadedPageTest : public UploadPagesTest {
 protected:
  // Creates or changes a video of the signed-in user.
  void PutVideo(const std::string& fileId, Json::Value fields) {
    fields["uid"] = uid();
    const Json::Value answer = PostJson("/sim/videos/" + fileId, fields);
    ASSERT_EQ(answer["code"].asString(), "A00000") << fileId;
  }

  static Json::Value Video(const std::string& title, int fileStatus) {
    Json::Value fields(Json::objectValue);
    fields["fileName"] = title;
    fields["fileStatus"] = fileStatus;
    fields["fileType"] = "1";
    fields["duration"] = 3725;
    return fields;
  }

  // Loads the client and shows the my-videos tab with the first page.
  void Open() {
    LoadClient();
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return ShowMyVideos(); }));
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return Total() != L"共 1 页" || !Rows().empty(); }));
    UiDriver::PumpUntilIdle();
  }

  std::vector<IListItemUploaded*> Rows() const { return UploadedRows(); }

  std::vector<std::wstring> Titles() const {
    std::vector<std::wstring> titles;
    for (IListItemUploaded* row : Rows()) titles.push_back(row->FindControl(L"title")->GetText());
    return titles;
  }

  std::wstring Text(const wchar_t* name) const {
    DuiLib::CControlUI* control = UiDriver::FindControl(MainWindow(), name);
    return control ? control->GetText() : L"<none>";
  }
  std::wstring Total() const { return Text(L"label_totalpage"); }

  bool Click(const wchar_t* name) { return UiDriver::Click(MainWindow(), name); }

  // Clicks a control of one row (the rows share their names).
  bool ClickRow(IListItemUploaded* row, const wchar_t* name) {
    DuiLib::CControlUI* control = row->FindControl(name);
    if (!control || !control->IsVisible()) return false;
    const RECT pos = control->GetPos();
    return UiDriver::ClickAt(UiDriver::WindowOf(MainWindow(), L"list_uploaded"),
                             POINT{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2});
  }

  IListItemUploaded* RowOf(const std::wstring& fileId) const {
    for (IListItemUploaded* row : Rows())
      if (row->GetVideo()->fileId == fileId) return row;
    return nullptr;
  }

  static bool IsChecked(IListItemUploaded* row) {
    auto* box = dynamic_cast<DuiLib::CCheckBoxUI*>(row->FindControl(L"element_check"));
    return box && box->GetCheck();
  }

  // The "page" (and "status") of every list request so far.
  std::vector<std::string> ListQueries() {
    std::vector<std::string> queries;
    for (const Json::Value& request : sim().Requests(kListPath)) {
      std::string query = request["query"]["page"].asString();
      if (request["query"].isMember("status"))
        query += " status=" + request["query"]["status"].asString();
      queries.push_back(query);
    }
    return queries;
  }

  // Waits for `count` list requests in all and for the page to settle.
  bool WaitForLists(size_t count) {
    const bool done = UiDriver::PumpUntil([&] { return ListQueries().size() >= count; });
    UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(300));
    return done;
  }

  void Reload() {
    GetSharedObject<IMainOperation>("MainOperation")
        ->NotifyPage(L"page_uploaded.xml", L"UploadComplete", 0);
  }

  void TypePage(const std::wstring& text) {
    DuiLib::CControlUI* edit = UiDriver::FindControl(MainWindow(), L"edit_page");
    edit->SetText(text);
  }
};

TEST_F(UploadedPageTest, PagesThroughNineVideosAndFiltersByStatus) {
  for (int i = 1; i <= 9; ++i)
    PutVideo("v" + std::to_string(i), Video("视频" + std::to_string(i), i == 9 ? 1 : 2));
  Open();
  ASSERT_EQ(Rows().size(), 4u);
  EXPECT_EQ(Total(), L"共 3 页");
  EXPECT_EQ(Text(L"edit_page"), L"1");
  // Newest first.
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"视频9", L"视频8", L"视频7", L"视频6"}));
  EXPECT_EQ(Rows()[1]->FindControl(L"duration")->GetText(), L"时长: 01:02:05");

  ASSERT_TRUE(Click(L"btn_next"));
  ASSERT_TRUE(WaitForLists(2));
  EXPECT_EQ(Text(L"edit_page"), L"2");
  ASSERT_TRUE(Click(L"btn_tail"));
  ASSERT_TRUE(WaitForLists(3));
  EXPECT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Text(L"edit_page"), L"3");

  // Jumps: 0 is page 1, past the end and negative numbers the last page.
  const struct {
    const wchar_t* typed;
    const char* page;
  } jumps[] = {{L"0", "1"}, {L"99", "3"}, {L"-2", "3"}, {L"2", "2"}};
  for (const auto& jump : jumps) {
    SCOPED_TRACE(base::WideToUTF8(jump.typed));
    const size_t before = ListQueries().size();
    TypePage(jump.typed);
    ASSERT_TRUE(Click(L"btn_jump"));
    ASSERT_TRUE(WaitForLists(before + 1));
    EXPECT_EQ(ListQueries().back(), jump.page);
  }

  // Two quick clicks: one request, the second waits for its answer.
  ASSERT_TRUE(Click(L"btn_first"));
  ASSERT_TRUE(WaitForLists(ListQueries().size() + 1));
  const size_t before = ListQueries().size();
  ASSERT_TRUE(Click(L"btn_next"));
  ASSERT_TRUE(Click(L"btn_next"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ListQueries().size(), before + 1) << "one in flight";
  ASSERT_TRUE(WaitForLists(before + 2));
  EXPECT_EQ(ListQueries().size(), before + 2);
  EXPECT_EQ(ListQueries().back(), "2");
  EXPECT_EQ(Text(L"edit_page"), L"2");

  // The filter: "发布中" is the status 1; "发布失败" finds nothing.
  ASSERT_TRUE(UiDriver::SelectComboItem(MainWindow(), L"combo_video_status", 1));
  ASSERT_TRUE(WaitForLists(before + 3));
  EXPECT_EQ(ListQueries().back(), "1 status=1");
  EXPECT_EQ(Titles(), std::vector<std::wstring>{L"视频9"});
  EXPECT_EQ(Total(), L"共 1 页");
  ASSERT_TRUE(UiDriver::SelectComboItem(MainWindow(), L"combo_video_status", 3));
  ASSERT_TRUE(WaitForLists(before + 4));
  EXPECT_EQ(ListQueries().back(), "1 status=7");
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(Total(), L"共 0 页");
  EXPECT_EQ(Text(L"edit_page"), L"0");
  EXPECT_FALSE(UiDriver::FindControl(MainWindow(), L"btn_clear_all")->IsEnabled());
  EXPECT_FALSE(UiDriver::FindControl(MainWindow(), L"check_select_all")->IsEnabled());
  ASSERT_TRUE(Click(L"btn_tail"));
  ASSERT_TRUE(WaitForLists(before + 5));
  EXPECT_EQ(ListQueries().back(), "0 status=7");
}

TEST_F(UploadedPageTest, CheckedRowsStayCheckedAcrossAReload) {
  for (int i = 1; i <= 3; ++i) PutVideo("c" + std::to_string(i), Video("c" + std::to_string(i), 2));
  Open();
  ASSERT_EQ(Rows().size(), 3u);
  EXPECT_FALSE(UiDriver::FindControl(MainWindow(), L"btn_delete_multi")->IsVisible());
  const std::wstring checkedId = Rows()[1]->GetVideo()->fileId;
  ASSERT_TRUE(ClickRow(Rows()[1], L"element_check"));
  UiDriver::PumpUntilIdle();
  EXPECT_TRUE(UiDriver::FindControl(MainWindow(), L"btn_delete_multi")->IsVisible());

  Reload();
  ASSERT_TRUE(WaitForLists(2));
  ASSERT_EQ(Rows().size(), 3u);
  for (IListItemUploaded* row : Rows())
    EXPECT_EQ(IsChecked(row), row->GetVideo()->fileId == checkedId);
  EXPECT_TRUE(UiDriver::FindControl(MainWindow(), L"btn_delete_multi")->IsVisible());

  // Select all checks every row; the box follows the rows.
  auto* all =
      dynamic_cast<DuiLib::CCheckBoxUI*>(UiDriver::FindControl(MainWindow(), L"check_select_all"));
  ASSERT_TRUE(Click(L"check_select_all"));
  UiDriver::PumpUntilIdle();
  EXPECT_TRUE(all->GetCheck());
  for (IListItemUploaded* row : Rows()) EXPECT_TRUE(IsChecked(row));
}

}  // namespace
}  // namespace zl::test
