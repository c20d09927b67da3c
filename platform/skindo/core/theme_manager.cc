/*
 * Reads a colour string by trying the literal forms first and then a process-wide table of named
 * theme colours. The value is trimmed before both lookups, but SetColor stores names exactly as
 * given.
 */
#include "platform/skindo/core/theme_manager.h"

#include <map>

#include "platform/fundo/string_util.h"

namespace DuiLib {

namespace {

std::map<std::wstring, ARGB>& Named() {
  static auto* named = new std::map<std::wstring, ARGB>;
  return *named;
}

}  // namespace

bool CThemeManager::GetColor(const std::wstring& value, ARGB* color) {
  const std::wstring_view text = base::TrimWhitespace(std::wstring_view(value), base::TRIM_ALL);
  if (Orvo::ParseColor(text, color)) return true;
  auto found = Named().find(std::wstring(text));
  if (found == Named().end()) return false;
  *color = found->second;
  return true;
}

ARGB CThemeManager::GetColor(const std::wstring& value) {
  ARGB color = 0;
  // A valid colour of 0 looks the same as a failed parse here.
  return GetColor(value, &color) ? color : 0;
}

void CThemeManager::SetColor(const std::wstring& name, ARGB color) { Named()[name] = color; }

}  // namespace DuiLib
