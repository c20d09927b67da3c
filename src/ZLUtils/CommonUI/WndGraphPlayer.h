// The child window of a UIGraphPlayer, where the player graph presents its
// frames. Window class "GraphPlayerWnd". It turns a left button press into
// "OnPlayPause" and a repaint or a session lock/unlock into "PlayerDraw" on
// its control, and logs the power messages ("系统休眠", "系统恢复"). It is
// registered for session notifications while its handle exists.
//
// The window deletes itself after its handle is destroyed and then tells its
// control; a control destroyed first detaches itself. UI thread only.
#pragma once

#include "platform/skindo/window/window_wnd.h"

class UIGraphPlayer;

class WndGraphPlayer final : public DuiLib::CWindowWnd {
 public:
  explicit WndGraphPlayer(UIGraphPlayer* control);
  ~WndGraphPlayer() override;

  void DetachControl() { control_ = nullptr; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"GraphPlayerWnd"; }
  // CS_VREDRAW | CS_HREDRAW | CS_OWNDC.
  UINT GetClassStyle() const override { return 35; }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hwnd) override;

 private:
  void Fire(const wchar_t* type);

  UIGraphPlayer* control_;
};
