// Skin resources shared by every window of a skin group: fonts by id, default
// attribute lists per control class ("<Default>") and named attribute lists
// ("<Style>"). A skin file registers what it declares under its group; the
// empty group holds what every group falls back to.
#pragma once

#include <string>

#include "platform/orvo/font.h"

namespace DuiLib {

class CResourceManager {
 public:
  static void addFont(const std::wstring& group, const std::wstring& id, const Orvo::Font& font,
                      bool isDefault = false);
  static bool hasFont(const std::wstring& group, const std::wstring& id);
  // The font `id` of the group (or of the empty group); else the group's
  // default font; else the toolkit's default (12 pixels, default family).
  static Orvo::Font getFont(const std::wstring& group, const std::wstring& id);
  static Orvo::Font getDefaultFont(const std::wstring& group);

  static void setDefaultAttributes(const std::wstring& group, const std::wstring& className,
                                   const std::wstring& attributes);
  static std::wstring getDefaultAttributes(const std::wstring& group,
                                           const std::wstring& className);
  static void addStyle(const std::wstring& group, const std::wstring& name,
                       const std::wstring& attributes);
  static std::wstring getStyle(const std::wstring& group, const std::wstring& name);
  static bool hasStyle(const std::wstring& group, const std::wstring& name);
  // The style of that name registered last, whatever its group.
  static std::wstring findStyle(const std::wstring& name);

  // Forgets everything of a group.
  static void clearGroup(const std::wstring& group);
};

}  // namespace DuiLib
