/*
 * Loads the maker plug-in: it finds the host's shared "MainOperation" object, registers the shared
 * control creator for this plug-in's skins, and hands a new PageMaker to the host as the "ZLMV"
 * tab. The exported CreatePlugin makes the plug-in object only for the name "ZLMV".
 */
#include "ZLMV/ZLPlugin.h"

#include <cstring>
#include <memory>

#include "ZLMV/PageMaker.h"
#include "ZLMV/PluginWorkspace.h"
#include "ZLMain/IMainOperation.h"
#include "ZLUtils/CommonUI/CommonCreator.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/skindo/core/ui_system.h"

namespace zlmv {

ZLPlugin::~ZLPlugin() { SetPluginWorkspace(nullptr); }

bool ZLPlugin::OnLoad() {
  auto* operation = GetSharedObject<IMainOperation>("MainOperation");
  // Without the host's main operation the tab cannot be added, so loading fails.
  if (!operation) return false;
  // Custom controls of the shared factory in this plug-in's skins.
  DuiLib::CSingletonBase<DuiLib::CUISystem>::GetInstance()->RegisterControlCreator(
      L"ZLMV", get_default_control_creator(), true);
  auto page = std::make_unique<PageMaker>();
  // If the host refuses the page, the unique_ptr still owns it and deletes it on return.
  if (!operation->AddTabPage(L"ZLMV", L"main_maker.xml", page.get(),
                             TabInfo{L"创作", L"plugin_maker", 0}))
    return false;
  (void)page.release();  // the page manager owns it now
  return true;
}

}  // namespace zlmv

extern "C" __attribute__((visibility("default"))) IPlugin* CreatePlugin(const char* name) {
  // A null or different name yields null, so no object is made for another plug-in's name.
  if (!name || std::strcmp(name, "ZLMV") != 0) return nullptr;
  return new zlmv::ZLPlugin();
}
