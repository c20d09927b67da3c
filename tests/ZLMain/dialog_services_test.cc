// Message box, count-down dialog, file dialog and page notifications.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "ZLUtils/ComDef.h"
#include "platform/fundo/time.h"
#include "platform/skindo/controls/button.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/controls/label.h"
#include "platform/skindo/core/text_markup.h"
#include "platform/skindo/window/headless_backend.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLMain/page_test_support.h"

#if defined(__SANITIZE_ADDRESS__)
// Turns on ASan's stack-use-after-return check for this binary, which QuitUnderDialogTest relies
// on to catch reads of a finished loop's stack.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=1"; }
#endif

namespace zl::test {
namespace {

// Both dialogs are found by their window title.
HWND FindBox() { return UiDriver::FindWindowByTitle(L"wnd_msgbox.xml"); }
HWND FindCountDown() { return UiDriver::FindWindowByTitle(L"wnd_timeout_dlg.xml"); }

// Looks up a named control and casts it; a missing name or a different type gives nullptr.
template <typename T>
T* Control(HWND hwnd, const wchar_t* name) {
  return dynamic_cast<T*>(UiDriver::FindControl(hwnd, name));
}

class DialogServicesTest : public PageFrameworkTest {
 protected:
  // Each test of this fixture starts with the main window open; the assertion ends the test if it
  // cannot be.
  void SetUp() override { ASSERT_NE(OpenMain(), nullptr); }

  // Shows a box and runs `action` on its window once it is up.
  int ShowBox(const MsgBoxButtons& buttons, std::function<void(HWND)> action,
              const char* remindKey = nullptr, const char* answerKey = nullptr,
              const std::wstring& content = L"内容") {
    // The action is registered first because ShowMessageBox returns only once the box closes, so
    // the action must run while the box is up.
    UiDriver::WhenWindow(FindBox, std::move(action));
    // The result is the tag of the button that closed the box, or 8 for the close button.
    return op_->ShowMessageBox(nullptr, content, L"", buttons, false, remindKey, answerKey);
  }
};

TEST_F(DialogServicesTest, MessageBoxButtonSets) {
  struct Row {
    int type;
    bool button1Shown;
    const wchar_t* caption1;
    int tag1;
    const wchar_t* caption2;
    int tag2;
    std::optional<int> onReturn;  // nullopt: the key does nothing
    std::optional<int> onEscape;
  };
  // Each type fixes which buttons show, their captions and tags, and what Return and Escape give:
  // type 0 shows only btn2, where Return does nothing and Escape gives its tag 1.
  const Row rows[] = {
      {0, false, L"", 0, L"确定", 1, std::nullopt, 1},
      {1, true, L"确定", 1, L"取消", 2, 1, 2},
      {2, true, L"放弃", 3, L"重试", 4, 3, 3},
      {3, true, L"是", 6, L"否", 7, 6, 7},
      {4, true, L"是", 6, L"否", 7, 6, 7},
      {5, true, L"重试", 4, L"取消", 2, 2, 2},
      {9, true, L"确定", 1, L"取消", 2, 1, std::nullopt},  // the skin's own buttons
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    // Each type is shown twice, once answered with Return and once with Escape.
    for (const WPARAM key : {VK_RETURN, VK_ESCAPE}) {
      const std::optional<int> expected = key == VK_RETURN ? row.onReturn : row.onEscape;
      const int result = ShowBox({row.type, nullptr, nullptr}, [&](HWND box) {
        auto* btn1 = Control<DuiLib::CButtonUI>(box, L"btn1");
        auto* btn2 = Control<DuiLib::CButtonUI>(box, L"btn2");
        EXPECT_EQ(btn1->IsVisible(), row.button1Shown);
        if (row.button1Shown) {
          EXPECT_EQ(btn1->GetText(), row.caption1);
          EXPECT_EQ(btn1->GetTag(), static_cast<UINT_PTR>(row.tag1));
        }
        EXPECT_EQ(btn2->GetText(), row.caption2);
        EXPECT_EQ(btn2->GetTag(), static_cast<UINT_PTR>(row.tag2));
        // An empty title argument leaves 提示 on the title label.
        EXPECT_EQ(Control<DuiLib::CLabelUI>(box, L"title")->GetText(), L"提示");
        UiDriver::PressKey(box, key);
        UiDriver::PumpUntilIdle();
        if (!expected) {  // still open: answer with the right button
          EXPECT_TRUE(::IsWindow(box));
          UiDriver::Click(box, L"btn2");
        }
      });
      // Where the key did nothing the action clicked btn2, so the expected result falls back to
      // btn2's tag.
      EXPECT_EQ(result, expected.value_or(row.tag2));
    }
  }
  // Captions of the caller replace the defaults; the close button gives 8.
  EXPECT_EQ(ShowBox({1, L"保存", L"放弃"},
                    [](HWND box) {
                      EXPECT_EQ(Control<DuiLib::CButtonUI>(box, L"btn1")->GetText(), L"保存");
                      EXPECT_EQ(Control<DuiLib::CButtonUI>(box, L"btn2")->GetText(), L"放弃");
                      UiDriver::Click(box, L"closebtn");
                    }),
            8);
}

TEST_F(DialogServicesTest, MessageBoxRemembersTheAnswerWhenAskedTo) {
  // Builds an action that ticks the remind check box, checks that it took, and then clicks the
  // given button.
  const auto tickAndClick = [](const wchar_t* button) {
    return [button](HWND box) {
      auto* remind = Control<DuiLib::CCheckBoxUI>(box, L"no_longer_remind");
      ASSERT_TRUE(remind->IsVisible());
      UiDriver::Click(box, L"no_longer_remind");
      EXPECT_TRUE(remind->GetCheck());
      UiDriver::Click(box, button);
    };
  };
  EXPECT_EQ(ShowBox({3, nullptr, nullptr}, tickAndClick(L"btn1"), "k", "a"), 6);
  // Ticking stores true under the remind key, and the answer key records the button: true for btn1
  // (6) here, false for btn2 (7) below.
  EXPECT_TRUE(config_->GetBool("MsgBox", "k", false));
  EXPECT_TRUE(config_->GetBool("MsgBox", "a", false));
  // The setting also reaches varConfig.json in the home folder.
  const std::string saved = ReadTextFile(env_.home() / "varConfig.json");
  EXPECT_NE(saved.find("\"k\" : true"), std::string::npos) << saved;

  EXPECT_EQ(ShowBox({3, nullptr, nullptr}, tickAndClick(L"btn2"), "k", "a"), 7);
  EXPECT_FALSE(config_->GetBool("MsgBox", "a", true));

  // Not ticked: nothing is stored. Without a key the option is hidden.
  config_->SetBool("MsgBox", "k", false);
  EXPECT_EQ(ShowBox(
                {3, nullptr, nullptr}, [](HWND box) { UiDriver::Click(box, L"btn1"); }, "k", "a"),
            6);
  EXPECT_FALSE(config_->GetBool("MsgBox", "k", false));
  EXPECT_FALSE(config_->GetBool("MsgBox", "a", true));
  // Without a remind key the box hides the check box.
  ShowBox({0, nullptr, nullptr}, [](HWND box) {
    EXPECT_FALSE(Control<DuiLib::CCheckBoxUI>(box, L"no_longer_remind")->IsVisible());
    UiDriver::Click(box, L"btn2");
  });
}

TEST_F(DialogServicesTest, TwoLineMessageMeasuresItsFirstLineWithoutMarkup) {
  const std::wstring first =
      L"视频《一次很长很长的旅行》已从列表中删除，<c "
      L"#F15A24>本地的相关文件</c>仍保留在原来的文件夹";
  // The content splits at its line break: the first label gets the text before it and the second
  // keeps the break and the rest.
  const std::wstring content = first + L"\n是否同时删除文件？";
  ShowBox(
      {4, nullptr, nullptr},
      [&](HWND box) {
        auto* line1 = Control<DuiLib::CLabelUI>(box, L"content");
        auto* line2 = Control<DuiLib::CLabelUI>(box, L"content2");
        EXPECT_EQ(line1->GetText(), first);
        EXPECT_EQ(line2->GetText(), L"\n是否同时删除文件？");
        EXPECT_TRUE(line2->IsVisible());
        DuiLib::CPaintManagerUI* pm = DuiLib::CPaintManagerUI::FromWindow(box);
        // The markup tags make the raw string measure wider than its stripped text; the box's
        // width follows the stripped measure plus the label's padding and 66.
        const int plain = pm->GetTextSize(DuiLib::CTextMarkup::Strip(first), line1->GetFont()).cx;
        const int marked = pm->GetTextSize(first, line1->GetFont()).cx;
        EXPECT_LT(plain, marked);
        // The second label gets a fixed width equal to its own text measured in the first label's
        // font.
        EXPECT_EQ(line2->GetFixedWidth(), pm->GetTextSize(line2->GetText(), line1->GetFont()).cx);
        RECT rect;
        ::GetWindowRect(box, &rect);
        const RECT padding = line1->GetTextPadding();
        EXPECT_EQ(rect.right - rect.left, plain + padding.left + padding.right + 66);
        // Setting ZL_MSGBOX_SHOT saves a screenshot of the box to that path.
        if (const char* shot = std::getenv("ZL_MSGBOX_SHOT")) {
          EXPECT_TRUE(UiDriver::SaveScreenshot(box, shot));
        }
        UiDriver::Click(box, L"btn1");
      },
      nullptr, nullptr, content);
  // A short message keeps the skin's width; the icon makes room for itself.
  UiDriver::WhenWindow(FindBox, [](HWND box) {
    RECT rect;
    ::GetWindowRect(box, &rect);
    EXPECT_EQ(rect.right - rect.left, 360);
    EXPECT_EQ(Control<DuiLib::CLabelUI>(box, L"content")->GetTextPadding().left, 34);
    UiDriver::Click(box, L"btn2");
  });
  op_->ShowMessageBox(nullptr, L"短", L"标题", {0, nullptr, nullptr}, true, nullptr, nullptr);
}

TEST_F(DialogServicesTest, CountDownEndsWithTheFirstButton) {
  std::wstring shown;
  // Records the text when the dialog appears, pumps until it reads "1" or the dialog is gone, then
  // appends the later text.
  UiDriver::WhenWindow(FindCountDown, [&](HWND dialog) {
    shown = Control<DuiLib::CLabelUI>(dialog, L"content")->GetText();
    UiDriver::PumpUntil([&] {
      return !::IsWindow(dialog) ||
             Control<DuiLib::CLabelUI>(dialog, L"content")->GetText() == L"1";
    });
    if (::IsWindow(dialog))
      shown += L"," + Control<DuiLib::CLabelUI>(dialog, L"content")->GetText();
  });
  const base::TimeTicks start = base::TimeTicks::Now();
  // Two seconds run out and the dialog returns 6, as btn1 does; the elapsed check allows 100 ms of
  // slack under 2000.
  EXPECT_EQ(op_->ShowTimeoutDialog(2), 6);
  EXPECT_GE((base::TimeTicks::Now() - start).InMilliseconds(), 1900);
  EXPECT_EQ(shown, L"2,1");

  // With 30 seconds the count-down does not run out during a test, so each result comes from the
  // action alone.
  const auto answer = [&](std::function<void(HWND)> action) {
    UiDriver::WhenWindow(FindCountDown, std::move(action));
    return op_->ShowTimeoutDialog(30);
  };
  EXPECT_EQ(answer([](HWND d) { UiDriver::Click(d, L"btn1"); }), 6);
  EXPECT_EQ(answer([](HWND d) { UiDriver::Click(d, L"btn2"); }), 7);
  EXPECT_EQ(answer([](HWND d) { UiDriver::Click(d, L"closebtn"); }), 7);
  EXPECT_EQ(answer([](HWND d) { UiDriver::PressKey(d, VK_ESCAPE); }), 7);
  // Return answers as btn1; Escape answers as btn2 and the close button do.
  EXPECT_EQ(answer([](HWND d) { UiDriver::PressKey(d, VK_RETURN); }), 6);
  // Without seconds there is no count-down.
  UiDriver::WhenWindow(FindCountDown, [](HWND d) {
    // 1200 ms would already have ticked a count-down once; the dialog must still be open.
    UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(1200));
    EXPECT_TRUE(::IsWindow(d));
    UiDriver::Click(d, L"btn2");
  });
  EXPECT_EQ(op_->ShowTimeoutDialog(0), 7);
}

TEST_F(DialogServicesTest, OpenFileDialogGivesEveryChosenPath) {
  // The stale entry shows that the call replaces the list rather than appending to it.
  std::list<std::wstring> paths{L"stale"};
  UiDriver::AnswerNextFileDialog({L"/v/a.mp4", L"/v/b.mp4", L"/v/c.mp4"});
  EXPECT_TRUE(op_->OpenFileDialog(paths, L"视频|*.mp4;*.mkv", true));
  EXPECT_EQ(paths, (std::list<std::wstring>{L"/v/a.mp4", L"/v/b.mp4", L"/v/c.mp4"}));
  // The headless backend keeps the last file dialog request, including its owner, filter and
  // multi-select flag.
  const auto& request = DuiLib::HeadlessBackend::Current()->last_file_dialog();
  ASSERT_TRUE(request.has_value());
  EXPECT_TRUE(request->multiSelect);
  EXPECT_EQ(request->filter, L"视频|*.mp4;*.mkv");
  EXPECT_EQ(request->owner, UiDriver::FindWindowByTitle(L""));

  UiDriver::CancelNextFileDialog();
  // A cancelled dialog returns false and still leaves the list empty.
  EXPECT_FALSE(op_->OpenFileDialog(paths, L"*|*.*", false));
  EXPECT_TRUE(paths.empty());
}

TEST_F(DialogServicesTest, NotifyPageReachesTheNamedPageWithAPointerSizedParameter) {
  TestPage* panel = NewPage("panel");
  ASSERT_TRUE(op_->ShowModeless(L"ZLTest", L"test_popup.xml", panel));
  std::list<std::wstring> files{L"/p/1.jpg"};
  // The list's address passes through LPARAM unchanged, so the page can read the list through it.
  const auto address = reinterpret_cast<LPARAM>(&files);
  op_->NotifyPage(L"test_popup.xml", L"AddFilesNotify", address);
  // A page that is not shown receives nothing, so the panel counts a single notification.
  op_->NotifyPage(L"nobody.xml", L"AddFilesNotify", 1);
  ASSERT_EQ(panel->notifications.size(), 1u);
  EXPECT_EQ(panel->notifications[0].first, L"AddFilesNotify");
  EXPECT_EQ(panel->notifications[0].second, address);
  EXPECT_EQ(reinterpret_cast<std::list<std::wstring>*>(panel->notifications[0].second)->front(),
            L"/p/1.jpg");
}

// application_quit inside a dialog ends the dialog's loop and the loop around
// it; the dialog stays open until its owner goes (the records of its finished
// loop are gone by then: ASan's stack-use-after-return check is on below).
class QuitUnderDialogTest : public DialogServicesTest {
 protected:
  // `find` locates the dialog window and `show` opens the dialog and returns its result.
  void QuitInside(HWND (*find)(), const std::function<int()>& show) {
    std::optional<int> result;
    // The quit is requested from inside the dialog as soon as it appears.
    UiDriver::WhenWindow(find, [](HWND) { EXPECT_TRUE(application_quit(0)); });
    // The dialog opens from a task on loop_, so the quit has to end both the dialog's loop and
    // loop_.Run below.
    loop_.PostTask(FROM_HERE, base::Closure([&] { result = show(); }));
    bool timedOut = false;
    // A guard task ends loop_ after 20 s, so a dialog that ignores the quit fails the test instead
    // of hanging it.
    loop_.PostDelayedTask(FROM_HERE, base::Closure([&] {
                            timedOut = true;
                            base::MessageLoop::current()->QuitNow();
                          }),
                          base::TimeDelta::FromSeconds(20));
    loop_.Run();
    // loop_ must have ended through the quit, show must have returned a value, and the dialog
    // window must still exist until op_ is reset.
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(result.has_value());
    EXPECT_NE(find(), nullptr);
    op_.reset();
    EXPECT_EQ(find(), nullptr);
  }
};

TEST_F(QuitUnderDialogTest, MessageBoxEndsTheWholeLoop) {
  QuitInside(FindBox, [this] {
    return op_->ShowMessageBox(nullptr, L"内容", L"", {1, nullptr, nullptr}, false, nullptr,
                               nullptr);
  });
}

TEST_F(QuitUnderDialogTest, CountDownEndsTheWholeLoop) {
  QuitInside(FindCountDown, [this] { return op_->ShowTimeoutDialog(30); });
}

}  // namespace
}  // namespace zl::test
