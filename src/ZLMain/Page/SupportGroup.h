// The support group's "btn_join" of the feedback dialogs: opens the chat link
// ("service"/"SupportGroupLink" of the fixed settings) and copies the button's
// text, with the tooltip "已复制" once the clipboard holds it.
#pragma once

namespace DuiLib {
class CControlUI;
}

void JoinSupportGroup(DuiLib::CControlUI* button);
