// Translations between GDK's input and cursor vocabulary and the window
// layer's: key codes, key and button states, standard cursor names, and the
// patterns of file dialog filters.
#pragma once

#include <string>
#include <vector>

#include "platform/skindo/window/win_defs.h"

namespace DuiLib::gtk {

// The virtual-key code of a GDK key value (letters as upper case, digits,
// function, editing and navigation keys, modifiers); 0 when there is none.
WPARAM VirtualKeyFromKeyval(unsigned keyval);
// MK_* bits of a GDK modifier state (buttons, Shift, Control).
WPARAM MouseKeysFromState(unsigned state);
// The CSS cursor name of a standard cursor (IDC_*), or null.
const char* CursorNameForId(int id);

struct FilterEntry {
  std::string name;
  // Glob patterns that match either letter case ("*.[mM][pP]4").
  std::vector<std::string> patterns;
};
// Splits "Name|*.a;*.b|Name2|*.*" into its entries. A trailing name without
// patterns is dropped.
std::vector<FilterEntry> ParseDialogFilter(const std::wstring& filter);

}  // namespace DuiLib::gtk
