// Acts for the user of a page shown by a BrowserControlUI with the headless
// stand-in of the browser library: reads the address and the body text, runs
// a script as the page's own, follows a link and waits for loads. Needs the
// headless window backend and a UI loop on the calling thread.
#pragma once

#include <string>

#include "platform/fundo/time.h"

class BrowserControlUI;

namespace kavowebvane {
class IHeadlessPage;
}

namespace zl::test {

class BrowserDriver {
 public:
  // The page in the control's browser; null while there is none (no library,
  // no window, the browser not made yet).
  static kavowebvane::IHeadlessPage* PageOf(BrowserControlUI* control);
  // Pumps the UI loop until the control's browser has finished `count` loads
  // and what they queued has run; false when `limit` passed first.
  static bool WaitForLoads(BrowserControlUI* control, int count,
                           base::TimeDelta limit = base::TimeDelta::FromSeconds(15));
  // Empty when there is no page.
  static std::string Url(BrowserControlUI* control);
  static std::string BodyText(BrowserControlUI* control);
  static bool RunScript(BrowserControlUI* control, const std::string& script,
                        std::string* result = nullptr);
  static bool FollowLink(BrowserControlUI* control, const std::string& url);
};

}  // namespace zl::test
