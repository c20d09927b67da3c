// The add-file chain of the uploading page: every refusal shows its own tip
// or message box and queues nothing; the form's cancel leaves the file
// addable again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>

#include "ZLMain/IMainLogin.h"
#include "ZLMain/IMainOperation.h"
#include "ZLUpload/Page/IListItemUploading.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/location.h"
#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"
#include "platform/skindo/controls/label.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLUpload/pages/upload_pages_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/stalled_file.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

// Counts the turns of the UI loop: a task every 5 ms while it lives.
class LoopTicks {
 public:
  LoopTicks() { Post(std::weak_ptr<int>(count_)); }
  int count() const { return *count_; }

 private:
  static void Post(std::weak_ptr<int> count) {
    base::MessageLoop::current()->task_runner()->PostDelayedTask(
        FROM_HERE, base::Closure([count] {
          if (const std::shared_ptr<int> alive = count.lock()) {
            ++*alive;
            Post(count);
          }
        }),
        base::TimeDelta::FromMilliseconds(5));
  }
  const std::shared_ptr<int> count_ = std::make_shared<int>(0);
};

class UploadAddFileTest : public UploadPagesTest {
 protected:
  // The queue's size limit: one byte above the size-limit clip.
  void SetUp() override {
    UploadPagesTest::SetUp();
    limitClip_ = MakeClip(work() / "limit.mp4", 3.5, 200);
    limit_ = static_cast<int64_t>(fs::file_size(limitClip_)) + 100;
    fs::resize_file(limitClip_, static_cast<uintmax_t>(limit_));
    Json::Value config(Json::objectValue);
    config["upload_size_limit"] = 1;
    config["max_upload_size"] = static_cast<Json::Int64>(limit_);
    PostJson("/product/KVUploader/upload_config.json", config);
  }

  // Drops one or more files; the form, when it opens, is cancelled. The
  // tip shown, or "<form>" when the form opened.
  std::wstring Drop(const std::vector<fs::path>& files, int* boxes = nullptr,
                    std::wstring* box = nullptr) {
    bool form = false;
    if (boxes || box) AnswerBox(box, true, boxes);
    EXPECT_TRUE(DropOnQueue(files, [&](HWND window) {
      form = true;
      UiDriver::Click(window, L"btn_cancel");
    }));
    UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(300));
    return form ? L"<form>" : TipText();
  }

  fs::path limitClip_;
  int64_t limit_ = 0;
};

TEST_F(UploadAddFileTest, EachRefusalShowsItsTipAndQueuesNothing) {
  // Blocks crawl, so the one job queued below is still listed when the same
  // file is dropped again.
  Json::Value rule(Json::objectValue);
  rule["path"] = "/upload/block";
  rule["rate"] = 2000;
  ASSERT_TRUE(sim().AddFault(rule));
  LoadClient();
  const fs::path clip = MakeClip(work() / "ok.mp4", 3.0, 200);
  const fs::path shortClip = MakeClip(work() / "short.mp4", 2.9, 200);
  const fs::path folder = work() / "folder.mp4";
  fs::create_directories(folder);
  const fs::path text = work() / "notes.txt";
  std::ofstream(text) << "not a video";
  const fs::path audio = work() / "audio.mp4";
  ASSERT_TRUE(RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=d=5", "-c:a",
                          "aac", audio.string()}));
  const fs::path over = work() / "over.mp4";
  fs::copy_file(limitClip_, over);
  fs::resize_file(over, static_cast<uintmax_t>(limit_ + 1));

  const struct {
    const char* what;
    fs::path file;
    std::wstring shown;
  } cases[] = {
      {"missing file", work() / "gone.mp4", L"文件不存在"},
      {"folder", folder, L"不支持添加文件夹"},
      {"not a video name", text, L"不支持此格式文件的上传"},
      {"one byte over the limit", over,
       L"很抱歉，目前不支持上传大于0G的文件。\n您可以尝试转码后再上传。"},
      {"exactly the limit", limitClip_, L"<form>"},
      {"2.9 s", shortClip, L"文件时长过短"},
      {"3 s", clip, L"<form>"},
      {"audio only", audio, L"文件不是视频"},
      {"cancelled form: addable again", clip, L"<form>"},
  };
  // The tip's text height: one line for the first tip, every line for the
  // over-size tip's two.
  const auto textHeight = [&] {
    auto* tip = dynamic_cast<DuiLib::CLabelUI*>(UiDriver::FindControl(MainWindow(), L"tip_float"));
    const RECT padding = tip->GetTextPadding();
    return tip->GetFixedHeight() - padding.top - padding.bottom - 2;
  };
  int lineHeight = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Drop({c.file}), c.shown);
    EXPECT_TRUE(Rows().empty());
    if (lineHeight == 0) lineHeight = textHeight();
    if (c.shown.find(L'\n') != std::wstring::npos) {
      EXPECT_GE(textHeight(), 2 * lineHeight);
    }
  }

  // Three files: the one-file box, then the first goes on alone.
  int boxes = 0;
  std::wstring box;
  AnswerBox(&box, true, &boxes);
  bool formed = false;
  ASSERT_TRUE(DropOnQueue({clip, shortClip, text}, [&](HWND form) {
    formed = true;
    FillAndConfirm(form);
  }));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return formed && !Rows().empty(); }, kSlow));
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(box, L"一次只能添加一个文件");
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(RowText(0, L"title"), L"ok");
  // The same file again.
  EXPECT_EQ(Drop({clip}), L"文件已在上传列表");
  EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(UploadAddFileTest, DailyLimitHoldsForTheDayAndResetsForTheNext) {
  LoadClient();
  const fs::path clip = MakeClip(work() / "day.mp4", 3.0, 200);
  ZLPassportInfo& passport = passport_info_record();
  const int32_t today = static_cast<int32_t>(time(nullptr) / 86400);
  passport.dailyUploadLimit = 5;
  passport.totalUpload = 5;
  passport.uploadDay = today + 1;
  std::wstring box;
  int boxes = 0;
  EXPECT_EQ(Drop({clip}, &boxes, &box), L"");
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(box, L"您今日上传视频数已达上限");

  // The next day: the count starts again, and holds for that whole day.
  passport.uploadDay = today;
  EXPECT_EQ(Drop({clip}), L"<form>");
  EXPECT_EQ(passport.totalUpload.load(), 0);
  EXPECT_EQ(passport.uploadDay.load(), today + 1) << "not today: every check would reset";
  passport.totalUpload = 5;
  boxes = 0;
  EXPECT_EQ(Drop({clip}, &boxes, &box), L"");
  EXPECT_EQ(boxes, 1) << "the limit holds after a reset";
  passport.dailyUploadLimit = 0;
  EXPECT_EQ(Drop({clip}), L"<form>") << "0 is no limit";
}

// The media probe reads the file on a thread of its own: the UI loop keeps
// turning while the file's open stalls, and the form opens only once the answer came.
TEST_F(UploadAddFileTest, TheFormWaitsForTheProbeWhileTheLoopTurns) {
  LoadClient();
  StalledFile clip(MakeClip(work() / "late.mp4", 3.0, 200));
  ASSERT_TRUE(clip.ok());
  bool form = false;
  // The drop is handled on the next turn of the loop, from here on.
  ASSERT_TRUE(DropOnQueue({clip.path()}, [&](HWND window) {
    form = true;
    UiDriver::Click(window, L"btn_cancel");
  }));
  LoopTicks ticks;
  bool formBeforeAnswer = true;
  // The loop turns while the open waits.
  Once([&] { return clip.WaitingOpens() == 1 && ticks.count() > 20; },
       [&] {
         formBeforeAnswer = form;
         clip.Release();
       });
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return form; }, kSlow));
  EXPECT_FALSE(formBeforeAnswer);
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(100));
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(TipText(), L"");
}

// A category and type the form takes from the last upload are drawn like
// chosen ones, not in the placeholder's grey.
TEST_F(UploadAddFileTest, PrefilledCategoryAndTypeAreDrawnAsChosen) {
  constexpr DuiLib::ARGB kChosen = 0xFF333333;
  constexpr DuiLib::ARGB kPlaceholder = 0xFF999999;
  struct Row {
    const char* what;
    int64_t classify;  // history, -1 for none
    int64_t behaviour;
    DuiLib::ARGB colour;
    bool placeholder;
  };
  LoadClient();
  const fs::path clip = MakeClip(work() / "again.mp4", 3.0, 200);
  auto* config = GetSharedObject<ZLPersistConfig>("ZLPersistConfig");
  for (const Row& row :
       {Row{"no history", -1, -1, kPlaceholder, true}, Row{"history", 1, 2, kChosen, false}}) {
    SCOPED_TRACE(row.what);
    config->SetInt64("uploadUIHistory", "classify", row.classify);
    config->SetInt64("uploadUIHistory", "behaviour", row.behaviour);
    bool form = false;
    ASSERT_TRUE(DropOnQueue({clip}, [&](HWND window) {
      form = true;
      for (const auto& [name, placeholder] : {std::pair{L"edit_classify", L"请选择分类"},
                                              std::pair{L"edit_type", L"请选择视频类型"}}) {
        auto* trigger = dynamic_cast<DuiLib::CLabelUI*>(UiDriver::FindControl(window, name));
        ASSERT_NE(trigger, nullptr);
        EXPECT_EQ(trigger->GetText() == placeholder, row.placeholder) << base::WideToUTF8(name);
        EXPECT_EQ(trigger->GetTextColor(), row.colour) << base::WideToUTF8(name);
      }
      UiDriver::Click(window, L"btn_cancel");
    }));
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return form; }, kSlow));
    UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(300));
  }
}

// Quitting while a dropped file's check stalls in its open (as on a dead
// mount): the wait ends, the file is not opened again, no form is built, and
// unloading does not wait for the check. The host unloads the client once
// its loop has ended; the test does the same.
class UploadQuitWhileCheckingTest : public UploadPagesTest,
                                    public ::testing::WithParamInterface<QuitRoad> {};

TEST_P(UploadQuitWhileCheckingTest, TheQuitNeitherWaitsForTheStalledCheckNorOpensTheFileAgain) {
  LogCapture::Start(LogCapture::Keep::kMessage);
  LoadClient();
  const HWND main = MainWindow();
  StalledFile clip(MakeClip(work() / "stalled.mp4", 3.0, 200));
  ASSERT_TRUE(clip.ok());
  bool form = false;
  ASSERT_TRUE(DropOnQueue({clip.path()}, [&](HWND window) {
    form = true;
    UiDriver::Close(window, IDCANCEL);
  }));
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> quitAt;
  // The quit comes while the check waits in its open.
  Once([&] { return clip.WaitingOpens() == 1; },
       [&] {
         quitAt = Clock::now();
         GetParam().quit(main);
       });
  // Every loop ends with the quit, this one too.
  UiDriver::PumpUntil([&] { return quitAt.has_value(); }, kSlow);
  ASSERT_TRUE(quitAt.has_value());
  UiDriver::PumpUntilIdle();
  UnloadClient();
  const double seconds = std::chrono::duration<double>(Clock::now() - *quitAt).count();
  std::printf("%s: unloaded %.2f s after the quit, with the check stalled\n", GetParam().name,
              seconds);

  // A quit that waited on the check could only end once the stall did (the
  // kernel breaks the lease after its break time).
  EXPECT_TRUE(clip.Standing()) << "the quit waited on the stalled check";
  // The check's open still waits, and no other came.
  EXPECT_EQ(clip.WaitingOpens(), 1) << "the file was opened again";
  EXPECT_FALSE(form);
  EXPECT_FALSE(LogCapture::Has("page: wnd_upload_info_edit.xml")) << "the form was built";
  EXPECT_FALSE(::IsWindow(main));
  LogCapture::Stop();
}

INSTANTIATE_TEST_SUITE_P(Roads, UploadQuitWhileCheckingTest,
                         ::testing::Values(kCloseButtonRoad, kSigtermRoad),
                         [](const ::testing::TestParamInfo<QuitRoad>& info) {
                           return std::string(info.param.name);
                         });

// The agreement link of the empty queue opens the main site's page.
TEST_F(UploadAddFileTest, AgreementLinkOpensTheUploadAgreement) {
  const fs::path opened = InstallFakeUrlOpener();
  LoadClient();
  ASSERT_TRUE(UiDriver::Click(MainWindow(), L"service"));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return fs::exists(opened); }));
  std::ifstream in(opened);
  std::string link;
  std::getline(in, link);
  EXPECT_NE(OpenInBrowser(link).find("<h1>用户上传协议</h1>"), std::string::npos);
}

class UploadNoCategoriesTest : public UploadPagesTest {};

TEST_F(UploadNoCategoriesTest, BeforeTheCategoriesArriveFilesWait) {
  Json::Value rule(Json::objectValue);
  rule["path"] = "/api/ugc/tags";
  rule["fail"] = 503;
  ASSERT_TRUE(sim().AddFault(rule));
  LoadClient(false);
  const fs::path clip = MakeClip(work() / "wait.mp4", 3.0, 200);
  ASSERT_TRUE(DropOnQueue({clip}));
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(300));
  EXPECT_EQ(TipText(), L"分类信息获取中，请稍候...");
  EXPECT_TRUE(Rows().empty());
}

class UploadPhoneTest : public UploadPagesTest {
 protected:
  Json::Value AccountFields() const override {
    Json::Value fields(Json::objectValue);
    fields["phoneVerified"] = false;
    return fields;
  }
};

TEST_F(UploadPhoneTest, UnverifiedPhoneAsksAndYesOpensTheBindPageAndSignsOut) {
  const fs::path opened = InstallFakeUrlOpener();
  LoadClient();
  const fs::path clip = MakeClip(work() / "phone.mp4", 3.0, 200);

  std::wstring box;
  int boxes = 0;
  AnswerBox(&box, false, &boxes);  // "不，点错了"
  ASSERT_TRUE(DropOnQueue({clip}));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return boxes == 1; }));
  EXPECT_NE(box.find(L"验证手机号"), std::wstring::npos);
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(fs::exists(opened));

  AnswerBox(&box, true, &boxes);  // "验证"
  ASSERT_TRUE(DropOnQueue({clip}));
  ASSERT_TRUE(UiDriver::PumpUntil([&] { return fs::exists(opened); }));
  std::ifstream in(opened);
  std::string link;
  std::getline(in, link);
  EXPECT_EQ(link.rfind("http://127.0.0.1:", 0), 0u) << link;
  // The link leads to the bind page through the token sign-in (whose session
  // the sign-out that follows at once has ended here).
  const fs::path headers = work() / "headers.txt";
  ASSERT_TRUE(RunProgram({"curl", "-s", "-o", "/dev/null", "-D", headers.string(), link}));
  std::ifstream head(headers);
  const std::string all((std::istreambuf_iterator<char>(head)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("bindphone"), std::string::npos) << all;
  // The bind page with a live session: binding there lets the next sign-in upload.
  const std::string session =
      PostJson("/sim/accounts/" + uid(), Json::Value(Json::objectValue))["data"]["authcookie"]
          .asString();
  EXPECT_NE(OpenInBrowser(
                sim().Url("/apis/reglogin/generate_tauthcookie.action?agenttype=82&authcookie=" +
                          session + "&cb_url=" +
                          nvane::url_escape(sim().Url("/iframe/bindphone?show_back=1"))))
                .find("<h1>绑定手机号</h1><p>user30300001：手机号未绑定"),
            std::string::npos);
  EXPECT_EQ(OpenInBrowser(sim().Url("/iframe/bindphone"), {"--data", "phone=13800000000"}),
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>手机号已绑定"
            "</body></html>");
  EXPECT_NE(OpenInBrowser(sim().Url("/iframe/bindphone")).find("手机号已绑定"), std::string::npos);
  ASSERT_TRUE(UiDriver::PumpUntil(
      [] { return !GetSharedObject<IMainLogin>("MainLogin")->GetPassport()->isLogin; }));
  EXPECT_TRUE(Rows().empty());
}

}  // namespace
}  // namespace zl::test
