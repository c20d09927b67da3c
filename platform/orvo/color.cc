/*
 * Parses colour text: a "#", "0x" or "0X" prefix, then exactly six or eight hex digits, read left
 * to right into an ARGB value.
 */
#include "platform/orvo/color.h"

namespace Orvo {

namespace {

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

bool ParseColor(std::wstring_view text, ARGB* color) {
  if (text.starts_with(L'#'))
    text.remove_prefix(1);
  else if (text.starts_with(L"0x") || text.starts_with(L"0X"))
    text.remove_prefix(2);
  else
    return false;
  if (text.size() != 6 && text.size() != 8) return false;
  ARGB value = 0;
  for (wchar_t c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    value = (value << 4) | static_cast<ARGB>(digit);
  }
  // Six digits leave the top byte zero, so full alpha is added: "#FF8000" gives 0xFFFF8000.
  if (text.size() == 6) value |= 0xFF000000u;
  *color = value;
  return true;
}

}  // namespace Orvo
