/*
 * Fills in and sizes the message box. OnInit finds the controls, sets the title (a default when
 * the title is empty), shows the remind check box only when a remind key was given, widens the
 * window to fit the message, and then applies the button set for the type. Return and Escape
 * activate the buttons picked by that set. A button click stores the remind choice when the box is
 * checked and closes with the button's tag; closebtn closes with 8. answered_ makes the first
 * answer the only one.
 */
#include "ZLMain/Page/PageMsgBox.h"

#include <algorithm>

#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/skindo/controls/button.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/controls/label.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/core/text_markup.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_wnd.h"

namespace {

// Space the box keeps beside the message (margins and borders of the skin).
constexpr int kWindowMargin = 66;
// Left text padding that leaves room for the icon drawn in the message's background.
constexpr int kIconPadding = 34;
constexpr int kCloseButtonResult = 8;

// Names the button that Return or Escape activates; kNone leaves the key with no button.
enum class Key { kNone, kButton1, kButton2 };

// With hideButton1 set, the box has a single button, and that button is btn2. The tags become the
// window result.
struct ButtonSet {
  bool hideButton1;
  const wchar_t* caption1;
  int tag1;
  const wchar_t* caption2;
  int tag2;
  Key returnKey;
  Key escapeKey;
};

// The fixed button sets; other types keep the skin's buttons.
std::optional<ButtonSet> ButtonSetOf(int type) {
  // Types 3 and 4 share one set. In type 2, Escape activates btn1 just as Return does, and in type
  // 5 both keys go to btn2.
  switch (type) {
    case 0:
      return ButtonSet{true, nullptr, 0, L"确定", 1, Key::kButton1, Key::kButton2};
    case 1:
      return ButtonSet{false, L"确定", 1, L"取消", 2, Key::kButton1, Key::kButton2};
    case 2:
      return ButtonSet{false, L"放弃", 3, L"重试", 4, Key::kButton1, Key::kButton1};
    case 3:
    case 4:
      return ButtonSet{false, L"是", 6, L"否", 7, Key::kButton1, Key::kButton2};
    case 5:
      return ButtonSet{false, L"重试", 4, L"取消", 2, Key::kButton2, Key::kButton2};
    default:
      return std::nullopt;
  }
}

std::optional<std::wstring> Caption(const wchar_t* text) {
  // A null caption means "use the set's default". This is kept apart from an empty caption, which
  // is shown as empty.
  return text ? std::optional<std::wstring>(text) : std::nullopt;
}

template <typename T>
T* Find(DuiLib::CPaintManagerUI* pm, const wchar_t* name) {
  // The cast gives null for a missing control or for a control of another type.
  return dynamic_cast<T*>(pm->FindControl(std::wstring(name)));
}

}  // namespace

PageMsgBox::PageMsgBox(const std::wstring& content, const std::wstring& title,
                       const MsgBoxButtons& buttons, bool withIcon, const char* remindKey,
                       const char* answerKey)
    : content_(content),
      title_(title),
      type_(buttons.type),
      caption1_(Caption(buttons.button1)),
      caption2_(Caption(buttons.button2)),
      withIcon_(withIcon),
      remindKey_(remindKey ? remindKey : ""),
      answerKey_(answerKey ? answerKey : "") {}

bool PageMsgBox::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
                        DuiLib::CControlUI*) {
  pm_ = pm;
  wnd_ = wnd;
  titleLabel_ = Find<DuiLib::CLabelUI>(pm, L"title");
  contentLabel_ = Find<DuiLib::CLabelUI>(pm, L"content");
  content2Label_ = Find<DuiLib::CLabelUI>(pm, L"content2");
  btn1_ = Find<DuiLib::CButtonUI>(pm, L"btn1");
  btn2_ = Find<DuiLib::CButtonUI>(pm, L"btn2");
  noLongerRemind_ = Find<DuiLib::CCheckBoxUI>(pm, L"no_longer_remind");

  if (titleLabel_) titleLabel_->SetText(title_.empty() ? L"提示" : title_);
  if (noLongerRemind_ && !remindKey_.empty()) noLongerRemind_->SetVisible(true);

  const int width = LayOutContent();
  RECT rect;
  // The window only ever grows. Its width becomes the message width plus kWindowMargin (for
  // example, 300 + 66 = 366); a wider window is left alone, and the height and position stay the
  // same.
  if (::GetWindowRect(wnd->GetHWND(), &rect) && rect.right - rect.left < width + kWindowMargin) {
    ::SetWindowPos(wnd->GetHWND(), nullptr, rect.left, rect.top, width + kWindowMargin,
                   rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ApplyButtons();
  return true;
}

int PageMsgBox::LayOutContent() {
  if (!contentLabel_) return 0;
  RECT padding = contentLabel_->GetTextPadding();
  if (withIcon_) {
    // With an icon, the left padding is replaced rather than added to. Without one, the label's
    // background image is cleared.
    padding.left = kIconPadding;
    contentLabel_->SetTextPadding(padding);
  } else {
    contentLabel_->SetBkImage(L"");
  }
  const int paddingWidth = padding.left + padding.right;
  const std::wstring font = contentLabel_->GetFont();
  const size_t lineBreak = content_.find(L'\n');
  // The text is split at the first newline only when content2 exists; otherwise the whole text
  // goes to one label.
  if (lineBreak != std::wstring::npos && content2Label_) {
    const std::wstring first = content_.substr(0, lineBreak);
    const std::wstring rest = content_.substr(lineBreak);
    contentLabel_->SetText(first);
    content2Label_->SetText(rest);
    content2Label_->SetVisible(true);
    // The first line is measured as it shows, without its markup.
    const int firstWidth =
        pm_->GetTextSize(DuiLib::CTextMarkup::Strip(first), font).cx + paddingWidth;
    // The second line is measured with its markup and without padding, and content2 is fixed to
    // that width. The wider line wins; for example, 180 against 240 gives 240.
    const int restWidth = pm_->GetTextSize(rest, font).cx;
    content2Label_->SetFixedWidth(restWidth);
    return std::max(firstWidth, restWidth);
  }
  contentLabel_->SetText(content_);
  return pm_->GetTextSize(content_, font).cx + paddingWidth;
}

void PageMsgBox::ApplyButtons() {
  const std::optional<ButtonSet> set = ButtonSetOf(type_);
  // For any other type, the skin's captions and tags stay as they are, Return activates btn1, and
  // Escape does nothing.
  if (!set) {
    returnButton_ = btn1_;
    escapeButton_ = nullptr;
    return;
  }
  if (btn1_) {
    btn1_->SetVisible(!set->hideButton1);
    if (!set->hideButton1) {
      // A caller's caption wins over the set's. A hidden btn1 keeps its skin text and tag.
      btn1_->SetText(caption1_.value_or(set->caption1));
      btn1_->SetTag(static_cast<UINT_PTR>(set->tag1));
    }
  }
  if (btn2_) {
    btn2_->SetVisible(true);
    // The one button of type 0 takes the first caption.
    const std::optional<std::wstring>& caption = set->hideButton1 ? caption1_ : caption2_;
    btn2_->SetText(caption.value_or(set->caption2));
    btn2_->SetTag(static_cast<UINT_PTR>(set->tag2));
  }
  const auto button = [this](Key key) {
    return key == Key::kButton1 ? btn1_ : key == Key::kButton2 ? btn2_ : nullptr;
  };
  returnButton_ = button(set->returnKey);
  escapeButton_ = button(set->escapeKey);
}

bool PageMsgBox::HandleMessage(UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
    DuiLib::CButtonUI* button = wParam == VK_RETURN ? returnButton_ : escapeButton_;
    if (button) button->Activate();
    // Activating a button does not mark the key as handled; false is returned either way.
    return false;
  }
  // The low four bits of a system command value are masked off before the comparison.
  if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
    // Posted, not sent: the window must not go away under this call.
    ::PostMessage(wnd_->GetHWND(), WM_CLOSE, 0, 0);
    return true;
  }
  return false;
}

void PageMsgBox::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.sType != DuiLib::DUI_MSGTYPE_CLICK || !msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  if (name == L"closebtn") {
    // closebtn shares answered_ with the buttons, so a close after an answer changes nothing.
    if (answered_) return;
    answered_ = true;
    wnd_->Close(kCloseButtonResult);
  } else if (name == L"btn1" || name == L"btn2") {
    OnButton(msg.pSender);
  }
}

void PageMsgBox::OnButton(DuiLib::CControlUI* button) {
  if (answered_) return;
  answered_ = true;
  const int tag = static_cast<int>(button->GetTag());
  auto* config = GetSharedObject<ZLPersistConfig>("ZLPersistConfig");
  // Remembering needs four things at once: the store, the check box, its check, and a remind key.
  if (config && noLongerRemind_ && noLongerRemind_->GetCheck() && !remindKey_.empty()) {
    config->SetBool("MsgBox", remindKey_.c_str(), true);
    if (!answerKey_.empty()) {
      // A tag other than these four stores only the remind flag.
      if (tag == IDOK || tag == IDYES) config->SetBool("MsgBox", answerKey_.c_str(), true);
      if (tag == IDCANCEL || tag == IDNO) config->SetBool("MsgBox", answerKey_.c_str(), false);
    }
    config->Save();
  }
  // The window result is the button's tag.
  wnd_->Close(static_cast<UINT>(tag));
}
