// Text placement flags. The values are those of the skin attribute
// "textstyle" (the Windows DrawText numbers), so skins and code share them.
#pragma once

#include <cstdint>

namespace Orvo {

inline constexpr uint32_t kTextLeft = 0x0000;
inline constexpr uint32_t kTextCenter = 0x0001;
inline constexpr uint32_t kTextRight = 0x0002;
inline constexpr uint32_t kTextTop = 0x0000;
inline constexpr uint32_t kTextVCenter = 0x0004;
inline constexpr uint32_t kTextBottom = 0x0008;
// Wraps long lines at word (or, failing that, character) boundaries.
inline constexpr uint32_t kTextWordBreak = 0x0010;
// One line: line breaks in the text are shown as blanks.
inline constexpr uint32_t kTextSingleLine = 0x0020;
inline constexpr uint32_t kTextNoPrefix = 0x0800;
// Ends text that does not fit with "…".
inline constexpr uint32_t kTextEndEllipsis = 0x8000;

}  // namespace Orvo
