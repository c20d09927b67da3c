// The feedback dialogs against the simulator's feedback service, on the
// shipped "ZLMain" skins in the headless window backend.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "ZLMain/Page/PageFeedback.h"
#include "ZLMain/Page/PageHostWnd.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLMain/sim_page_test.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

// Checks the feedback dialog end to end against the simulator. Each test arms UiDriver handlers
// before ShowFeedback opens the dialog modally; the handler types and clicks inside it, and once
// the modal call returns the test reads what the simulator received. A commit fetches a ticket
// from /f/b/p.html and then sends the report with that ticket to /f/b/s.html, after which the
// confirmation window shows and CloseConfirmationWhenShown closes and counts it. The tests cover
// the fields and the contact's key, the attached log and its size limit, disabled and repeated
// commits, failing replies, cancelling while a request is out, the join button and both ways the
// main page opens the dialog.
HWND FindFeedback() { return UiDriver::FindWindowByTitle(L"wnd_feedback.xml"); }
HWND FindFeedbackOK() { return UiDriver::FindWindowByTitle(L"wnd_feedback_ok.xml"); }

// Fixture on the simulator page test. confirmations_ is shared by every dialog a test opens, so
// checks against it count from the start of the test, not per dialog.
class FeedbackTest : public SimulatorPageTest {
 protected:
  // The reports the simulator keeps.
  Json::Value Reports() { return CallJson("GET", "/sim/feedback")["data"]; }

  // Types the texts into an open feedback dialog.
  static void Fill(HWND box, const std::wstring& content, const std::wstring& contact) {
    // A failed ASSERT here ends Fill only, not the test: the caller goes on with a box possibly
    // left untyped, and its own checks then fail.
    ASSERT_TRUE(UiDriver::Click(box, L"content"));
    UiDriver::TypeText(box, content);
    ASSERT_TRUE(UiDriver::Click(box, L"contact"));
    UiDriver::TypeText(box, contact);
  }

  // Closes the confirmation once it shows; counts how often it did.
  void CloseConfirmationWhenShown() {
    // Arms one watch. Each expected confirmation needs its own call, which is why the row loops
    // and the main-page test call this once per commit.
    UiDriver::WhenWindow(FindFeedbackOK, [this](HWND ok) {
      ++confirmations_;
      UiDriver::Click(ok, L"btn_close");
    });
  }

  int ShowFeedback(const std::string& userId, std::function<void(HWND)> action) {
    // The handler is armed first so that it is already waiting when ShowModal creates the window.
    // The modal result is returned: in these tests it is 1 after a sent report and 2 after
    // btn_cancel.
    UiDriver::WhenWindow(FindFeedback, std::move(action));
    return op_->ShowModal(L"ZLMain", L"wnd_feedback.xml", new PageFeedback(userId, "name"));
  }

  int confirmations_ = 0;
};

TEST_F(FeedbackTest, ReportHoldsEveryFieldWithTheContactUnderItsKey) {
  struct Row {
    const wchar_t* contact;
    const char* key;
  };
  // Only the mail address and the 11-digit number beginning with 1 get keys of their own. The
  // 11-digit number beginning with 2, the 10- and 9-digit numbers and the free text all go under
  // qq.
  const Row rows[] = {
      {L"li.hua@example.cn", "email"}, {L"13812345678", "phone"}, {L"23812345678", "qq"},
      {L"1381234567", "qq"},           {L"123456789", "qq"},      {L"微信 wx_88", "qq"},
  };
  int sent = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(base::WideToUTF8(row.contact));
    // Unique per row, so the log check below finds this row's line and not one from an earlier
    // row.
    const std::string marker = "before sending " + std::to_string(sent);
    CloseConfirmationWhenShown();
    const int result = ShowFeedback("uid-42", [&](HWND box) {
      auto* commit = UiDriver::FindControl(box, L"btn_commit");
      // Commit starts disabled and turns on only once both boxes hold text.
      EXPECT_FALSE(commit->IsEnabled());
      Fill(box, L"  上传卡住了 ", row.contact);
      EXPECT_TRUE(commit->IsEnabled());
      LOG(INFO) << marker;
      UiDriver::Click(box, L"btn_commit");
    });
    EXPECT_EQ(result, 1);
    // sent counts the rows so far. Each row must add exactly one confirmation and one report: for
    // the third row both counts must reach 3.
    EXPECT_EQ(confirmations_, ++sent);
    const Json::Value reports = Reports();
    ASSERT_EQ(reports.size(), static_cast<unsigned>(sent));
    // The simulator lists reports in arrival order, so this row's report is the last one.
    const Json::Value& report = reports[sent - 1];
    EXPECT_EQ(report[row.key].asString(), base::WideToUTF8(row.contact));
    // Only the row's own contact key may be present; the other two must be absent, not empty.
    for (const char* key : {"email", "phone", "qq"}) {
      if (std::string(key) != row.key) {
        EXPECT_FALSE(report.isMember(key)) << key;
      }
    }
    // Every report carries a 36-character ticket.
    EXPECT_EQ(report["ticket"].asString().size(), 36u);
    EXPECT_EQ(report["entry_class"].asString(), "KVUploader");
    EXPECT_EQ(report["fb_class"].asString(), "其他");
    EXPECT_EQ(report["kvpid"].asString(), "01013531010000000000");
    EXPECT_EQ(report["kvid"].asString(), "client-7f3a");
    EXPECT_EQ(report["user_id"].asString(), "uid-42");
    EXPECT_EQ(report["content"].asString(), "  上传卡住了 ");  // as typed
    EXPECT_EQ(report["format"].asString(), "json");
    // The log as it was when the report left: the line just logged is in it.
    const std::string log = report["fb_applog"].asString();
    EXPECT_NE(log.find(marker), std::string::npos);
    // The attached log must equal the start of the log file as read now. It is therefore a
    // snapshot taken when the report left, and lines logged later were only appended after it.
    EXPECT_EQ(log, ReadTextFile(log_file()).substr(0, log.size()));
    // Words for credentials must not appear anywhere in the attached log.
    for (const char* secret : {"password", "authcookie", "Cookie"})
      EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

TEST_F(FeedbackTest, BlankTextsKeepCommitDisabledAndAnEmptyUserIdIsSent) {
  CloseConfirmationWhenShown();
  EXPECT_EQ(ShowFeedback("",
                         [this](HWND box) {
                           auto* commit = UiDriver::FindControl(box, L"btn_commit");
                           // Whitespace only, in both boxes, counts as blank.
                           Fill(box, L" \t\n", L"  ");
                           EXPECT_FALSE(commit->IsEnabled());
                           UiDriver::Click(box, L"btn_commit");  // refused while disabled
                           // 200 ms gives a request started by the refused click time to reach the
                           // simulator before the empty check.
                           UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(200));
                           EXPECT_TRUE(sim_.Requests("/f/b/p.html").empty());
                           // Focus is still in the contact box after Fill, so this text is
                           // appended after its two spaces. That gives the email value with two
                           // leading spaces that is checked at the end.
                           UiDriver::TypeText(box, L"a@b.c");
                           EXPECT_FALSE(commit->IsEnabled());  // the content is still blank
                           ASSERT_TRUE(UiDriver::Click(box, L"content"));
                           UiDriver::TypeText(box, L"x");
                           EXPECT_TRUE(commit->IsEnabled());
                           UiDriver::Click(box, L"btn_commit");
                         }),
            1);
  const Json::Value reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  // user_id is sent even when it is empty, not left out.
  EXPECT_TRUE(reports[0].isMember("user_id"));
  EXPECT_EQ(reports[0]["user_id"].asString(), "");
  EXPECT_EQ(reports[0]["email"].asString(), "  a@b.c");
}

TEST_F(FeedbackTest, EscapedLogOfTheLimitOrMoreIsLeftOutAndTheRestSent) {
  // 174,763 spaces escape to 524,289 characters ("%20" each), with the
  // rest of the line more.
  LOG(INFO) << std::string(174763, ' ');
  // EscapedLog gives an empty string once the escaped log reaches the limit.
  EXPECT_EQ(PageFeedback::EscapedLog(), "");
  CloseConfirmationWhenShown();
  EXPECT_EQ(ShowFeedback("u",
                         [](HWND box) {
                           Fill(box, L"日志太长", L"qq10001");
                           UiDriver::Click(box, L"btn_commit");
                         }),
            1);
  const Json::Value reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  // Only the log is dropped; the content and the contact are still sent.
  EXPECT_FALSE(reports[0].isMember("fb_applog"));
  EXPECT_EQ(reports[0]["content"].asString(), "日志太长");
  // qq10001 is neither a mail address nor an 11-digit number, so it lands under qq.
  EXPECT_EQ(reports[0]["qq"].asString(), "qq10001");
}

TEST_F(FeedbackTest, LogTextEndsAtTheFirstByte0xFF) {
  // Puts a 0xFF byte in the middle of a log line.
  LOG(INFO) << "kept \xFF dropped";
  const std::string log = ReadTextFile(log_file());
  const std::string escaped = PageFeedback::EscapedLog();
  // The escaped log must equal the URL-escaped file text up to, but not including, the first 0xFF
  // byte. Everything after that byte is cut, including the rest of this line.
  EXPECT_EQ(escaped, nvane::url_escape(log.substr(0, log.find('\xFF'))));
  EXPECT_EQ(escaped.find("dropped"), std::string::npos);
  EXPECT_NE(escaped.find("kept"), std::string::npos);
}

TEST_F(FeedbackTest, SecondClickWhileBusySendsOneTicketRequest) {
  Json::Value slowTicket;
  slowTicket["path"] = "/f/b/p.html";
  // 400 ms keeps the ticket request open while the second click arrives.
  slowTicket["latency"] = 400;
  ASSERT_TRUE(sim_.AddFault(slowTicket));
  CloseConfirmationWhenShown();
  EXPECT_EQ(ShowFeedback("u",
                         [](HWND box) {
                           Fill(box, L"点两次", L"a@b.c");
                           UiDriver::Click(box, L"btn_commit");
                           // This click comes while the ticket request is out and must not start a
                           // second one.
                           UiDriver::Click(box, L"btn_commit");
                         }),
            1);
  EXPECT_EQ(sim_.Requests("/f/b/p.html").size(), 1u);
  EXPECT_EQ(sim_.Requests("/f/b/s.html").size(), 1u);
  EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(FeedbackTest, ReturnOnTheFocusedCommitButtonSendsOneReport) {
  CloseConfirmationWhenShown();
  EXPECT_EQ(ShowFeedback("u",
                         [](HWND box) {
                           Fill(box, L"回车提交", L"a@b.c");
                           UiDriver::FindControl(box, L"btn_commit")->SetFocus();
                           // Return on the focused commit button must act once, not through both
                           // the key handler and the button.
                           ASSERT_TRUE(UiDriver::PressKey(box, VK_RETURN));
                         }),
            1);
  EXPECT_EQ(confirmations_, 1);
  EXPECT_EQ(sim_.Requests("/f/b/p.html").size(), 1u);
  EXPECT_EQ(sim_.Requests("/f/b/s.html").size(), 1u);
  EXPECT_EQ(Reports().size(), 1u);
}

// Run with the leak checker: a refused confirmation is freed by its caller.
TEST_F(FeedbackTest, AConfirmationThatCannotBeMadeStillEndsTheDialog) {
  // Links the skin group without wnd_feedback_ok.xml, so the confirmation window cannot be
  // created. The report still goes out and the dialog still ends with 1.
  LinkSkinGroupWithout(skins_.path() / "ZLMain", "ZLMain", "wnd_feedback_ok.xml");
  EXPECT_EQ(ShowFeedback("u",
                         [](HWND box) {
                           Fill(box, L"没有确认页", L"a@b.c");
                           UiDriver::Click(box, L"btn_commit");
                         }),
            1);
  EXPECT_EQ(FindFeedbackOK(), nullptr);
  EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(FeedbackTest, FailedTicketOrReportReturnsToIdleWithTheTextsKept) {
  struct Row {
    const char* path;
    const char* what;  // the fault's key
    Json::Value value;
  };
  // Ticket failures are a 503, a dropped connection and a non-JSON body. Report failures are a
  // 500, a code other than success and a non-JSON body.
  const Row rows[] = {
      {"/f/b/p.html", "fail", 503},     {"/f/b/p.html", "drop", true},
      {"/f/b/p.html", "nonJson", true},  // an HTML page is no 36-character ticket
      {"/f/b/s.html", "fail", 500},     {"/f/b/s.html", "code", "E00500"},
      {"/f/b/s.html", "nonJson", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.path) + " " + row.what);
    // Clears the faults from the previous row first.
    ASSERT_TRUE(sim_.ClearFaults());
    Json::Value rule;
    rule["path"] = row.path;
    rule[row.what] = row.value;
    // With count 1 only the next request on this path is faulted, so the retry at the end of the
    // handler goes through.
    rule["count"] = 1;
    ASSERT_TRUE(sim_.AddFault(rule));
    // The count of requests seen before, so the wait below stops at this row's faulted request.
    const std::size_t before = sim_.Requests(row.path).size();
    CloseConfirmationWhenShown();
    const int result = ShowFeedback("u", [&](HWND box) {
      Fill(box, L"失败了", L"a@b.c");
      UiDriver::Click(box, L"btn_commit");
      // The reply comes through this loop: it keeps running while waiting.
      ASSERT_TRUE(UiDriver::PumpUntil([&] { return sim_.Requests(row.path).size() > before; }));
      // Pumps 300 ms more so the failed reply's handling can finish before the dialog is checked.
      UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(300));
      // Nothing shown, the dialog open with its texts, ready to send again.
      EXPECT_TRUE(::IsWindow(box));
      EXPECT_EQ(FindFeedbackOK(), nullptr);
      EXPECT_EQ(UiDriver::FindControl(box, L"content")->GetText(), L"失败了");
      EXPECT_EQ(UiDriver::FindControl(box, L"contact")->GetText(), L"a@b.c");
      UiDriver::Click(box, L"btn_commit");
    });
    // The retry sent the report, so each row still ends with 1.
    EXPECT_EQ(result, 1);
  }
  // One report a row, plus the one the service kept before its answer was
  // turned into HTML.
  EXPECT_EQ(Reports().size(), std::size(rows) + 1);
}

TEST_F(FeedbackTest, JoinOpensTheLinkAndCopiesTheButtonText) {
  // Shared by the dialog and the confirmation: both offer btn_join, and both must copy the text
  // and open the same link.
  const auto join = [this](HWND box) {
    // Removed first, so the wait below is for the file that this click writes.
    fs::remove(opened());
    auto* button = UiDriver::FindControl(box, L"btn_join");
    ASSERT_TRUE(UiDriver::Click(box, L"btn_join"));
    // Clicking copies the button's own text to the clipboard and changes its tooltip.
    EXPECT_EQ(DuiLib::GetClipboardText(), button->GetText());
    EXPECT_EQ(button->GetToolTip(), L"已复制");
    ASSERT_TRUE(UiDriver::PumpUntil([this] { return fs::exists(opened()); }));
    UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(50));
    // The opened link is the simulator's support-group page.
    EXPECT_EQ(ReadTextFile(opened()), sim_.Url("/support/group"));
  };
  // Joins from the confirmation too, then closes it. This confirmation closer does not add to
  // confirmations_.
  UiDriver::WhenWindow(FindFeedbackOK, [&](HWND ok) {
    join(ok);
    UiDriver::Click(ok, L"btn_close");
  });
  EXPECT_EQ(ShowFeedback("u",
                         [&](HWND box) {
                           join(box);
                           Fill(box, L"加群", L"a@b.c");
                           UiDriver::Click(box, L"btn_commit");
                         }),
            1);
  // Cancelled: 2, nothing sent.
  EXPECT_EQ(ShowFeedback("u", [](HWND box) { UiDriver::Click(box, L"btn_cancel"); }), 2);
  // Only the committed dialog sent a report; the cancelled one added none.
  EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(FeedbackTest, MainPageOpensTheDialogFromItsButtonAndFromTheNotification) {
  auto* main = new PageHostWnd(L"");
  ASSERT_TRUE(op_->CreateMainWindow(L"ZLMain", L"main.xml", main));
  // The main window's handle is read from the share data manager after CreateMainWindow has
  // succeeded.
  const auto mainWnd = static_cast<HWND>(getShareDataManager()->Get("MainWnd"));
  ASSERT_NE(mainWnd, nullptr);
  const auto send = [](const wchar_t* content) {
    return [content](HWND box) {
      Fill(box, content, L"a@b.c");
      UiDriver::Click(box, L"btn_commit");
    };
  };
  // Each path gets its own confirmation closer and its own dialog handler, armed before that path
  // is triggered.
  CloseConfirmationWhenShown();
  UiDriver::WhenWindow(FindFeedback, send(L"从按钮"));
  ASSERT_TRUE(UiDriver::Click(mainWnd, L"btn_feedback"));
  CloseConfirmationWhenShown();
  UiDriver::WhenWindow(FindFeedback, send(L"从通知"));
  // The page notification named Feedback opens the same dialog as the button does.
  op_->NotifyPage(L"main.xml", L"Feedback", 0);
  // No modal result is waited on here, so the loop runs until both windows are gone before the
  // reports are read.
  UiDriver::PumpUntil([] { return FindFeedback() == nullptr && FindFeedbackOK() == nullptr; });
  const Json::Value reports = Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0]["content"].asString(), "从按钮");
  EXPECT_EQ(reports[1]["content"].asString(), "从通知");
  // Nobody signed in: an empty user id.
  EXPECT_EQ(reports[1]["user_id"].asString(), "");
  // Removes the MainWnd entry from the share data manager before the test ends.
  getShareDataManager()->Unregister("MainWnd");
}

TEST_F(FeedbackTest, ServiceTakesATicketOnceAndChecksTheFields) {
  nvane::Client* client = nvane::GetNetvaneFactory()->GetSyncClient();
  // Posts the form when one is given, otherwise sends the task without one. A reply whose reader
  // is not a string reader gives an empty string.
  const auto call = [&](const std::string& path, const std::map<std::string, std::string>* form) {
    std::unique_ptr<nvane::Task> task(client->CreateTask(sim_.Url(path), {}));
    if (form) task->SetPostForm(*form);
    EXPECT_TRUE(client->Send(task.get()));
    auto* answer = dynamic_cast<nvane::ResponseAsString*>(task->GetReader());
    return answer ? answer->GetString() : std::string();
  };
  // A body that fails to parse leaves reply null and gives an empty code.
  const auto code = [](const std::string& text) {
    Json::Value reply;
    Json::Reader().parse(text, reply);
    return reply["code"].asString();
  };
  // A form the service accepts. Each row changes or removes one field of it.
  const std::map<std::string, std::string> good = {{"entry_class", "KVUploader"},
                                                   {"kvpid", "01013531010000000000"},
                                                   {"kvid", "k"},
                                                   {"email", "a@b.c"},
                                                   {"content", "x"},
                                                   {"format", "json"}};
  struct Row {
    const char* change;  // "key=value"; an empty value removes the key
    const char* code;
  };
  const Row rows[] = {
      {"", "A00000"},         {"entry_class=Other", "E00400"},
      {"kvpid=1", "E00400"},  {"kvid=", "E00400"},
      {"qq=123", "E00400"},   {"email=", "E00400"},
      {"content=", "E00400"}, {"format=xml", "E00400"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.change);
    std::map<std::string, std::string> form = good;
    const std::string change = row.change;
    // A change without '=', as in the first row, leaves the form as it is.
    if (const auto equals = change.find('='); equals != std::string::npos) {
      const std::string key = change.substr(0, equals);
      const std::string value = change.substr(equals + 1);
      if (value.empty()) {
        form.erase(key);
      } else {
        form[key] = value;
      }
    }
    // A fresh ticket for each row, fetched without a form.
    const std::string ticket = call("/f/b/p.html", nullptr);
    ASSERT_EQ(ticket.size(), 36u);
    form["ticket"] = ticket;
    EXPECT_EQ(code(call("/f/b/s.html", &form)), row.code);
    // A ticket is good for one report, kept or refused.
    EXPECT_EQ(code(call("/f/b/s.html", &form)), "E00401");
  }
  // Only the unchanged row's report was kept.
  EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(FeedbackTest, ClosingWhileTheTicketIsOutstandingEndsTheRequest) {
  Json::Value slowTicket;
  slowTicket["path"] = "/f/b/p.html";
  // 500 ms keeps the ticket request out while cancel is clicked.
  slowTicket["latency"] = 500;
  ASSERT_TRUE(sim_.AddFault(slowTicket));
  EXPECT_EQ(ShowFeedback("u",
                         [](HWND box) {
                           Fill(box, L"关掉", L"a@b.c");
                           UiDriver::Click(box, L"btn_commit");
                           UiDriver::Click(box, L"btn_cancel");
                         }),
            2);
  // The answer comes after the page is gone: no handler runs (the sanitizer
  // watches), no report is sent.
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(1000));
  // No report request followed the late ticket.
  EXPECT_EQ(sim_.Requests("/f/b/s.html").size(), 0u);
  EXPECT_EQ(FindFeedbackOK(), nullptr);
}

}  // namespace
}  // namespace zl::test
