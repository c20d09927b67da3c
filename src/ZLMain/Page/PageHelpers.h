// Small lookups the dialog pages share: a typed control by name and a fixed
// setting.
#pragma once

#include <string>

#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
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
