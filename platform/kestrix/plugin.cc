/*
 * Default plug-in behaviour: its own event table and attribute map, self-deletion, and interface
 * lookup by case-insensitive name.
 */
#include "platform/kestrix/plugin.h"

#include <cctype>

bool PluginNameEqualsIgnoreCase(const char* a, const char* b) {
  if (!a || !b) return false;
  // Compares until either string ends, and both must end together. "IPlugin" against
  // "IPluginWithUI" stops with 'W' left over, so it is false.
  for (; *a && *b; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) !=
        std::tolower(static_cast<unsigned char>(*b)))
      return false;
  }
  return *a == *b;
}

CDefaultPlugin::CDefaultPlugin(IPluginHost* host) : host_(host) {}

// Weak references handed out by GetWeakRef read as null from here on.
CDefaultPlugin::~CDefaultPlugin() { weak_factory_.InvalidateWeakPtrs(); }

void CDefaultPlugin::Subscribe(const wchar_t* event, CPluginDelegateBase& delegate) {
  events_.Subscribe(event, delegate);
}

void CDefaultPlugin::UnSubscribe(const wchar_t* event, CPluginDelegateBase& delegate) {
  events_.UnSubscribe(event, delegate);
}

bool CDefaultPlugin::FireEvent(const wchar_t* event, void* data) {
  return events_.Fire(event, data);
}

// The object must have come from new and must not be used after this call.
void CDefaultPlugin::DestoryPluginEntry() { delete this; }

void CDefaultPlugin::SetAttribute(const wchar_t* key, const wchar_t* value) {
  if (!key) return;
  // A null value is stored as an empty string, so GetAttribute cannot tell it apart from an unset
  // key.
  attributes_[key] = value ? value : L"";
}

std::wstring CDefaultPlugin::GetAttribute(const std::wstring& key) const {
  const auto it = attributes_.find(key);
  return it == attributes_.end() ? std::wstring() : it->second;
}

void* CDefaultPlugin::QueryInterface(const char* name) {
  for (const char* known : {"IPlugin", "IPluginWithUI", "IThis"}) {
    // One chain of single bases: the same address serves all three names.
    if (PluginNameEqualsIgnoreCase(name, known)) return static_cast<IPluginWithUI*>(this);
  }
  return nullptr;
}
