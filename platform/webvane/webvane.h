// The embedded browser (namespace kavowebvane), built as libwebvane.so and
// loaded by name at run time; nothing links it.
//
//   auto create = module.GetFunctionAs<CreateBrowserCreatorFunction>("CreateBrowserCreator");
//   kavowebvane::IBrowserCreator* creator = create(0, 1);
//   creator->Init("1.0.0.1");
//   creator->CreateBrowser(window, info, kavowebvane::MaxFlashInfo(),
//                          base::Bind(&Host::OnCreated, weak), host);
//   ...                  // the host's IBrowserCallBack is called on the UI loop
//   creator->DestroyBrowser(browser);
//   module.GetFunctionAs<DestroyBrowserCreatorFunction>("DestroyBrowserCreator")();
//
// Two implementations, chosen by the window backend in use when the creator
// is made: "gtk" shows a web view inside the host window (a WS_CHILD window
// of the toolkit); any other backend gets a stand-in without a display that
// fetches pages through the HTTP layer and runs their scripts in a script
// context offering `window.external`, `document.body.innerHTML` and
// `textContent` (the body text) and `location.href`.
//
// Threads: every operation and callback runs on the UI thread; callbacks are
// posted, never made from inside an operation.
//
// Ownership: the creator belongs to the library (DestroyBrowserCreator frees
// it and every browser still alive); a browser lives until DestroyBrowser.
// The host's callback object must outlive its browser.
//
// Pages: only http, https, about:blank and file: under the program's data
// folder are loaded; anything else is refused (logged by scheme). Every
// main-frame navigation, also one started by the page, is offered to
// OnBeforeNavigate first; new windows are never opened (a request for one is
// offered the same way and, when not taken, loads in the same view).
// Downloads and permission requests are refused; website data is not kept.
//
// Page script sees one function per entry of the call list (the answer of
// OnBeforeNavigate) under `window.external`; a call sends
// {"name": N, "params": [{"value": V}, ...]} to OnExternalCall and returns a
// Promise of the answer text. Calls are taken from the main frame only.
//
// Log lines name the scheme or origin of a page, never its path or query.
#pragma once

#include <cstdint>
#include <string>

#include "platform/fundo/callback.h"

namespace kavowebvane {

struct BkColor {
  virtual ~BkColor() = default;
  int32_t r = 0;
  int32_t g = 0;
  int32_t b = 0;
  int32_t a = 0;
};

struct WindowInfo {
  virtual ~WindowInfo() = default;
  // The view's rectangle in its host window's parent.
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  // The toolkit window (HWND) that hosts the view.
  void* host = nullptr;
  int32_t reserved = 0;
};

struct BrowserInfo {
  virtual ~BrowserInfo() = default;
  std::string url;  // UTF-8
  int32_t reserved1 = 0;
  std::string reserved2;
  BkColor background;
  bool reserved3 = true;
  bool reserved4 = true;
  bool reserved5 = false;
};

struct MaxFlashInfo {
  virtual ~MaxFlashInfo() = default;
  bool reserved1 = false;
  bool reserved2 = false;
  int32_t reserved3 = 0;
};

// The view of one host window.
class IBrowser {
 public:
  // Loads an address in the main frame (after OnBeforeNavigate).
  virtual void Navigate(const char* utf8Url, int reserved1, int reserved2) = 0;
  // Runs a script in the main frame of the current page; `done` gets whether
  // it ran without an exception.
  virtual void ExecuteScript(const char* script, const base::Callback<void(const bool&)>& done) = 0;
  // Size of the view inside its host window.
  virtual void SetWindowPos(int reserved1, int x, int y, int width, int height, int flags) = 0;
  // SW_SHOW (5) or SW_HIDE (0) for the view.
  virtual void ShowWindow(int showCommand) = 0;

 protected:
  virtual ~IBrowser() = default;
};

// What the host answers. `url` arguments are the main frame's address.
class IBrowserCallBack {
 public:
  virtual ~IBrowserCallBack() = default;
  // The view is ready to be shown.
  virtual void OnShow(IBrowser* browser) = 0;
  // Before each main-frame navigation: *cancel = true keeps the view where it
  // is. Answers the call list (JSON object: name -> [parameter types, return
  // type]); the text stays valid until the next call.
  virtual const char* OnBeforeNavigate(const char* url, bool* cancel) = 0;
  // The view is ready to be placed.
  virtual void OnPlace(IBrowser* browser) = 0;
  virtual void OnAllowQuery(IBrowser* browser, bool* answer) = 0;
  // A main-frame load finished.
  virtual void OnLoadEnd(const char* url) = 0;
  // A call of a listed function by script of the main frame at `url`;
  // answers the result text, valid until the next call.
  virtual const char* OnExternalCall(const char* json, const char* url) = 0;
};

class IBrowserCreator {
 public:
  virtual ~IBrowserCreator() = default;
  // `created` runs (posted) with the new browser; null when none could be
  // made. The first navigation is to `info.url`.
  virtual void CreateBrowser(WindowInfo window, BrowserInfo info, MaxFlashInfo flash,
                             const base::Callback<void(IBrowser*)>& created,
                             IBrowserCallBack* callback) = 0;
  // Frees the browser now; none of its callbacks run afterwards.
  virtual void DestroyBrowser(IBrowser* browser) = 0;
  virtual void Init(const char* version) = 0;
};

}  // namespace kavowebvane

// The library's entry points.
using CreateBrowserCreatorFunction = kavowebvane::IBrowserCreator* (*)(int, int);
using DestroyBrowserCreatorFunction = void (*)();
