/*
 * Keeps the toolkit settings with "/" as the only separator and the resource path without trailing
 * slashes. Skin files are resolved by checking the disk for a group-specific copy before falling
 * back to the shared one.
 */
#include "platform/skindo/core/ui_system.h"

#include <unistd.h>

#include <algorithm>

#include "platform/fundo/strings.h"

namespace DuiLib {

namespace {

std::wstring Normalise(std::wstring path) {
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return path;
}

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return name;
  if (folder.back() == L'/') return folder + name;
  return folder + L"/" + name;
}

bool Exists(const std::wstring& path) { return access(base::WideToUTF8(path).c_str(), F_OK) == 0; }

}  // namespace

void CUISystem::SetResourcePath(const std::wstring& path) {
  // A lone "/" is kept so the root stays usable; "skins\\" becomes "skins".
  resource_path_ = Normalise(path);
  while (resource_path_.size() > 1 && resource_path_.back() == L'/') resource_path_.pop_back();
}

void CUISystem::RegisterControlCreator(const std::wstring& group, IDialogBuilderCallback* creator,
                                       bool replace) {
  auto found = creators_.find(group);
  // A null creator counts as an empty slot, so any registration replaces it.
  if (found != creators_.end() && found->second && !replace) return;
  creators_[group] = creator;
}

void CUISystem::UnregisterControlCreator(IDialogBuilderCallback* creator) {
  // erase returns the next iterator, which keeps the loop valid; a creator registered under
  // several groups is removed from each.
  for (auto it = creators_.begin(); it != creators_.end();)
    it = it->second == creator ? creators_.erase(it) : std::next(it);
}

IDialogBuilderCallback* CUISystem::GetControlCreator(const std::wstring& group) const {
  auto found = creators_.find(group);
  return found == creators_.end() ? nullptr : found->second;
}

std::wstring CUISystem::GetSkinFilePath(const std::wstring& group, const std::wstring& file) const {
  const std::wstring name = Normalise(file);
  if (name.empty() || name.front() == L'/') return name;
  if (!group.empty()) {
    // Example: resource path "skins", group "dark" and file "img\\a.png" check
    // "skins/dark/img/a.png". With an empty resource path this becomes "dark/img/a.png", relative
    // to the working directory.
    const std::wstring in_group = Join(Join(resource_path_, group), name);
    if (Exists(in_group)) return in_group;
  }
  // Returned without checking that it exists.
  return Join(resource_path_, name);
}

}  // namespace DuiLib
