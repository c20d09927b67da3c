// Small lookups the dialog pages share: a typed control by name and a fixed
// setting; and a notice box posted to the UI loop.
#pragma once

#include <string>

#include "ZLMain/IMainOperation.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/bind.h"
#include "platform/fundo/message_loop.h"
#include "platform/skindo/core/paint_manager.h"

// The named control of the page's window as T, or null.
template <typename T>
T* FindControlAs(DuiLib::CPaintManagerUI* pm, const wchar_t* name) {
  return dynamic_cast<T*>(pm->FindControl(std::wstring(name)));
}

// A fixed setting ("fixedConfig.json"); empty when there is none.
inline std::string FixedSettingOf(const char* section, const char* key) {
  auto* config = GetSharedObject<ZLPersistConfig>("ZLPersistConfig");
  return config ? config->GetFixedString(section, key) : std::string();
}

// Shows `text` in a box with one button once the current task has returned,
// so that a click handler or a focus page is not inside the box's loop.
inline void PostNoticeBox(const std::wstring& text) {
  base::MessageLoop* loop = base::MessageLoop::current();
  if (!loop) return;
  loop->PostTask(base::Location("PostNoticeBox", __FILE__, __LINE__),
                 base::Bind(
                     [](const std::wstring& content) {
                       if (auto* op = GetSharedObject<IMainOperation>("MainOperation"))
                         op->ShowMessageBox(nullptr, content, L"", MsgBoxButtons{kMsgBoxOk}, false,
                                            nullptr, nullptr);
                     },
                     text));
}
