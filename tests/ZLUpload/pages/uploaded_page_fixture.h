// The uploaded-videos page's tests: the page through the real plug-ins
// against the simulator, videos placed with its control route.
#pragma once

#include <json/json.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ZLMain/IMainOperation.h"
#include "ZLUpload/Page/IListItemUploaded.h"
#include "ZLUpload/Page/UploadedVideo.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/skindo/controls/check_box.h"
#include "tests/ZLUpload/pages/upload_pages_fixture.h"
#include "tests/support/ui_driver.h"

namespace zl::test {

inline constexpr char kListPath[] = "/api/ugc/videoListForUgc";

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

  // Clicks `name` and waits for the list request the click sends; the count
  // is taken before the click, whose request may be logged before it returns.
  bool ClickForList(const wchar_t* name) {
    const size_t before = ListQueries().size();
    return Click(name) && WaitForLists(before + 1);
  }

  void Reload() {
    GetSharedObject<IMainOperation>("MainOperation")
        ->NotifyPage(L"page_uploaded.xml", L"UploadComplete", 0);
  }

  std::set<std::string> SimVideoIds() const {
    std::set<std::string> ids;
    const Json::Value state = SimState("platform/state.json");
    for (const Json::Value& video : state["videos"]) ids.insert(video["fileId"].asString());
    return ids;
  }

  // Reloads while a modal window is open and waits for the new rows.
  void ReloadNow() {
    const size_t before = ListQueries().size();
    Reload();
    WaitForLists(before + 1);
  }

  // Answers the next delete box with Yes; `meanwhile` runs first, with the box open.
  void ConfirmDelete(const std::function<void()>& meanwhile = nullptr) {
    UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"wnd_msgbox.xml"); },
                         [=](HWND box) {
                           EXPECT_EQ(UiDriver::FindControl(box, L"content")->GetText(),
                                     L"删除后会同步删除服务器上的文件，确定要删除吗？");
                           if (meanwhile) meanwhile();
                           UiDriver::Click(box, L"btn1");
                         });
  }

  void TypePage(const std::wstring& text) {
    DuiLib::CControlUI* edit = UiDriver::FindControl(MainWindow(), L"edit_page");
    edit->SetText(text);
  }
};

}  // namespace zl::test
