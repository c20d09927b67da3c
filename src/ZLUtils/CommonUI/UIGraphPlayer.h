// The place of a video preview in a skin. Skin tag "Player" (no attributes of
// its own; everything is the label's).
//
//   auto* player = static_cast<UIGraphPlayer*>(root->FindSubControl(L"player"));
//   workspace->createPlayer(player->GetPlayerWnd());  // the graph presents here
//   player->ShowPlayerWnd(true);
//
// At initialisation the control makes a hidden child window (WndGraphPlayer)
// of its paint window and keeps it over its own rectangle at every size
// change. The player graph shows its frames in that window
// (DuiLib::PresentVideoFrame). The window's events come back to the page as
// notifications of the control, sent synchronously:
//   "OnPlayPause"  a left button press in the video;
//   "PlayerDraw"   the video needs drawing (a repaint, the session was
//                  locked or unlocked).
// The control and its window never reach each other once either is gone: the
// control destroys a window that outlives it, and the window tells its
// control when its handle is destroyed (with the paint window, normally).
// UI thread only.
#pragma once

#include "platform/skindo/controls/label.h"

class WndGraphPlayer;

class UIGraphPlayer : public DuiLib::CLabelUI {
 public:
  UIGraphPlayer();
  ~UIGraphPlayer() override;
  UIGraphPlayer(const UIGraphPlayer&) = delete;
  UIGraphPlayer& operator=(const UIGraphPlayer&) = delete;

  // "UIGraphPlayer"; GetInterface("Player") is the control.
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;

  // Makes the child window (once): the control's fixed size at (0, 0), or
  // 10 x 10 without one, until the first size change places it.
  void DoInit() override;
  // The I-beam over the control; a window-size event asks for the focus.
  void DoEvent(DuiLib::TEventUI& event) override;

  // Shows the child window with the focus, or hides it.
  void ShowPlayerWnd(bool show);
  // The child window's handle; null before initialisation or once it is gone.
  HWND GetPlayerWnd() const;
  // Sends `type` synchronously with this control as sender.
  void firePlayerEvent(const wchar_t* type);

  // From the window when its handle has been destroyed.
  void OnWindowGone(WndGraphPlayer* window);

 private:
  // Keeps the child window over the control.
  bool _sizeChange(void* param);

  WndGraphPlayer* window_ = nullptr;  // deletes itself with its handle
};
