// The upload plug-in object: on load it adds the upload main tab
// ("main_upload.xml", PageUploadMain). Everything else is the framework's
// default. In a namespace of its own so that its symbols never meet the
// main plug-in's class of the same name in one process.
#pragma once

#include "platform/kestrix/plugin.h"

namespace zlupload {

class ZLPlugin : public CDefaultPlugin {
 public:
  ZLPlugin() : CDefaultPlugin(nullptr) {}
  ~ZLPlugin() override = default;

  bool OnLoad() override;
  void OnCommandLine(const wchar_t*) override {}
  const char* GetName() override { return "ZLUpload"; }
  DuiLib::CControlUI* CreateControl(const wchar_t*) override { return nullptr; }
};

}  // namespace zlupload
