// The main plug-in object: its four services, its load and unload, and the
// start ping.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ZLMain/IPageLogic.h"
#include "platform/kestrix/plugin.h"

class MainOperation;
class IMainEventCenter;
class IMainLogin;
class IMainThread;

class ZLPlugin : public CDefaultPlugin {
 public:
  // Creates and registers "MainLogin", "MainEventCenter", "MainOperation" and
  // "MainThread" (started).
  ZLPlugin();
  ~ZLPlugin() override;

  bool OnLoad() override;
  void OnCommandLine(const wchar_t* text) override;
  // Keeps "PLUGIN_CMDLINE_KEY"; other keys are ignored.
  void SetAttribute(const wchar_t* key, const wchar_t* value) override;
  const char* GetName() override { return "ZLMain"; }
  void* QueryInterface(const char* name) override;
  void OnUnload() override;
  DuiLib::CControlUI* CreateControl(const wchar_t* className) override;

  const std::wstring& launch_text() const { return launchText_; }

 private:
  void SendStartPing(bool created) const;
  // Frees the open pages, then unregisters and deletes "MainEventCenter",
  // "MainLogin" and "MainOperation".
  void ReleaseServices();

  std::unique_ptr<MainOperation> operation_;
  std::unique_ptr<IMainEventCenter> eventCenter_;
  std::unique_ptr<IMainLogin> login_;
  std::unique_ptr<IMainThread> thread_;
  // The main page when its window could not be made (else the page manager
  // owns it and it is looked up by name).
  std::unique_ptr<IPageHostWnd> pageWithoutWindow_;
  std::wstring launchText_;
  uint32_t loadTick_ = 0;
  // OnLoad's Init of the edit engine waits for its Release in OnUnload.
  bool engineStarted_ = false;
};

// The start type carried in the launch text: of its first "&" piece, the
// third "=" piece read as a decimal number (empty pieces skipped); 0 without one.
int StartTypeOf(const std::wstring& launchText);
