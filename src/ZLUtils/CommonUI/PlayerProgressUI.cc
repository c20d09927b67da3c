/*
 * Turns the flat slider into a seek bar that reports to the page. Event turns key and mouse input
 * into OnSeek and OnPlayPause notifications through ValueAt, holding mouse capture from press to
 * release. paintBackgroundImage draws the track with rounded corners.
 */
#include "ZLUtils/CommonUI/PlayerProgressUI.h"

#include <cwchar>

#include "platform/skindo/core/paint_manager.h"

namespace {

constexpr float kCornerRadius = 6;

}  // namespace

const wchar_t* PlayerProgressUI::GetClass() const { return L"PlayerProgressUI"; }

void* PlayerProgressUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"PlayerProgress") == 0) return this;
  return CSliderUI::GetInterface(name);
}

void PlayerProgressUI::Event(DuiLib::TEventUI& event) {
  switch (event.Type) {
    case DuiLib::UIEVENT_KEYUP:
      // Every other key-up is swallowed without reaching the slider.
      if (event.chKey == L' ') Notify(L"OnPlayPause");
      return;
    case DuiLib::UIEVENT_BUTTONDOWN:
    case DuiLib::UIEVENT_DBLCLICK:
      if (!m_pManager) return;
      // Capture marks a drag in progress: mouse moves seek only while it is held, and button-up
      // releases it.
      m_pManager->SetCapture();
      Notify(L"OnSeek", 0, ValueAt(event.ptMouse.x));
      return;
    case DuiLib::UIEVENT_MOUSEMOVE:
      if (m_pManager && m_pManager->IsCaptured()) Notify(L"OnSeek", 0, ValueAt(event.ptMouse.x));
      return;
    case DuiLib::UIEVENT_BUTTONUP:
      if (m_pManager) m_pManager->ReleaseCapture();
      return;
    default:
      // Every other event, the cursor event included, goes to FlatSliderUI for the hand cursor and
      // the base dispatch.
      FlatSliderUI::Event(event);
  }
}

void PlayerProgressUI::paintBackgroundImage(DuiLib::PaintInfo& info,
                                            const DuiLib::SkPoint& offset) {
  PaintTrack(info, offset, kCornerRadius);
}
