/*
 * Implements the duration editor. A label shows the time as one formatted text, four hidden edits
 * float over the hour, minute, second and millisecond digits, and two spin buttons sit at the
 * right edge. The time is kept split in time_ and is summed to milliseconds only for GetTime and
 * the maximum check. Part widths are measured once, on the first size change that has a paint
 * manager; until then GetArea and GetDigits return empty rectangles, so clicks and button painting
 * do nothing. A click selects a part, later edits or spin steps change it, and each change ends in
 * Changed, which reformats, repaints and notifies.
 */
#include "ZLUtils/CommonUI/TimeSpinUI.h"

#include <cwchar>

#include "platform/skindo/controls/edit.h"
#include "platform/skindo/controls/label.h"
#include "platform/skindo/core/paint_manager.h"

namespace {

constexpr int kFirstX = 5;
constexpr int kButtonWidth = 15;
constexpr DuiLib::ARGB kSelectedColor = 0xFF3399FF;
constexpr int64_t kHour = 3600000;
constexpr int64_t kMinute = 60000;
constexpr int64_t kSecond = 1000;

// Splits by remainder. For example, 3723456 ms gives 1 h (3723456 / 3600000), 2 min (123456 /
// 60000), 3 s (3456 / 1000) and 456 ms. Hours are not capped at 99.
CTimeSpinUI::TimeInfo Split(int64_t ms) {
  return CTimeSpinUI::TimeInfo{ms / kHour, static_cast<int32_t>(ms % kHour / kMinute),
                               static_cast<int32_t>(ms % kMinute / kSecond),
                               static_cast<int32_t>(ms % kSecond)};
}

// Inverse of Split. Minutes and seconds are widened to 64 bits before multiplying, so large parts
// cannot overflow int.
int64_t Total(const CTimeSpinUI::TimeInfo& t) {
  return t.hours * kHour + int64_t{t.minutes} * kMinute + int64_t{t.seconds} * kSecond +
         t.milliseconds;
}

// Writes into a fixed 64-character buffer. swprintf returns a negative count on error or when the
// text does not fit, and the result is then empty. All four values are always passed as int, and a
// shorter format such as "%02d" simply ignores the extra ones.
std::wstring Format(const wchar_t* format, int64_t a, int32_t b = 0, int32_t c = 0, int32_t d = 0) {
  wchar_t buffer[64];
  const int written = std::swprintf(buffer, std::size(buffer), format, static_cast<int>(a),
                                    static_cast<int>(b), static_cast<int>(c), static_cast<int>(d));
  return written < 0 ? std::wstring() : std::wstring(buffer, static_cast<size_t>(written));
}

// A skin image description drawn into `dest` relative to the control.
std::wstring WithDest(const std::wstring& image, const RECT& dest) {
  std::wstring description = image;
  // A bare file name is wrapped as file='...'. A description that already has key='value' pairs is
  // kept as it is and only gets the dest appended.
  if (description.find(L'=') == std::wstring::npos) description = L"file='" + description + L"'";
  // For example, "tip.png" with dest 0,0,15,10 becomes file='tip.png' dest='0,0,15,10'.
  return description + L" dest='" + std::to_wstring(dest.left) + L"," + std::to_wstring(dest.top) +
         L"," + std::to_wstring(dest.right) + L"," + std::to_wstring(dest.bottom) + L"'";
}

}  // namespace

CTimeSpinUI::CTimeSpinUI() = default;

const wchar_t* CTimeSpinUI::GetClass() const { return L"TimeSpinUI"; }

void* CTimeSpinUI::GetInterface(const wchar_t* name) {
  // Answers its own class name and defers every other name to the layout, so interface lookups for
  // the layout's names still succeed.
  if (name && std::wcscmp(name, L"TimeSpinUI") == 0) return this;
  return CHorizontalLayoutUI::GetInterface(name);
}

void CTimeSpinUI::SetTime(int64_t ms) {
  time_ = Split(ms);
  UpdateText();
}

int64_t CTimeSpinUI::GetTime() const { return Total(time_); }

void CTimeSpinUI::SetMaxTime(int64_t ms) {
  max_ = Split(ms);
  max_total_ = ms;
  // Only ever switches to the three-hour-digit format; a later, smaller maximum leaves the format
  // as it is.
  if (max_.hours >= 100) format_ = L"%03d:%02d:%02d.%03d";
}

void CTimeSpinUI::SetTimeFormat(const std::wstring& format) { format_ = format; }

RECT CTimeSpinUI::GetArea(Kind kind) const {
  // Before MeasureParts every span is zero, so returning an empty rectangle keeps hit tests and
  // painting away from meaningless areas.
  if (!measured_) return RECT{};
  const RECT& r = m_rcItem;
  // Each button takes half the height in a kButtonWidth-wide strip at the right edge. With an odd
  // height such as 21, both buttons are 10 tall and the middle row belongs to neither.
  const int half = (r.bottom - r.top) / 2;
  if (kind == kUp) return RECT{r.right - kButtonWidth, r.top, r.right, r.top + half};
  if (kind == kDown) return RECT{r.right - kButtonWidth, r.bottom - half, r.right, r.bottom};
  // Parts kHours..kMilliseconds map to spans_ 0..3 and are offset by the control's current left
  // edge.
  const Span& span = spans_[static_cast<size_t>(kind - kHours)];
  return RECT{r.left + span.area_left, r.top, r.left + span.area_right, r.bottom};
}

RECT CTimeSpinUI::GetDigits(Kind kind) const {
  // Unlike GetArea, this rejects kinds that are not parts. The digits rectangle stops at
  // digits_right and so leaves out the separator.
  if (!measured_ || kind < kHours || kind > kMilliseconds) return RECT{};
  const Span& span = spans_[static_cast<size_t>(kind - kHours)];
  return RECT{m_rcItem.left + span.area_left, m_rcItem.top, m_rcItem.left + span.digits_right,
              m_rcItem.bottom};
}

void CTimeSpinUI::Init() {
  // The label and edits are created only once; a second Init reaches only the base layout's Init.
  if (!label_) {
    label_ = new DuiLib::CLabelUI;
    label_->ApplyAttributeList(LR"(valign="center" align="left" textpadding="0,0,0,0")");
    Add(label_);
    // One edit per part, created in kHours..kMilliseconds order so that EditOf can index them by
    // kind - kHours.
    for (DuiLib::CEditUI*& edit : edits_) {
      edit = new DuiLib::CEditUI;
      SetEditAttributes(edit);
      Add(edit);
    }
    label_->Subscribe(DuiLib::DUI_MSGTYPE_TEXTCHANGED,
                      DuiLib::MakeDelegate(this, &CTimeSpinUI::OnLabelTextChanged));
    // Runs once the label exists, so the initial text appears. It also replaces any time passed to
    // SetTime before Init, because until then UpdateText had no label to write to.
    SetTime(0);
    OnSize += DuiLib::MakeDelegate(this, &CTimeSpinUI::OnSizeChanged);
  }
  CHorizontalLayoutUI::Init();
}

void CTimeSpinUI::SetEditAttributes(DuiLib::CEditUI* edit) {
  edit->ApplyAttributeList(
      LR"(valign="center" align="center" numberonly="true" maxchar="2" float="true" textpadding="0,0,0,0" visible="false")");
  edit->Subscribe(DuiLib::DUI_MSGTYPE_SETFOCUS,
                  DuiLib::MakeDelegate(this, &CTimeSpinUI::OnEditSetFocus));
  edit->Subscribe(DuiLib::DUI_MSGTYPE_RETURN,
                  DuiLib::MakeDelegate(this, &CTimeSpinUI::OnEditReturn));
}

bool CTimeSpinUI::OnLabelTextChanged(void*) {
  Notify(L"timechanged");
  return true;
}

bool CTimeSpinUI::OnSizeChanged(void*) {
  // Measures only once, and only when the control has a real size and a paint manager to measure
  // text with; later size changes keep the first widths.
  if (!measured_ && GetWidth() > 0 && GetHeight() > 0 && m_pManager) MeasureParts();
  return true;
}

void CTimeSpinUI::MeasureParts() {
  const auto width = [this](const wchar_t* text) {
    return static_cast<int>(m_pManager->GetTextSize(text, L"12", DuiLib::DT_SINGLELINE).cx);
  };
  // Hours, minutes and seconds all get the same span width: three digits plus a colon when hours
  // show three digits, otherwise two digits plus a colon. Milliseconds always get three digits
  // plus a separator.
  const bool wide = ShowsThreeHourDigits();
  const int separated = width(wide ? L"000:" : L"00:");
  const int digits = width(wide ? L"000" : L"00");
  int x = kFirstX;
  // For example, if "00:" measures 18 and "00" measures 14, the spans are {5,23,19}, {23,41,37}
  // and {41,59,55}, and milliseconds start at 59.
  for (size_t i = 0; i < 3; ++i) {
    spans_[i] = Span{x, x + separated, x + digits};
    x += separated;
  }
  spans_[3] = Span{x, x + width(L"000:"), x + width(L"000")};
  measured_ = true;
}

void CTimeSpinUI::UpdateText() {
  // Before Init there is no label, and only time_ is kept.
  if (!label_) return;
  label_->SetText(
      Format(format_.c_str(), time_.hours, time_.minutes, time_.seconds, time_.milliseconds));
}

// The common tail of every edit and spin step: reformat the text, repaint for the highlight, then
// send "timechanged".
void CTimeSpinUI::Changed() {
  UpdateText();
  Invalidate();
  Notify(L"timechanged");
}

int32_t& CTimeSpinUI::Part(int kind) {
  // Hours are int64 and callers handle them separately; any kind other than minutes or seconds
  // resolves to milliseconds.
  return kind == kMinutes ? time_.minutes : kind == kSeconds ? time_.seconds : time_.milliseconds;
}

DuiLib::CEditUI* CTimeSpinUI::EditOf(int kind) const {
  return edits_[static_cast<size_t>(kind - kHours)];
}

// Compares totals rather than parts, so a carry that pushes hours past the maximum is caught even
// when the lower parts are smaller.
bool CTimeSpinUI::CheckTime(const TimeInfo& time) const { return Total(time) <= max_total_; }

void CTimeSpinUI::DoEvent(DuiLib::TEventUI& event) {
  const bool mouse =
      event.Type > DuiLib::UIEVENT__MOUSEBEGIN && event.Type < DuiLib::UIEVENT__MOUSEEND;
  // With the mouse disabled, mouse events go to the parent, or to the base layout when there is no
  // parent, and are not handled here.
  if (mouse && !IsMouseEnabled()) {
    if (m_pParent)
      m_pParent->DoEvent(event);
    else
      CHorizontalLayoutUI::DoEvent(event);
    return;
  }
  if (event.Type == DuiLib::UIEVENT_BUTTONDOWN) OnLButtonDown(event.ptMouse);
  if (event.Type == DuiLib::UIEVENT_MOUSEMOVE || event.Type == DuiLib::UIEVENT_MOUSEHOVER ||
      event.Type == DuiLib::UIEVENT_MOUSELEAVE) {
    // Leaving clears both hot flags, while moving recomputes them from the button areas. A repaint
    // happens only when a flag changes, not on every move.
    const bool inside = event.Type != DuiLib::UIEVENT_MOUSELEAVE;
    const bool up = inside && PtInRect(GetArea(kUp), event.ptMouse);
    const bool down = inside && PtInRect(GetArea(kDown), event.ptMouse);
    if (up != up_hot_ || down != down_hot_) {
      up_hot_ = up;
      down_hot_ = down;
      Invalidate();
    }
  }
  // Every event still reaches the base layout after the local handling.
  CHorizontalLayoutUI::DoEvent(event);
}

void CTimeSpinUI::OnLButtonDown(POINT point) {
  // Walks parts, then buttons, in Kind order. A part hit selects the part and shows its edit,
  // which the focus handler fills and places; a button hit steps whichever part is selected.
  for (int kind = kHours; kind <= kDown; ++kind) {
    if (!PtInRect(GetArea(static_cast<Kind>(kind)), point)) continue;
    if (kind == kUp) {
      Increase();
    } else if (kind == kDown) {
      Decrease();
    } else {
      selected_ = kind;
      DuiLib::CEditUI* edit = EditOf(kind);
      edit->SetVisible(true);
      edit->SetFocus();
    }
  }
  // Repaints unconditionally so that the selection highlight follows the click.
  Invalidate();
}

bool CTimeSpinUI::OnEditSetFocus(void* param) {
  auto* edit = static_cast<DuiLib::CEditUI*>(static_cast<DuiLib::TNotifyUI*>(param)->pSender);
  // All edits share this handler; only the selected part's edit is set up.
  if (!selected_ || edit != EditOf(selected_)) return true;
  // Milliseconds always take three digits, and hours take three only when the maximum is 100 hours
  // or more.
  const bool three = selected_ == kMilliseconds || (selected_ == kHours && ShowsThreeHourDigits());
  const int64_t value = selected_ == kHours ? time_.hours : Part(selected_);
  edit->SetMaxChar(three ? 3 : 2);
  // For example, 7 minutes shows "07", fully selected so that typing replaces it.
  edit->SetText(Format(three ? L"%03d" : L"%02d", value));
  edit->SetSelAll();
  const RECT digits = GetDigits(static_cast<Kind>(selected_));
  // Sized to the digits alone and positioned both by a fixed offset from the control's left and by
  // the digits' window rectangle.
  edit->SetFixedXY(SIZE{digits.left - m_rcItem.left, 0});
  edit->SetFixedWidth(digits.right - digits.left);
  edit->SetFixedHeight(GetHeight());
  edit->SetPos(digits);
  // Added on each focus and removed by the handler itself, so each opening applies the typed value
  // once.
  edit->Subscribe(DuiLib::DUI_MSGTYPE_KILLFOCUS,
                  DuiLib::MakeDelegate(this, &CTimeSpinUI::OnEditKillFocus));
  return true;
}

bool CTimeSpinUI::OnEditKillFocus(void* param) {
  auto* edit = static_cast<DuiLib::CEditUI*>(static_cast<DuiLib::TNotifyUI*>(param)->pSender);
  edit->UnSubscribe(DuiLib::DUI_MSGTYPE_KILLFOCUS,
                    DuiLib::MakeDelegate(this, &CTimeSpinUI::OnEditKillFocus));
  // wcstoll stops at the first non-digit, and empty text parses to 0.
  const int64_t value = std::wcstoll(edit->GetText().c_str(), nullptr, 10);
  // The edit is cleared and hidden before the value is applied, so it is empty the next time it
  // opens.
  edit->SetText(L"");
  edit->SetVisible(false);
  if (!selected_) return true;
  if (selected_ == kHours)
    time_.hours = value;
  else
    Part(selected_) = static_cast<int32_t>(value);
  // Typed parts are stored as entered without carrying, for example 75 minutes. Only the total is
  // checked, and a total over the maximum replaces the whole time with the maximum.
  if (!CheckTime(time_)) time_ = max_;
  Changed();
  return true;
}

bool CTimeSpinUI::OnEditReturn(void* param) {
  // Leaving the edit applies the value.
  static_cast<DuiLib::TNotifyUI*>(param)->pSender->SetVisible(false);
  return true;
}

void CTimeSpinUI::Increase() {
  // Spin buttons do nothing until a part is selected.
  if (!selected_) return;
  TimeInfo next = time_;
  switch (selected_) {
    case kHours:
      next.hours += 1;
      // One hour too many makes the time the maximum itself rather than leaving it unchanged.
      time_ = CheckTime(next) ? next : max_;
      break;
    case kMinutes: {
      // Minutes carry into hours: 59 minutes plus one gives 0 minutes and one more hour.
      const int32_t n = time_.minutes + 1;
      next.minutes = n % 60;
      next.hours = time_.hours + n / 60;
      time_ = CheckTime(next) ? next : max_;
      break;
    }
    case kSeconds: {
      const int32_t n = time_.seconds + 1;
      // For example, 00:59:59 plus a second: n = 60, carry 1, seconds 0, minutes (59 + 1) % 60 =
      // 0, hours 0 + 60 / 60 = 1, giving 01:00:00.
      const int32_t carry = n / 60;
      next.seconds = n % 60;
      next.minutes = (time_.minutes + carry) % 60;
      next.hours = time_.hours + (time_.minutes + carry) / 60;
      time_ = CheckTime(next) ? next : max_;
      break;
    }
    default: {
      // Milliseconds step by 100 and stay put rather than reach the maximum.
      const int32_t n = time_.milliseconds + 100;
      // For example, 950 ms + 100 = 1050: carry 1, milliseconds 50, and the carry ripples into
      // seconds, minutes and hours like the cases above.
      const int32_t carry = n / 1000;
      next.milliseconds = n % 1000;
      next.seconds = (time_.seconds + carry) % 60;
      const int32_t minutes = time_.minutes + (time_.seconds + carry) / 60;
      next.minutes = minutes % 60;
      next.hours = time_.hours + minutes / 60;
      if (CheckTime(next)) time_ = next;
      break;
    }
  }
  Changed();
}

void CTimeSpinUI::Decrease() {
  if (!selected_) return;
  // Borrows from the next larger nonzero part and stops at zero. The maximum is not checked here,
  // since stepping down cannot exceed it.
  TimeInfo& t = time_;
  switch (selected_) {
    case kHours:
      if (t.hours >= 1) --t.hours;
      break;
    case kMinutes:
      if (t.minutes >= 1) {
        --t.minutes;
      } else if (t.hours > 0) {
        t.minutes = 59;
        --t.hours;
      }
      break;
    case kSeconds:
      if (t.seconds >= 1) {
        --t.seconds;
      } else if (t.minutes >= 1) {
        t.seconds = 59;
        --t.minutes;
      } else if (t.hours >= 1) {
        t.seconds = 59;
        t.minutes = 59;
        --t.hours;
      }
      break;
    default:
      // Below 100 ms with nothing left to borrow, as at 00:00:00.050, nothing changes.
      if (t.milliseconds >= 100) {
        t.milliseconds -= 100;
      } else if (t.seconds > 0) {
        // The remainder is kept: 50 ms borrowing a second becomes 950 ms.
        t.milliseconds += 900;
        --t.seconds;
      } else if (t.minutes >= 1) {
        t.milliseconds += 900;
        t.seconds = 59;
        --t.minutes;
      } else if (t.hours >= 1) {
        t.milliseconds += 900;
        t.seconds = 59;
        t.minutes = 59;
        --t.hours;
      }
      break;
  }
  // Runs even when nothing moved, so "timechanged" is sent on every press.
  Changed();
}

void CTimeSpinUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  // A null name or value becomes an empty string; the four button image keys are kept here, and
  // every other key goes to the layout.
  const std::wstring key = name ? name : L"";
  const std::wstring text = value ? value : L"";
  if (key == L"up_normal_image")
    up_normal_image_ = text;
  else if (key == L"up_hover_image")
    up_hover_image_ = text;
  else if (key == L"down_normal_image")
    down_normal_image_ = text;
  else if (key == L"down_hover_image")
    down_hover_image_ = text;
  else
    CHorizontalLayoutUI::SetAttribute(name, value);
}

void CTimeSpinUI::paintBackgroundColor(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) {
  CHorizontalLayoutUI::paintBackgroundColor(info, offset);
  // With no selection, only the layout's background is painted.
  if (!selected_) return;
  const RECT digits = GetDigits(static_cast<Kind>(selected_));
  // The digits are in window coordinates and are shifted by the paint offset.
  info.context.fillRect(Orvo::SkRect::MakeLTRB(static_cast<float>(digits.left) + offset.fX,
                                               static_cast<float>(digits.top) + offset.fY,
                                               static_cast<float>(digits.right) + offset.fX,
                                               static_cast<float>(digits.bottom) + offset.fY),
                        kSelectedColor);
}

void CTimeSpinUI::paintBackgroundImage(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) {
  CHorizontalLayoutUI::paintBackgroundImage(info, offset);
  // A hover image is passed only while its button is hot; otherwise PaintButton gets an empty
  // hover and uses the normal image.
  PaintButton(info, offset, kUp, up_hot_ ? up_hover_image_ : L"", up_normal_image_);
  PaintButton(info, offset, kDown, down_hot_ ? down_hover_image_ : L"", down_normal_image_);
}

void CTimeSpinUI::PaintButton(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset, Kind kind,
                              const std::wstring& hover, const std::wstring& normal) {
  const std::wstring& image = hover.empty() ? normal : hover;
  // Nothing is drawn without an image, or before measuring, when the button areas are still empty.
  if (image.empty() || !measured_) return;
  RECT dest = GetArea(kind);
  // The image dest is relative to the control, so the window-based area is shifted back by the
  // control's top-left corner.
  OffsetRect(&dest, -m_rcItem.left, -m_rcItem.top);
  paintImage(info, offset, WithDest(image, dest));
}
