/*
 * Translates GDK input and cursor values into the window layer's codes, and turns a pipe-separated
 * dialog filter into named lists of glob patterns. A key value is first checked against the
 * letter, digit, keypad-digit and function-key ranges, which map by offset, and only then looked
 * up in a fixed table. A filter string is split on '|' into name and pattern fields taken in
 * pairs. Each pattern field is split on ';', trimmed, and rewritten so GTK matches it in either
 * letter case.
 */
#include "platform/skindo/window/gtk/gtk_input_map.h"

#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>

#include <cctype>

#include "platform/fundo/strings.h"

namespace DuiLib::gtk {

namespace {

// Pairs a GDK key value with the virtual-key code it stands for in the window layer.
struct KeyPair {
  unsigned keyval;
  WPARAM vk;
};

// Keypad variants and ISO_Left_Tab share the code of their main key, so Shift+Tab and keypad
// navigation reach the window as the plain keys. The table is scanned in order and the first match
// is returned.
constexpr KeyPair kKeys[] = {
    {GDK_KEY_BackSpace, VK_BACK},    {GDK_KEY_Tab, VK_TAB},
    {GDK_KEY_ISO_Left_Tab, VK_TAB},  {GDK_KEY_Return, VK_RETURN},
    {GDK_KEY_KP_Enter, VK_RETURN},   {GDK_KEY_Shift_L, VK_SHIFT},
    {GDK_KEY_Shift_R, VK_SHIFT},     {GDK_KEY_Control_L, VK_CONTROL},
    {GDK_KEY_Control_R, VK_CONTROL}, {GDK_KEY_Alt_L, VK_MENU},
    {GDK_KEY_Alt_R, VK_MENU},        {GDK_KEY_Escape, VK_ESCAPE},
    {GDK_KEY_space, VK_SPACE},       {GDK_KEY_Page_Up, VK_PRIOR},
    {GDK_KEY_KP_Page_Up, VK_PRIOR},  {GDK_KEY_Page_Down, VK_NEXT},
    {GDK_KEY_KP_Page_Down, VK_NEXT}, {GDK_KEY_End, VK_END},
    {GDK_KEY_KP_End, VK_END},        {GDK_KEY_Home, VK_HOME},
    {GDK_KEY_KP_Home, VK_HOME},      {GDK_KEY_Left, VK_LEFT},
    {GDK_KEY_KP_Left, VK_LEFT},      {GDK_KEY_Up, VK_UP},
    {GDK_KEY_KP_Up, VK_UP},          {GDK_KEY_Right, VK_RIGHT},
    {GDK_KEY_KP_Right, VK_RIGHT},    {GDK_KEY_Down, VK_DOWN},
    {GDK_KEY_KP_Down, VK_DOWN},      {GDK_KEY_Insert, VK_INSERT},
    {GDK_KEY_KP_Insert, VK_INSERT},  {GDK_KEY_Delete, VK_DELETE},
    {GDK_KEY_KP_Delete, VK_DELETE},
};

// "*.mp4" as "*.[mM][pP]4": GTK 3 filter patterns are case-sensitive.
std::string CaseInsensitive(const std::string& pattern) {
  std::string out;
  for (char c : pattern) {
    const auto u = static_cast<unsigned char>(c);
    // Only ASCII letters are bracketed, for example "a" becomes "[aA]". The cast to unsigned char
    // keeps isalpha defined for high bytes, and bytes of 0x80 and above pass through untouched, so
    // multi-byte UTF-8 characters stay intact.
    if (u < 0x80 && std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// Keeps empty fields: "a||b" gives {"a", "", "b"}, a trailing separator gives a trailing empty
// part, and empty text gives one empty part.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    // When no separator remains, end is npos and substr takes the rest of the text.
    parts.push_back(text.substr(start, end == std::wstring::npos ? end : end - start));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return parts;
}

// Strips only spaces and tabs. For "  a b\t", first is 2 and last is 4, so the length is 3 and the
// result is "a b". All-blank text gives an empty string.
std::wstring Trim(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return L"";
  return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

}  // namespace

WPARAM VirtualKeyFromKeyval(unsigned keyval) {
  // Lower- and upper-case letters both map to 'A'..'Z', so Shift does not change the code.
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
  // Keypad digits map to a run starting at 0x60, so KP_7 gives 0x67.
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return 0x60 + (keyval - GDK_KEY_KP_0);
  // F1..F24 are contiguous on both sides, so F5 gives VK_F1 + 4.
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return VK_F1 + (keyval - GDK_KEY_F1);
  for (const KeyPair& pair : kKeys)
    if (pair.keyval == keyval) return pair.vk;
  // 0 tells the caller the key has no code. OnKey then drops the key unless an input method has
  // used it.
  return 0;
}

// Only the first three buttons, Shift and Control are carried over. Alt and the other modifiers
// are dropped.
WPARAM MouseKeysFromState(unsigned state) {
  WPARAM keys = 0;
  if (state & GDK_BUTTON1_MASK) keys |= MK_LBUTTON;
  if (state & GDK_BUTTON2_MASK) keys |= MK_MBUTTON;
  if (state & GDK_BUTTON3_MASK) keys |= MK_RBUTTON;
  if (state & GDK_SHIFT_MASK) keys |= MK_SHIFT;
  if (state & GDK_CONTROL_MASK) keys |= MK_CONTROL;
  return keys;
}

// Returns a name from the CSS cursor set, which GDK can look up by name. Ids not listed here give
// null.
const char* CursorNameForId(int id) {
  switch (id) {
    case IDC_ARROW:
      return "default";
    case IDC_IBEAM:
      return "text";
    case IDC_WAIT:
      return "wait";
    case IDC_CROSS:
      return "crosshair";
    case IDC_SIZENWSE:
      return "nwse-resize";
    case IDC_SIZENESW:
      return "nesw-resize";
    case IDC_SIZEWE:
      return "ew-resize";
    case IDC_SIZENS:
      return "ns-resize";
    case IDC_SIZEALL:
      return "move";
    case IDC_NO:
      return "not-allowed";
    case IDC_HAND:
      return "pointer";
    default:
      return nullptr;
  }
}

// For "Video|*.mp4; *.MKV|Odd" the parts are {"Video", "*.mp4; *.MKV", "Odd"}. The pair at 0 gives
// the entry "Video" with "*.[mM][pP]4" and "*.[mM][kK][vV]". At i = 2 the check 3 < 3 fails, so
// "Odd" is left out.
std::vector<FilterEntry> ParseDialogFilter(const std::wstring& filter) {
  std::vector<FilterEntry> entries;
  if (filter.empty()) return entries;
  const std::vector<std::wstring> parts = Split(filter, L'|');
  // The condition stops before a name that has no pattern field after it.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    FilterEntry entry;
    entry.name = base::WideToUTF8(Trim(parts[i]));
    for (const std::wstring& pattern : Split(parts[i + 1], L';')) {
      const std::wstring trimmed = Trim(pattern);
      if (!trimmed.empty()) entry.patterns.push_back(CaseInsensitive(base::WideToUTF8(trimmed)));
    }
    // A pair whose pattern field is blank or holds only separators adds no entry.
    if (!entry.patterns.empty()) entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace DuiLib::gtk
