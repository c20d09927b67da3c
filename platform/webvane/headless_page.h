// Test access to the stand-in's pages (the headless implementation only):
// what the page's user would see and do. Found in the loaded library with
//
//   auto find = reinterpret_cast<FindHeadlessPageFunction>(
//       dlsym(handle, "WebvaneHeadlessPage"));
//   kavowebvane::IHeadlessPage* page = find(host_hwnd);  // null: no stand-in there
//
// The page object lives as long as its browser. UI thread only.
#pragma once

#include <string>

namespace kavowebvane {

class IHeadlessPage {
 public:
  // The main frame's address (of the last load begun), and the body's text.
  virtual std::string GetUrl() = 0;
  virtual std::string GetBodyText() = 0;
  // Main-frame loads finished so far; whether one is under way.
  virtual int GetLoadCount() = 0;
  virtual bool IsLoading() = 0;
  // Whether the view is shown, and its size.
  virtual bool IsShown() = 0;
  virtual void GetSize(int* width, int* height) = 0;
  // Runs a script as the page's own; false when it threw.
  virtual bool RunScript(const std::string& script, std::string* result) = 0;
  // The user follows a link to `url` (offered to OnBeforeNavigate first).
  virtual void FollowLink(const std::string& url) = 0;

 protected:
  virtual ~IHeadlessPage() = default;
};

}  // namespace kavowebvane

using FindHeadlessPageFunction = kavowebvane::IHeadlessPage* (*)(void* host);
