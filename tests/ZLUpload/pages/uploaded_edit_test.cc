// The information form on a published video, from the uploaded-videos page:
// the upload road continued (duration, edit, rejection, complaint,
// deletion), the platform's refusals, a form closed while the change runs,
// and the edit button of another user's video.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ZLUpload/Page/IListItemUploaded.h"
#include "ZLUpload/Page/UploadedVideo.h"
#include "platform/fundo/strings.h"
#include "tests/ZLUpload/pages/uploaded_page_fixture.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

constexpr char kChangePath[] = "/api/ugc/info";
constexpr wchar_t kForm[] = L"wnd_upload_info_edit.xml";

class UploadedEditTest : public UploadedPageTest {
 protected:
  HWND Form() const { return UiDriver::FindWindowByTitle(kForm); }

  // Opens the form of `row` (a modal loop); `action` runs with it.
  void EditRow(IListItemUploaded* row, const std::function<void(HWND form)>& action) {
    bool seen = false;
    UiDriver::WhenWindow([this] { return Form(); },
                         [&](HWND form) {
                           seen = true;
                           action(form);
                         },
                         kSlow);
    ASSERT_TRUE(ClickRow(row, L"btn_edit"));
    EXPECT_TRUE(seen);
  }

  // The platform's record of one video.
  Json::Value SimFields(const std::string& fileId) const {
    const Json::Value state = SimState("platform/state.json");
    for (const Json::Value& video : state["videos"])
      if (video["fileId"].asString() == fileId) return video["fields"];
    return Json::Value();
  }

  static bool Enabled(HWND form, const wchar_t* name) {
    DuiLib::CControlUI* control = UiDriver::FindControl(form, name);
    return control && control->IsEnabled();
  }
  static bool Visible(HWND form, const wchar_t* name) {
    DuiLib::CControlUI* control = UiDriver::FindControl(form, name);
    return control && control->IsVisible();
  }
};

// A clip uploaded through the queue, then looked after on the uploaded page.
TEST_F(UploadedEditTest, UploadedClipIsEditedRejectedComplainedAboutAndDeleted) {
  const fs::path clip = MakeClip(work() / "road.mp4", 4.0);
  LoadClient();
  ASSERT_TRUE(DropOnQueue({clip}, FillAndConfirm));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return SimVideoIds().size() == 1; }, kSlow));
  const std::string fileId = *SimVideoIds().begin();
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return ShowMyVideos(); }));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return RowOf(base::UTF8ToWide(fileId)) != nullptr; }));
  IListItemUploaded* row = RowOf(base::UTF8ToWide(fileId));
  EXPECT_EQ(row->FindControl(L"title")->GetText(), L"road");
  // The duration the platform read from the assembled file.
  EXPECT_EQ(row->FindControl(L"duration")->GetText(), L"时长: 00:00:04");
  EXPECT_EQ(row->FindControl(L"audit_result")->GetText(), L"发布成功");
  ASSERT_TRUE(row->FindControl(L"btn_edit")->IsVisible());

  // Edit: the form opens on the video's values; cover, category and
  // behaviour are locked; OK sends the change and closes after "A00000".
  std::wstring box;
  AnswerBox(&box, true);
  const size_t lists = ListQueries().size();
  EditRow(row, [&](HWND form) {
    EXPECT_EQ(UiDriver::FindControl(form, L"btn_run")->GetText(), L"修改");
    EXPECT_EQ(UiDriver::FindControl(form, L"edit_name")->GetText(), L"road");
    for (const wchar_t* locked : {L"select_cover", L"edit_classify", L"edit_type"})
      EXPECT_FALSE(Enabled(form, locked)) << base::WideToUTF8(locked);
    for (const wchar_t* hidden : {L"select_template", L"saveas_template"})
      EXPECT_FALSE(Visible(form, hidden)) << base::WideToUTF8(hidden);
    UiDriver::FindControl(form, L"edit_name")->SetText(L"road edited");
    UiDriver::FindControl(form, L"edit_desc")->SetText(L"新的简介");
    UiDriver::FindControl(form, L"edit_normal_tags")->SetText(L"改过 标签");
    EXPECT_TRUE(UiDriver::Click(form, L"btn_run"));
    // Closed only once the platform accepted.
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return !Form(); }));
  });
  EXPECT_EQ(box, L"修改成功");
  Json::Value fields = SimFields(fileId);
  EXPECT_EQ(fields["fileName"].asString(), "road edited");
  EXPECT_EQ(fields["description"].asString(), "新的简介");
  EXPECT_EQ(fields["tags"].asString(), "改过;标签");
  EXPECT_EQ(fields["fileType"].asString(), "1") << "the category stays";
  EXPECT_TRUE(WaitForLists(lists + 1)) << "the page reloads";
  ASSERT_TRUE(UiDriver::PumpUntil([&] {
    IListItemUploaded* now = RowOf(base::UTF8ToWide(fileId));
    return now && now->FindControl(L"title")->GetText() == L"road edited";
  }));

  // Rejected on the platform: the reload offers the complaint.
  Json::Value rejected(Json::objectValue);
  rejected["fileStatus"] = 3;
  PutVideo(fileId, rejected);
  ReloadNow();
  row = RowOf(base::UTF8ToWide(fileId));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->FindControl(L"audit_result")->GetText(), L"审核未通过");
  ASSERT_TRUE(row->FindControl(L"btn_complain")->IsVisible());
  UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"wnd_upload_complain.xml"); },
                       [](HWND dialog) {
                         UiDriver::FindControl(dialog, L"reason")->SetText(L"画面是我自己拍的");
                         UiDriver::Click(dialog, L"btn_ok");
                       });
  ASSERT_TRUE(ClickRow(row, L"btn_complain"));
  ASSERT_TRUE(UiDriver::PumpUntil([&] {
    IListItemUploaded* now = RowOf(base::UTF8ToWide(fileId));
    return now && now->FindControl(L"audit_result")->GetText() == L"申诉已受理";
  }));
  EXPECT_EQ(SimFields(fileId)["complainDesc"].asString(), "画面是我自己拍的");

  // Deleted: gone from the platform and the list.
  ConfirmDelete();
  ASSERT_TRUE(ClickRow(RowOf(base::UTF8ToWide(fileId)), L"btn_del"));
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return SimVideoIds().empty(); }));
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return Rows().empty(); }));
}

// The platform refuses a change, answers no JSON, or answers late.
TEST_F(UploadedEditTest, RefusalsKeepTheFormOpenAndALateAnswerIsDropped) {
  Json::Value video = Video("原来", 2);
  video["tags"] = "标签";
  PutVideo("e1", video);
  Open();
  ASSERT_EQ(Rows().size(), 1u);

  // A refused change: the platform's message (escapes decoded), the form
  // stays open with OK enabled, nothing changes.
  Json::Value refuse(Json::objectValue);
  refuse["path"] = kChangePath;
  refuse["code"] = "A00400";
  refuse["msg"] = "\\u6807\\u9898\\u4e0d\\u5408\\u89c4";  // 标题不合规, escaped
  refuse["count"] = 1;
  ASSERT_TRUE(sim().AddFault(refuse));
  Json::Value html(Json::objectValue);
  html["path"] = kChangePath;
  html["nonJson"] = true;
  html["count"] = 1;
  std::wstring first;
  std::wstring second;
  EditRow(Rows()[0], [&](HWND form) {
    UiDriver::FindControl(form, L"edit_name")->SetText(L"不合规的标题");
    AnswerBox(&first, true);
    UiDriver::Click(form, L"btn_run");
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return !first.empty(); }));
    UiDriver::PumpUntilIdle();
    EXPECT_TRUE(Form()) << "still open";
    EXPECT_EQ(SimFields("e1")["fileName"].asString(), "原来") << "refused: unchanged";
    EXPECT_TRUE(Enabled(form, L"btn_run"));
    // An answer that is not JSON.
    EXPECT_TRUE(sim().AddFault(html));
    AnswerBox(&second, true);
    UiDriver::Click(form, L"btn_run");
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return !second.empty(); }));
    UiDriver::PumpUntilIdle();
    EXPECT_TRUE(Form());
    UiDriver::Close(form, 0);
  });
  EXPECT_EQ(first, L"标题不合规");
  EXPECT_EQ(second, L"修改失败");

  // The user closes the form while the platform stalls: the late answer
  // finds no form (no box, no reload, no use of the freed page).
  Json::Value stall(Json::objectValue);
  stall["path"] = kChangePath;
  stall["latency"] = 2500;
  ASSERT_TRUE(sim().AddFault(stall));
  int boxes = 0;
  AnswerBox(nullptr, true, &boxes);
  const size_t lists = ListQueries().size();
  EditRow(Rows()[0], [&](HWND form) {
    UiDriver::FindControl(form, L"edit_name")->SetText(L"晚到的修改");
    UiDriver::Click(form, L"btn_run");
    EXPECT_FALSE(Enabled(form, L"btn_run")) << "OK waits for the answer";
    UiDriver::Close(form, 0);
  });
  EXPECT_FALSE(Form());
  EXPECT_FALSE(sim().WaitForRequests(kChangePath, 3, std::chrono::seconds(20)).empty());
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(1500));
  EXPECT_EQ(boxes, 0);
  EXPECT_EQ(ListQueries().size(), lists);
  // The platform took it; the page shows it at the next reload.
  EXPECT_EQ(SimFields("e1")["fileName"].asString(), "晚到的修改");
}

// A listed video whose item names another user cannot be edited; tags
// joined by semicolons reach the form as words; a reload while the form is
// open leaves it working on its copy.
TEST_F(UploadedEditTest, AnotherUsersVideoIsLockedAndTheFormKeepsItsCopyAcrossAReload) {
  Json::Value other = Video("别人的", 2);
  other["owner"] = uid();
  other["uid"] = "99999999";
  ASSERT_EQ(PostJson("/sim/videos/o1", other)["code"].asString(), "A00000");
  Json::Value mine = Video("自己的", 2);
  mine["fileType"] = "1";
  mine["tags"] = "一;二;三";
  PutVideo("m1", mine);
  Open();
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_FALSE(RowOf(L"o1")->FindControl(L"btn_edit")->IsEnabled());
  EXPECT_TRUE(RowOf(L"m1")->FindControl(L"btn_edit")->IsEnabled());
  std::wstring tags;
  EditRow(RowOf(L"m1"), [&](HWND form) {
    tags = UiDriver::FindControl(form, L"edit_normal_tags")->GetText();
    UiDriver::Close(form, 0);
  });
  EXPECT_EQ(tags, L"一 二 三");
  EXPECT_EQ(sim().Requests(kChangePath).size(), 0u) << "a closed form sends nothing";

  // A reload while the form is open replaces its row: the form works on its
  // own copy and the change still reaches the video.
  std::wstring box;
  AnswerBox(&box, true);
  EditRow(RowOf(L"m1"), [&](HWND form) {
    ReloadNow();
    UiDriver::FindControl(form, L"edit_name")->SetText(L"重载之后");
    UiDriver::Click(form, L"btn_run");
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return !Form(); }));
  });
  EXPECT_EQ(box, L"修改成功");
  EXPECT_EQ(SimFields("m1")["fileName"].asString(), "重载之后");
  EXPECT_EQ(SimFields("m1")["tags"].asString(), "一;二;三");
}

}  // namespace
}  // namespace zl::test
