// A web page inside a page window. Skin tag "BrowserControl" (no attributes
// of its own; everything is the label's).
//
//   browser->setDelegate(this);                 // a BrowserDelegate
//   browser->navigateUrl(L"https://…", "ikavo.closePage = …");
//   void OnBrowserShow() override { browser->showBrowser(true); }
//
// The first navigateUrl loads the browser library and makes the host window
// (BrowserControlWnd) over the control; the view shows only while
// showBrowser(true) holds and the control is visible, and it follows the
// control's rectangle at every layout. The script of the latest navigateUrl
// runs after every finished load of the main frame. When no view can be made
// (no browser library, or the library made none) the delegate hears
// OnBrowserFailed after each navigateUrl.
#pragma once

#include "platform/skindo/controls/label.h"

class BrowserControlWnd;
class BrowserDelegate;

class BrowserControlUI : public DuiLib::CLabelUI {
 public:
  BrowserControlUI();
  ~BrowserControlUI() override;
  BrowserControlUI(const BrowserControlUI&) = delete;
  BrowserControlUI& operator=(const BrowserControlUI&) = delete;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  UINT GetControlFlags() const override;

  void navigateUrl(const wchar_t* url, const char* script);
  void showBrowser(bool show);
  // True while the control's browser view exists (it can be shown).
  bool hasView() const;
  void setDelegate(BrowserDelegate* delegate) { delegate_ = delegate; }
  BrowserDelegate* delegate() const { return delegate_; }

  void SetFixedWHXY(int cx, int cy, int x, int y) override;
  void SetPos(RECT rect, bool needInvalidate = true) override;
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;

  // The host window, null before the first navigateUrl and after it is gone.
  BrowserControlWnd* window() const { return window_; }
  // From the host window when its handle has been destroyed.
  void OnWindowGone(BrowserControlWnd* window);

 private:
  void UpdateWindowVisibility();

  BrowserControlWnd* window_ = nullptr;
  BrowserDelegate* delegate_ = nullptr;
  bool show_ = false;
};
