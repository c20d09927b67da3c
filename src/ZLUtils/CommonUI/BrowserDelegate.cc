/*
 * Default browser delegate: every notification is ignored, and OnBeforeNavigate returns false, so
 * the browser goes to each address.
 */
#include "ZLUtils/CommonUI/BrowserDelegate.h"

BrowserDelegate::~BrowserDelegate() = default;
void BrowserDelegate::OnBrowserShow() {}
void BrowserDelegate::OnReturnJson(std::string) {}
void BrowserDelegate::OnBrowserPlaced() {}
bool BrowserDelegate::OnBeforeNavigate(std::string) { return false; }
void BrowserDelegate::OnBrowserLoaded() {}
void BrowserDelegate::OnBrowserFailed() {}
