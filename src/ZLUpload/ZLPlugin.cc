/*
 * The exported CreatePlugin makes the upload plug-in when asked for it by name. Its OnLoad
 * registers the shared control factory for "ZLUpload" skins and adds the upload tab page.
 */
#include "ZLUpload/ZLPlugin.h"

#include <cstring>
#include <memory>

#include "ZLMain/IMainOperation.h"
#include "ZLUpload/Page/PageUploadMain.h"
#include "ZLUtils/CommonUI/CommonCreator.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/skindo/core/ui_system.h"

namespace zlupload {

bool ZLPlugin::OnLoad() {
  auto* operation = GetSharedObject<IMainOperation>("MainOperation");
  if (!operation) return false;
  // Custom controls of the shared factory in this plug-in's skins.
  DuiLib::CSingletonBase<DuiLib::CUISystem>::GetInstance()->RegisterControlCreator(
      L"ZLUpload", get_default_control_creator(), true);
  auto page = std::make_unique<PageUploadMain>();
  // When the tab cannot be added, the unique_ptr still owns the page and deletes it on return.
  if (!operation->AddTabPage(L"ZLUpload", L"main_upload.xml", page.get(),
                             TabInfo{L"上传", L"plugin_upload", 0}))
    return false;
  (void)page.release();  // the page manager owns it now
  return true;
}

}  // namespace zlupload

extern "C" __attribute__((visibility("default"))) IPlugin* CreatePlugin(const char* name) {
  // A null name or any other name gives no plug-in.
  if (!name || std::strcmp(name, "ZLUpload") != 0) return nullptr;
  return new zlupload::ZLPlugin();
}
