// The toolkit's process-wide settings: the skin folder (resource path), the
// module instance, and the control creators registered per skin group.
// Reached through CSingletonBase<CUISystem>::GetInstance().
#pragma once

#include <map>
#include <string>

#include "platform/skindo/core/singleton.h"
#include "platform/skindo/core/ui_interfaces.h"

namespace DuiLib {

class CUISystem {
 public:
  // The folder that holds one folder per skin group.
  void SetResourcePath(const std::wstring& path);
  const std::wstring& GetResourcePath() const { return resource_path_; }
  void SetInstance(HINSTANCE instance) { instance_ = instance; }
  HINSTANCE GetInstance() const { return instance_; }

  // The creator the dialog builder asks for tags of `group` that neither the
  // builder nor the builder's own callback knows. A second registration for
  // the same group replaces the first only when `replace` is set.
  void RegisterControlCreator(const std::wstring& group, IDialogBuilderCallback* creator,
                              bool replace);
  // Forgets a creator in every group (before the creator is deleted).
  void UnregisterControlCreator(IDialogBuilderCallback* creator);
  IDialogBuilderCallback* GetControlCreator(const std::wstring& group) const;

  // The path of a skin file or image: absolute paths stay; otherwise
  // <resource path>/<group>/<file> when that exists, else <resource path>/<file>.
  // "\" separators are read as "/".
  std::wstring GetSkinFilePath(const std::wstring& group, const std::wstring& file) const;

 private:
  friend class CSingletonBase<CUISystem>;
  CUISystem() = default;

  std::wstring resource_path_;
  HINSTANCE instance_ = nullptr;
  std::map<std::wstring, IDialogBuilderCallback*> creators_;
};

}  // namespace DuiLib
