// What a page that holds a BrowserControlUI hears from its browser. The
// defaults do nothing and let every navigation go ahead.
#pragma once

#include <string>

class BrowserDelegate {
 public:
  virtual ~BrowserDelegate();
  // The browser is ready to be shown (BrowserControlUI::showBrowser).
  virtual void OnBrowserShow();
  // JSON text handed over by a page of the service hosts.
  virtual void OnReturnJson(std::string json);
  // The browser has been placed over the control.
  virtual void OnBrowserPlaced();
  // True: the page handles the address and the browser does not go there.
  virtual bool OnBeforeNavigate(std::string url);
  // A page finished loading in the main frame.
  virtual void OnBrowserLoaded();
  // No view can show the control's pages (the browser library is missing or
  // made none); posted after the navigateUrl that met it.
  virtual void OnBrowserFailed();
};
