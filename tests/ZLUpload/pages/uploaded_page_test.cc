// The uploaded-videos page through the real plug-ins against the simulator:
// the list, paging, the status filter, row states, covers, deletion and
// complaints; videos are placed with the simulator's control route.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "ZLMain/IMainOperation.h"
#include "ZLUpload/Page/IListItemUploaded.h"
#include "ZLUpload/Page/UploadedVideo.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/controls/combo.h"
#include "platform/skindo/controls/label.h"
#include "platform/skindo/controls/list.h"
#include "platform/skindo/controls/option.h"
#include "tests/ZLUpload/pages/uploaded_page_fixture.h"
#include "tests/support/ui_driver.h"
#include "tests/support/wait.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

// Nine videos at four rows a page give 4, 4 and 1 rows, hence three pages; only v9 gets status 1,
// so the status-1 filter later finds exactly one video.
TEST_F(UploadedPageTest, PagesThroughNineVideosAndFiltersByStatus) {
  for (int i = 1; i <= 9; ++i)
    PutVideo("v" + std::to_string(i), Video("视频" + std::to_string(i), i == 9 ? 1 : 2));
  // Open makes the page's first list request, and the counts passed to WaitForLists run on from
  // it: the first Next is request 2 and Tail is request 3.
  Open();
  ASSERT_EQ(Rows().size(), 4u);
  EXPECT_EQ(Total(), L"共 3 页");
  EXPECT_EQ(Text(L"edit_page"), L"1");
  // Newest first.
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"视频9", L"视频8", L"视频7", L"视频6"}));
  // Rows()[1] is v8 in newest-first order; its duration comes from the fixture's Video record.
  EXPECT_EQ(Rows()[1]->FindControl(L"duration")->GetText(), L"时长: 01:02:05");

  ASSERT_TRUE(Click(L"btn_next"));
  ASSERT_TRUE(WaitForLists(2));
  EXPECT_EQ(Text(L"edit_page"), L"2");
  ASSERT_TRUE(Click(L"btn_tail"));
  ASSERT_TRUE(WaitForLists(3));
  // The last page holds what is left: 9 − 2 × 4 = 1 row.
  EXPECT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Text(L"edit_page"), L"3");

  // Jumps: 0 is page 1, past the end and negative numbers the last page.
  const struct {
    const wchar_t* typed;
    // Each ListQueries entry starts with the requested page number, so the expected page is
    // compared as text with the last entry.
    const char* page;
  } jumps[] = {{L"0", "1"}, {L"99", "3"}, {L"-2", "3"}, {L"2", "2"}};
  for (const auto& jump : jumps) {
    SCOPED_TRACE(base::WideToUTF8(jump.typed));
    // Counting from the current size ties each wait to exactly the one request this jump sends.
    const size_t before = ListQueries().size();
    TypePage(jump.typed);
    ASSERT_TRUE(Click(L"btn_jump"));
    ASSERT_TRUE(WaitForLists(before + 1));
    EXPECT_EQ(ListQueries().back(), jump.page);
  }

  // Two quick clicks: one request, the second waits for its answer. The
  // answer reaches the page only through the UI loop, which does not run
  // while the first request is awaited here.
  ASSERT_TRUE(ClickForList(L"btn_first"));
  // Returning to page 1 first gives the two Next clicks a known start, so the expected end is page
  // 2, not 3.
  const size_t before = ListQueries().size();
  ASSERT_TRUE(Click(L"btn_next"));
  ASSERT_TRUE(Click(L"btn_next"));
  // Only one request leaves while the first answer has not reached the page; the second click is
  // held, not dropped.
  ASSERT_TRUE(WaitUntil([&] { return ListQueries().size() > before; }));
  EXPECT_EQ(ListQueries().size(), before + 1) << "one in flight";
  // Once WaitForLists pumps the answer into the page, the held click sends its own request; it
  // still asks for page 2, because the page number had not moved when the click was taken.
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
  // Index 3 maps to status 7, which no video here has.
  ASSERT_TRUE(UiDriver::SelectComboItem(MainWindow(), L"combo_video_status", 3));
  ASSERT_TRUE(WaitForLists(before + 4));
  EXPECT_EQ(ListQueries().back(), "1 status=7");
  EXPECT_TRUE(Rows().empty());
  // An empty result gives zero pages and a page field of 0, and the bulk controls are disabled
  // because there is nothing to act on.
  EXPECT_EQ(Total(), L"共 0 页");
  EXPECT_EQ(Text(L"edit_page"), L"0");
  EXPECT_FALSE(UiDriver::FindControl(MainWindow(), L"btn_clear_all")->IsEnabled());
  EXPECT_FALSE(UiDriver::FindControl(MainWindow(), L"check_select_all")->IsEnabled());
  // Tail on zero pages asks for page 0 and keeps the status filter in the query.
  ASSERT_TRUE(Click(L"btn_tail"));
  ASSERT_TRUE(WaitForLists(before + 5));
  EXPECT_EQ(ListQueries().back(), "0 status=7");
}

// Checks are remembered by file id, not by row object, so a reload that builds new rows still
// shows them; the multi-delete button follows whether any video is checked.
TEST_F(UploadedPageTest, CheckedRowsStayCheckedAcrossAReload) {
  for (int i = 1; i <= 3; ++i) PutVideo("c" + std::to_string(i), Video("c" + std::to_string(i), 2));
  Open();
  ASSERT_EQ(Rows().size(), 3u);
  // Hidden while nothing is checked.
  EXPECT_FALSE(UiDriver::FindControl(MainWindow(), L"btn_delete_multi")->IsVisible());
  // The id is saved because Rows() after the reload returns different row objects.
  const std::wstring checkedId = Rows()[1]->GetVideo()->fileId;
  ASSERT_TRUE(ClickRow(Rows()[1], L"element_check"));
  // The click takes effect only after the UI loop runs, so the loop is pumped before visibility is
  // read.
  UiDriver::PumpUntilIdle();
  EXPECT_TRUE(UiDriver::FindControl(MainWindow(), L"btn_delete_multi")->IsVisible());

  // Reload sends the second list request, hence WaitForLists(2).
  Reload();
  ASSERT_TRUE(WaitForLists(2));
  ASSERT_EQ(Rows().size(), 3u);
  // Only the row whose file id matches the saved one comes back checked.
  for (IListItemUploaded* row : Rows())
    EXPECT_EQ(IsChecked(row), row->GetVideo()->fileId == checkedId);
  // The button stays visible because the checked set survived the reload.
  EXPECT_TRUE(UiDriver::FindControl(MainWindow(), L"btn_delete_multi")->IsVisible());

  // Select all checks every row; the box follows the rows.
  auto* all =
      dynamic_cast<DuiLib::CCheckBoxUI*>(UiDriver::FindControl(MainWindow(), L"check_select_all"));
  // With one row already checked, the click checks the rest rather than clearing that row.
  ASSERT_TRUE(Click(L"check_select_all"));
  UiDriver::PumpUntilIdle();
  EXPECT_TRUE(all->GetCheck());
  for (IListItemUploaded* row : Rows()) EXPECT_TRUE(IsChecked(row));
}

// Six videos leave d2 and d1 on page 2, which delete-all later brings forward.
TEST_F(UploadedPageTest, DeletesOneCheckedAndAllOnThePlatform) {
  for (int i = 1; i <= 6; ++i) PutVideo("d" + std::to_string(i), Video("d" + std::to_string(i), 2));
  Open();
  ASSERT_EQ(Rows().size(), 4u);  // d6 d5 d4 d3

  // Delete one: a reload while the box is open replaces every row (a new
  // video d7 comes first); Yes still deletes d5 and only d5.
  ConfirmDelete([&] {
    // Runs while the confirm box is up, before Yes is pressed: putting d7 and reloading means the
    // row behind the box no longer exists.
    PutVideo("d7", Video("d7", 2));
    ReloadNow();
  });
  // The delete has to stay bound to d5's id, because by the time Yes is pressed the clicked row
  // object has been replaced.
  ASSERT_TRUE(ClickRow(RowOf(L"d5"), L"btn_del"));
  // The simulator's own video set shows that the delete request reached it.
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return !SimVideoIds().count("d5"); }));
  EXPECT_EQ(SimVideoIds(), (std::set<std::string>{"d1", "d2", "d3", "d4", "d6", "d7"}));
  // After d5 goes, page 1 refills from the next page: d7 d6 d4 d3.
  ASSERT_TRUE(UiDriver::PumpUntil([&] {
    return Titles() == std::vector<std::wstring>{L"d7", L"d6", L"d4", L"d3"};
  }));

  // Delete the checked: their rows go at once, even when the reload fails.
  ASSERT_TRUE(ClickRow(RowOf(L"d6"), L"element_check"));
  ASSERT_TRUE(ClickRow(RowOf(L"d3"), L"element_check"));
  UiDriver::PumpUntilIdle();
  // A fault on the list path answers 503, so the reload that follows the multi-delete fails.
  Json::Value fail(Json::objectValue);
  fail["path"] = kListPath;
  fail["fail"] = 503;
  ASSERT_TRUE(sim().AddFault(fail));
  // Without a callback, ConfirmDelete just answers Yes to the next box.
  ConfirmDelete();
  const size_t before = ListQueries().size();
  ASSERT_TRUE(Click(L"btn_delete_multi"));
  // Read right after the click, before any reload could answer: the checked rows were removed
  // locally.
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"d7", L"d4"}));
  ASSERT_TRUE(WaitForLists(before + 1));
  // The failed reload leaves the locally pruned list in place rather than clearing it.
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"d7", L"d4"}));
  EXPECT_EQ(SimVideoIds(), (std::set<std::string>{"d1", "d2", "d4", "d7"}));
  // The deleted videos leave the checked set, so the button hides.
  EXPECT_FALSE(UiDriver::FindControl(MainWindow(), L"btn_delete_multi")->IsVisible());
  // Removing the fault lets the delete-all reload succeed.
  ASSERT_TRUE(sim().ClearFaults());

  // Delete all shown: d7 and d4 go; the reload shows the rest.
  ConfirmDelete();
  ASSERT_TRUE(Click(L"btn_clear_all"));
  // Delete-all empties the page at once; rows come back only through the reload.
  EXPECT_TRUE(Rows().empty());
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return Rows().size() == 2; }));
  EXPECT_EQ(SimVideoIds(), (std::set<std::string>{"d1", "d2"}));
  // Only d2 and d1 remain, newest first.
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"d2", L"d1"}));
}

// A rejected video offers a complaint; sending one moves it to accepted on the platform, while a
// refusal or an unreadable answer ends in a message box.
TEST_F(UploadedPageTest, ComplaintAboutARejectedVideo) {
  Json::Value rejected = Video("r1", 3);
  rejected["checkReason"] = "0x0250003";
  PutVideo("r1", rejected);  // no "complainStatus": no complaint yet
  PutVideo("r2", Video("r2", 3));
  PutVideo("r3", Video("r3", 3));
  Open();
  ASSERT_EQ(Rows().size(), 3u);
  IListItemUploaded* row = RowOf(L"r1");
  // Status 3 without a complaint shows as rejected, with the reason line and a complaint button.
  EXPECT_EQ(row->FindControl(L"audit_result")->GetText(), L"审核未通过");
  EXPECT_EQ(row->FindControl(L"msg")->GetText(), L"原因：输入格式不支持");
  EXPECT_TRUE(row->FindControl(L"btn_complain")->IsVisible());

  // The dialog: 200 characters at most, OK only with a reason; a reload
  // while it is open replaces the row.
  bool seen = false;
  // WhenWindow runs the handler once a window with this title appears; the handler drives the
  // dialog while ClickRow below is still inside the click.
  UiDriver::WhenWindow(
      [] { return UiDriver::FindWindowByTitle(L"wnd_upload_complain.xml"); },
      [&](HWND dialog) {
        seen = true;
        EXPECT_EQ(UiDriver::FindControl(dialog, L"char_count")->GetText(), L"0/200");
        DuiLib::CControlUI* ok = UiDriver::FindControl(dialog, L"btn_ok");
        EXPECT_FALSE(ok->IsEnabled());
        ASSERT_TRUE(UiDriver::Click(dialog, L"reason"));
        // Typing 201 characters stops at 200, and a reason at the cap still enables OK.
        UiDriver::TypeText(dialog, std::wstring(201, L'字'));
        EXPECT_EQ(UiDriver::FindControl(dialog, L"char_count")->GetText(), L"200/200");
        EXPECT_TRUE(ok->IsEnabled());
        // Emptying the field disables OK again.
        UiDriver::FindControl(dialog, L"reason")->SetText(L"");
        EXPECT_FALSE(ok->IsEnabled());
        UiDriver::TypeText(dialog, L"画面是原创");
        // The reload replaces r1's row while the dialog is open; the complaint must still go out
        // for r1.
        ReloadNow();
        UiDriver::Click(dialog, L"btn_ok");
      },
      kSlow);
  ASSERT_TRUE(ClickRow(row, L"btn_complain"));
  // seen is already true after the click because the dialog ran within it.
  EXPECT_TRUE(seen);
  // The reload after sending shows complaint status 0 as "申诉已受理", and the complaint button hides,
  // as the state table below also expects.
  ASSERT_TRUE(UiDriver::PumpUntil([&] {
    IListItemUploaded* now = RowOf(L"r1");
    return now && now->FindControl(L"audit_result")->GetText() == L"申诉已受理";
  }));
  EXPECT_FALSE(RowOf(L"r1")->FindControl(L"btn_complain")->IsVisible());
  // The simulator's state file shows what the platform stored: the typed reason and complaint
  // status 0.
  const Json::Value state = SimState("platform/state.json");
  bool found = false;
  for (const Json::Value& video : state["videos"]) {
    if (video["fileId"].asString() != "r1") continue;
    found = true;
    EXPECT_EQ(video["fields"]["complainDesc"].asString(), "画面是原创");
    EXPECT_EQ(video["fields"]["complainStatus"].asInt(), 0);
  }
  EXPECT_TRUE(found);

  // A refused complaint: the platform's message in a box.
  Json::Value moved(Json::objectValue);
  moved["tvid"] = "0000ff";  // the row still holds the old one
  PutVideo("r2", moved);
  UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"wnd_upload_complain.xml"); },
                       [](HWND dialog) {
                         UiDriver::Click(dialog, L"reason");
                         UiDriver::TypeText(dialog, L"理由");
                         UiDriver::Click(dialog, L"btn_ok");
                       });
  std::wstring content;
  // AnswerBox records the text of the next message box into content.
  AnswerBox(&content, true);
  ASSERT_TRUE(ClickRow(RowOf(L"r2"), L"btn_complain"));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return !content.empty(); }));
  // The platform's refusal message follows the "申诉失败: " prefix.
  EXPECT_EQ(content, L"申诉失败: 申诉不符合条件");
  // A refused complaint leaves the row rejected.
  EXPECT_EQ(RowOf(L"r2")->FindControl(L"audit_result")->GetText(), L"审核未通过");

  // An answer that is not JSON.
  Json::Value broken(Json::objectValue);
  broken["path"] = "/api/complain/webcomit";
  // nonJson makes the complaint route answer with a body that is not JSON.
  broken["nonJson"] = true;
  ASSERT_TRUE(sim().AddFault(broken));
  UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"wnd_upload_complain.xml"); },
                       [](HWND dialog) {
                         UiDriver::Click(dialog, L"reason");
                         UiDriver::TypeText(dialog, L"理由");
                         UiDriver::Click(dialog, L"btn_ok");
                       });
  content.clear();
  AnswerBox(&content, true);
  ASSERT_TRUE(ClickRow(RowOf(L"r3"), L"btn_complain"));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return !content.empty(); }));
  // An unparsable answer is reported with the timeout text rather than a message of its own.
  EXPECT_EQ(content, L"申诉失败: 申诉请求超时");
}

// Every state a row can show, from the platform's fields.
TEST_F(UploadedPageTest, RowShowsStateColourButtonsAndReason) {
  constexpr uint32_t kGreen = 0xFF23D41E;
  constexpr uint32_t kOrange = 0xFFFFA729;
  constexpr uint32_t kRed = 0xFFF34E4E;
  // kNoKey leaves complainStatus out of the record; kNotInteger stores the string "0", which the
  // row treats like a missing key (compare s3none and s3text).
  constexpr int kNoKey = -1;
  constexpr int kNotInteger = -2;
  // Each case holds one video's platform fields and what its row must show: status text, colour,
  // complaint button and reason line.
  const struct Case {
    const char* id;
    int fileStatus;
    int complainStatus;
    const char* checkReason;
    const wchar_t* text;
    uint32_t colour;
    bool complain;
    const wchar_t* msg;
  } cases[] = {
      {"s1", 1, kNoKey, "", L"发布中", kOrange, false, L""},
      {"s2", 2, kNoKey, "", L"发布成功", kGreen, false, L""},
      {"s3none", 3, kNoKey, "", L"审核未通过", kRed, true, L""},
      {"s3text", 3, kNotInteger, "", L"审核未通过", kRed, true, L""},
      {"s3c0", 3, 0, "", L"申诉已受理", kOrange, false, L""},
      {"s3c1", 3, 1, "", L"发布成功", kGreen, false, L""},
      {"s3c2", 3, 2, "", L"申诉未通过", kRed, false, L""},
      {"s3c3", 3, 3, "涉嫌违规", L"审核未通过", kRed, true, L"原因：涉嫌违规"},
      {"s4", 4, kNoKey, "", L"视频不存在", kRed, false, L""},
      {"s5", 5, kNoKey, "", L"上传失败", kRed, false, L"原因：视频状态码：5"},
      {"s7", 7, kNoKey, "", L"上传失败", kRed, false, L""},
      {"s8", 8, kNoKey, "0x0250006", L"审核中", kOrange, false, L"原因：无法获取视频长度"},
      {"s10", 10, kNoKey, "0x02500031", L"转码中", kOrange, false, L"原因：0x02500031"},
      {"s11", 11, kNoKey, "0x0250004", L"上传失败", kRed, false, L"原因：输入文件损坏"},
      {"s13", 13, kNoKey, "", L"版权下线", kRed, false, L""},
      {"s20", 20, kNoKey, "", L"视频下线", kRed, false, L""},
      {"s31", 31, kNoKey, "", L"违规已删除", kRed, false, L""},
  };
  for (const Case& c : cases) {
    Json::Value fields = Video(c.id, c.fileStatus);
    fields["checkReason"] = c.checkReason;
    // Negative sentinels are never written as numbers.
    if (c.complainStatus >= 0) fields["complainStatus"] = c.complainStatus;
    if (c.complainStatus == kNotInteger) fields["complainStatus"] = "0";
    PutVideo(c.id, fields);
  }
  Open();
  // A picture of the first page, where one is asked for.
  if (const char* shot = getenv("ZL_UPLOADED_PAGE_SHOT"))
    UiDriver::SaveScreenshot(MainWindow(), shot);
  // Five pages of four: every row, read page by page.
  std::map<std::wstring, IListItemUploaded*> seen;
  std::map<std::wstring, Case> expected;
  for (const Case& c : cases) expected.emplace(base::UTF8ToWide(c.id), c);
  // Seventeen cases at four per page fill five pages: 4, 4, 4, 4 and 1.
  for (int page = 1; page <= 5; ++page) {
    SCOPED_TRACE(page);
    for (IListItemUploaded* row : Rows()) {
      const std::wstring id = row->GetVideo()->fileId;
      SCOPED_TRACE(base::WideToUTF8(id));
      // Every row shown must be one of the planted cases; anything else stops this page's checks.
      ASSERT_TRUE(expected.count(id));
      const Case& c = expected.at(id);
      auto* audit = dynamic_cast<DuiLib::CLabelUI*>(row->FindControl(L"audit_result"));
      EXPECT_EQ(audit->GetText(), c.text);
      EXPECT_EQ(audit->GetTextColor(), c.colour);
      EXPECT_EQ(row->FindControl(L"btn_complain")->IsVisible(), c.complain);
      EXPECT_EQ(row->FindControl(L"msg")->GetText(), c.msg);
      // The edit button shows only for status 2.
      EXPECT_EQ(row->FindControl(L"btn_edit")->IsVisible(), c.fileStatus == 2);
      EXPECT_TRUE(row->FindControl(L"btn_edit")->IsEnabled()) << "the user's own video";
      seen[id] = row;
    }
    if (page < 5) {
      ASSERT_TRUE(ClickForList(L"btn_next"));
    }
  }
  // Every case was seen once across the pages, seventeen ids in all.
  EXPECT_EQ(seen.size(), std::size(cases));
}

// Covers are fetched in their 160×90 form and kept on disk; the private flag follows
// privatePolicy, and clicks on the cover and on the website button hand URLs to the opener.
TEST_F(UploadedPageTest, PrivateMarkCoverAndTheWebsiteLink) {
  // Each URL the page opens is written to this file, one per line, as the loop below reads it.
  const fs::path opened = InstallFakeUrlOpener();
  // A cover on the platform; the page asks for its small form.
  const fs::path covers = sim().data_dir() / "upload" / "covers";
  fs::create_directories(covers);
  // The generated cover is 160×90, the same size the page asks for.
  ASSERT_TRUE(
      RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=160x90:d=0.1",
                  "-frames:v", "1", (covers / "00112233aabbccdd.png").string()}));
  Json::Value open = Video("public", 2);
  open["img"] = sim().Url("/upload/covers/00112233aabbccdd.png");
  open["pageUrl"] = "http://127.0.0.1:1/v_public.html";
  PutVideo("p1", open);
  Json::Value hidden = Video("private", 2);
  // privatePolicy 2 is the value that shows the private mark; p1 leaves it unset.
  hidden["privatePolicy"] = 2;
  PutVideo("p2", hidden);
  Open();
  // The cover arrives in the background, and info.cover holds a local file path once it is there.
  ASSERT_TRUE(UiDriver::PumpUntil([&] {
    IListItemUploaded* row = RowOf(L"p1");
    return row && !row->GetVideo()->info.cover.empty();
  }));
  // The local file matches the source picture byte for byte.
  EXPECT_EQ(Md5Of(base::WideToUTF8(RowOf(L"p1")->GetVideo()->info.cover)),
            Md5Of(covers / "00112233aabbccdd.png"));
  EXPECT_FALSE(RowOf(L"p1")->FindControl(L"private_flag")->IsVisible());
  EXPECT_TRUE(RowOf(L"p2")->FindControl(L"private_flag")->IsVisible());
  // Reloads use the cover on disk.
  ReloadNow();
  ReloadNow();
  // Two reloads and one request for the small form: the file on disk is reused.
  EXPECT_EQ(sim().Requests("/upload/covers/00112233aabbccdd_160_90.png").size(), 1u);
  EXPECT_FALSE(RowOf(L"p1")->GetVideo()->info.cover.empty());

  // The cover of a published video opens its page.
  ASSERT_TRUE(ClickRow(RowOf(L"p1"), L"cover_image"));
  // The opener file appears once the first URL is handed over.
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return fs::exists(opened); }));
  ASSERT_TRUE(Click(L"btn_to_web_uploaded"));
  std::vector<std::string> links;
  ASSERT_TRUE(UiDriver::PumpUntil([&] {
    links.clear();
    std::ifstream in(opened);
    for (std::string line; std::getline(in, line);) links.push_back(line);
    // The website button adds the second line.
    return links.size() == 2;
  }));
  EXPECT_EQ(links[0], "http://127.0.0.1:1/v_public.html");
  // The website link leads, through the token sign-in, to "/u/video".
  const std::string page = OpenInBrowser(links[1]);
  EXPECT_NE(page.find("的视频</h1><ul><li>"), std::string::npos) << page;
  EXPECT_NE(page.find("<li>public</li>"), std::string::npos) << page;
}

}  // namespace
}  // namespace zl::test
