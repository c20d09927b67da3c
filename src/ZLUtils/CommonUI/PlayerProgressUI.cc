#include "ZLUtils/CommonUI/PlayerProgressUI.h"

#include <cwchar>

#include "ZLUtils/CommonUI/SliderTrack.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"

namespace {

constexpr float kCornerRadius = 6;

}  // namespace

const wchar_t* PlayerProgressUI::GetClass() const { return L"PlayerProgressUI"; }

void* PlayerProgressUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"PlayerProgress") == 0) return this;
  return CSliderUI::GetInterface(name);
}

void PlayerProgressUI::Event(DuiLib::TEventUI& event) {
  const SliderTrack track{m_rcItem, m_szThumb.cx, m_nMin, m_nMax, m_nValue};
  switch (event.Type) {
    case DuiLib::UIEVENT_KEYUP:
      if (event.chKey == L' ') Notify(L"OnPlayPause");
      return;
    case DuiLib::UIEVENT_BUTTONDOWN:
      if (!m_pManager) return;
      m_pManager->SetCapture();
      Notify(L"OnSeek", 0, track.ValueAt(event.ptMouse.x));
      return;
    case DuiLib::UIEVENT_MOUSEMOVE:
      if (m_pManager && m_pManager->IsCaptured())
        Notify(L"OnSeek", 0, track.ValueAt(event.ptMouse.x));
      return;
    case DuiLib::UIEVENT_BUTTONUP:
      if (m_pManager) m_pManager->ReleaseCapture();
      return;
    case DuiLib::UIEVENT_SETCURSOR:
      ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
      return;
    default:
      CControlUI::Event(event);
  }
}

void PlayerProgressUI::paintBackgroundColor(DuiLib::PaintInfo&, const DuiLib::SkPoint&) {}

void PlayerProgressUI::paintBackgroundImage(DuiLib::PaintInfo& info,
                                            const DuiLib::SkPoint& offset) {
  info.context.save();
  info.context.translate(offset.fX, offset.fY);
  SliderTrack{m_rcItem, m_szThumb.cx, m_nMin, m_nMax, m_nValue}.Paint(info.context, kCornerRadius);
  info.context.restore();
}
