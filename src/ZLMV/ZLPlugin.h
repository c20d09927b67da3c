// The music-video maker plug-in object: on load it adds the maker tab
// ("main_maker.xml", PageMaker); its deletion, when the host unloads the
// library, deletes the workspace the last editor left. Everything else is
// the framework's default. In a namespace of its own so that its symbols
// never meet the other plug-ins' classes of the same name in one process.
#pragma once

#include "platform/kestrix/plugin.h"

namespace zlmv {

class ZLPlugin : public CDefaultPlugin {
 public:
  ZLPlugin() : CDefaultPlugin(nullptr) {}
  ~ZLPlugin() override;

  bool OnLoad() override;
  void OnCommandLine(const wchar_t*) override {}
  const char* GetName() override { return "ZLMV"; }
  DuiLib::CControlUI* CreateControl(const wchar_t*) override { return nullptr; }
};

}  // namespace zlmv
