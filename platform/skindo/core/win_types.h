// The Windows data types the system's code speaks in (handles, message
// parameters, rectangles), as plain C++ types. They live in the global
// namespace like the names they stand for. Message parameters are
// pointer-sized; handles are opaque and never dereferenced.
#pragma once

#include <cstdint>

namespace Orvo {
class GraphicsContext;
}

using UINT = unsigned int;
using DWORD = uint32_t;
using WORD = uint16_t;
using BYTE = uint8_t;
using LONG = int32_t;
using BOOL = int;
using WPARAM = uintptr_t;
using UINT_PTR = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using HRESULT = int32_t;
using COLORREF = uint32_t;

// GLib defines the same two names as macros with the same values.
#ifndef TRUE
inline constexpr BOOL TRUE = 1;
#endif
#ifndef FALSE
inline constexpr BOOL FALSE = 0;
#endif

struct HWND__;
using HWND = HWND__*;
struct HICON__;
using HICON = HICON__*;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
struct HMENU__;
using HMENU = HMENU__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
// A device context is the graphics context of the paint in progress.
using HDC = Orvo::GraphicsContext*;

struct POINT {
  LONG x = 0;
  LONG y = 0;
  bool operator==(const POINT&) const = default;
};

struct POINTL {
  LONG x = 0;
  LONG y = 0;
};

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
  bool operator==(const SIZE&) const = default;
};

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
  bool operator==(const RECT&) const = default;
};

constexpr WORD LOWORD(uintptr_t value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(int low, int high) {
  return static_cast<LPARAM>((static_cast<uint32_t>(low) & 0xFFFF) |
                             ((static_cast<uint32_t>(high) & 0xFFFF) << 16));
}
constexpr WPARAM MAKEWPARAM(int low, int high) {
  return static_cast<WPARAM>(static_cast<uint32_t>(MAKELPARAM(low, high)));
}
// Signed coordinates packed into an LPARAM (mouse messages).
constexpr int GET_X_LPARAM(LPARAM value) {
  return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(value)));
}
constexpr int GET_Y_LPARAM(LPARAM value) {
  return static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(value)));
}
constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM value) { return static_cast<int16_t>(HIWORD(value)); }

// Rectangle helpers with the Windows semantics (right and bottom exclusive).
inline bool IsRectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
inline bool PtInRect(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
inline void OffsetRect(RECT* r, int dx, int dy) {
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
}
inline void InflateRect(RECT* r, int dx, int dy) {
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
}
// The overlap of a and b; false (and an empty rectangle) when there is none.
bool IntersectRect(RECT* out, const RECT& a, const RECT& b);
// The smallest rectangle holding both; an empty input is ignored.
bool UnionRect(RECT* out, const RECT& a, const RECT& b);
// True when `inner` is empty or lies wholly inside `outer`.
inline bool RectContains(const RECT& outer, const RECT& inner) {
  return IsRectEmpty(inner) || (inner.left >= outer.left && inner.top >= outer.top &&
                                inner.right <= outer.right && inner.bottom <= outer.bottom);
}
