// The child window that hosts one browser over a BrowserControlUI, and the
// browser's callbacks: it keeps the view over the control, runs the start
// script and the JSON probe after each finished load, and dispatches the
// page's native calls ("returnJson") through DelegateBase.
//
// Only pages of the service hosts ("service"/"AccountService" and
// "service"/"VerifyCenter" of the fixed settings: https, or http on a
// loopback host) reach the delegate: calls from any other page are logged by
// origin and answered "".
//
// The window deletes itself after its handle is destroyed (normally with the
// page window) and then tells its control; a control destroyed first detaches
// itself. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ZLUtils/CommonUI/DelegateBase.h"
#include "platform/fundo/weak_ptr.h"
#include "platform/skindo/window/window_wnd.h"
#include "platform/webvane/webvane.h"

class BrowserControlUI;

class BrowserControlWnd final : public DuiLib::CWindowWnd,
                                public kavowebvane::IBrowserCallBack,
                                public DelegateBase {
 public:
  explicit BrowserControlWnd(BrowserControlUI* control);
  ~BrowserControlWnd() override;

  // Asks the library for a browser showing `url` in this (created) window.
  void CreateBrowser(const RECT& rect, const std::string& url, const std::string& startScript);
  // Loads `url` when the browser exists; its script then runs after each load.
  // Without a browser, and none coming, the delegate hears OnBrowserFailed.
  void Navigate(const std::string& url, const std::string& startScript);
  // Places the window at `rect` of its parent and sizes the view to it.
  void Place(const RECT& rect);
  // The browser when it is still alive, else null.
  kavowebvane::IBrowser* browser() const;
  void DetachControl() { control_ = nullptr; }

  // IBrowserCallBack.
  void OnShow(kavowebvane::IBrowser* browser) override;
  const char* OnBeforeNavigate(const char* url, bool* cancel) override;
  void OnPlace(kavowebvane::IBrowser* browser) override;
  void OnAllowQuery(kavowebvane::IBrowser* browser, bool* answer) override;
  void OnLoadEnd(const char* url) override;
  const char* OnExternalCall(const char* json, const char* url) override;

 protected:
  const wchar_t* GetWindowClassName() const override { return L"BrowserControlWnd"; }
  UINT GetClassStyle() const override { return 3; }
  void OnFinalMessage(HWND hwnd) override;
  void FillJSCallbackDelegateMap() override;

 private:
  void OnCreated(kavowebvane::IBrowser* browser);
  // Posts OnBrowserFailed to the delegate.
  void ReportFailure();
  void TellFailure();
  void returnJson(std::string json);

  BrowserControlUI* control_;
  kavowebvane::IBrowser* browser_ = nullptr;
  // The library was asked for a browser and has not answered yet.
  bool creating_ = false;
  // The library loader the browser came from.
  uint64_t loader_serial_ = 0;
  std::string call_list_;
  std::string start_script_;
  std::string last_result_;
  base::WeakPtrFactory<BrowserControlWnd> weak_factory_{this};
};
