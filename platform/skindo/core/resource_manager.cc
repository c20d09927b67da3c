/*
 * Keeps every skin group's fonts, per-class default attribute lists and styles in one process-wide
 * map keyed by group name. The add and set calls create a group's entry on first use, and
 * clearGroup erases it whole. Reads try the named group first and then the empty group, which is
 * the shared fallback; with an empty group name only the empty group is read. addStyle also
 * records each style in a second map keyed by name alone, so findStyle returns whichever group
 * registered that name last.
 */
#include "platform/skindo/core/resource_manager.h"

#include <map>

namespace DuiLib {

namespace {

// hasDefaultFont tells "no default chosen yet" apart from a default whose id is the empty string.
struct GroupResources {
  std::map<std::wstring, Orvo::Font> fonts;
  std::wstring defaultFont;
  bool hasDefaultFont = false;
  std::map<std::wstring, std::wstring> defaults;
  std::map<std::wstring, std::wstring> styles;
};

// Allocated once and never freed, so the map stays usable by code that runs during static
// destruction.
std::map<std::wstring, std::wstring>& NewestStyles() {
  static auto* styles = new std::map<std::wstring, std::wstring>;
  return *styles;
}

std::map<std::wstring, GroupResources>& Groups() {
  static auto* groups = new std::map<std::wstring, GroupResources>;
  return *groups;
}

// Null when the group was never registered or was cleared; unlike Groups()[group] in the writers,
// it never creates an entry.
const GroupResources* FindGroup(const std::wstring& group) {
  auto found = Groups().find(group);
  return found == Groups().end() ? nullptr : &found->second;
}

// Returns the first non-null result of getter, from the group and then from the empty group; with
// group "" the loop stops after one pass. The pointer refers into a map entry, so callers copy the
// value at once.
template <typename Getter>
const std::wstring* Lookup(const std::wstring& group, Getter getter) {
  for (const std::wstring& name : {group, std::wstring()}) {
    if (const GroupResources* resources = FindGroup(name)) {
      if (const std::wstring* value = getter(*resources)) return value;
    }
    if (group.empty()) break;
  }
  return nullptr;
}

}  // namespace

void CResourceManager::addFont(const std::wstring& group, const std::wstring& id,
                               const Orvo::Font& font, bool isDefault) {
  GroupResources& resources = Groups()[group];
  resources.fonts[id] = font;
  // The first font added to a group becomes its default, and a later one takes over only with
  // isDefault. Example: adding "a" then "b" keeps "a"; adding "c" with isDefault then makes "c"
  // the default.
  if (isDefault || !resources.hasDefaultFont) {
    resources.defaultFont = id;
    resources.hasDefaultFont = true;
  }
}

// Checks the named group only, without the empty-group fallback that getFont uses.
bool CResourceManager::hasFont(const std::wstring& group, const std::wstring& id) {
  const GroupResources* resources = FindGroup(group);
  return resources && resources->fonts.count(id);
}

Orvo::Font CResourceManager::getFont(const std::wstring& group, const std::wstring& id) {
  // An empty id skips the search and goes straight to the default font.
  if (!id.empty()) {
    for (const std::wstring& name : {group, std::wstring()}) {
      const GroupResources* resources = FindGroup(name);
      if (resources) {
        auto found = resources->fonts.find(id);
        if (found != resources->fonts.end()) return found->second;
      }
      if (group.empty()) break;
    }
  }
  return getDefaultFont(group);
}

Orvo::Font CResourceManager::getDefaultFont(const std::wstring& group) {
  for (const std::wstring& name : {group, std::wstring()}) {
    const GroupResources* resources = FindGroup(name);
    if (resources && resources->hasDefaultFont) {
      auto found = resources->fonts.find(resources->defaultFont);
      if (found != resources->fonts.end()) return found->second;
    }
    if (group.empty()) break;
  }
  // Neither the group nor the empty group has a default font.
  return Orvo::Font{};
}

void CResourceManager::setDefaultAttributes(const std::wstring& group,
                                            const std::wstring& className,
                                            const std::wstring& attributes) {
  // Replaces any earlier list for the same class in that group; the lists are not merged.
  Groups()[group].defaults[className] = attributes;
}

std::wstring CResourceManager::getDefaultAttributes(const std::wstring& group,
                                                    const std::wstring& className) {
  const std::wstring* value =
      Lookup(group, [&](const GroupResources& resources) -> const std::wstring* {
        auto found = resources.defaults.find(className);
        return found == resources.defaults.end() ? nullptr : &found->second;
      });
  return value ? *value : std::wstring();
}

void CResourceManager::addStyle(const std::wstring& group, const std::wstring& name,
                                const std::wstring& attributes) {
  Groups()[group].styles[name] = attributes;
  // clearGroup does not touch this map, so findStyle keeps returning a cleared group's style until
  // the name is added again.
  NewestStyles()[name] = attributes;
}

std::wstring CResourceManager::findStyle(const std::wstring& name) {
  auto found = NewestStyles().find(name);
  return found == NewestStyles().end() ? std::wstring() : found->second;
}

std::wstring CResourceManager::getStyle(const std::wstring& group, const std::wstring& name) {
  const std::wstring* value =
      Lookup(group, [&](const GroupResources& resources) -> const std::wstring* {
        auto found = resources.styles.find(name);
        return found == resources.styles.end() ? nullptr : &found->second;
      });
  return value ? *value : std::wstring();
}

bool CResourceManager::hasStyle(const std::wstring& group, const std::wstring& name) {
  return Lookup(group, [&](const GroupResources& resources) -> const std::wstring* {
           auto found = resources.styles.find(name);
           return found == resources.styles.end() ? nullptr : &found->second;
         }) != nullptr;
}

// Later lookups for this group fall through to the empty group.
void CResourceManager::clearGroup(const std::wstring& group) { Groups().erase(group); }

}  // namespace DuiLib
