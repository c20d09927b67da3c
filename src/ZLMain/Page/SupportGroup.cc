/*
 * Opens the support group's chat link from the fixed settings and copies the button's text to the
 * clipboard, marking the button with a tooltip once the copy succeeds.
 */
#include "ZLMain/Page/SupportGroup.h"

#include <string>

#include "ZLUtils/ComDef.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/core/control.h"

void JoinSupportGroup(DuiLib::CControlUI* button) {
  auto* config = GetSharedObject<ZLPersistConfig>("ZLPersistConfig");
  // A missing config or an empty link opens nothing, but the text is still copied.
  const std::string link = config ? config->GetFixedString("service", "SupportGroupLink") : "";
  if (!link.empty()) open_url(link);
  if (!button) return;
  // The system code page is UTF-8 here.
  if (copy_to_clipboard(base::WideToUTF8(button->GetText()).c_str())) button->SetToolTip(L"已复制");
}
