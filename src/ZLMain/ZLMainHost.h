// The host object the main page gives the plug-ins it loads: their parent is
// the main window.
#pragma once

#include "platform/kestrix/host.h"

class ZLMainHost : public CPluginDefaultHost {
 public:
  explicit ZLMainHost(HWND mainWnd) : mainWnd_(mainWnd) {}
  HWND GetHostWnd() override { return mainWnd_; }

 private:
  const HWND mainWnd_;
};
