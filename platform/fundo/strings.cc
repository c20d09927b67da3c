/*
 * Converts text between UTF-8, UTF-16 and wide strings, taking each wchar_t as one Unicode code
 * point. DecodeUTF8 reads one UTF-8 sequence at a time; AppendUTF8 and AppendUTF16 encode one code
 * point; ForEachUTF16CodePoint joins surrogate pairs. Any invalid input, whether a bad byte, a
 * lone surrogate, an overlong form or a value out of range, becomes U+FFFD rather than an error.
 * UTF-8 to UTF-16 goes through a wide string.
 */
#include "platform/fundo/strings.h"

namespace base {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Valid means at most 0x10FFFF and outside the surrogate range 0xD800–0xDFFF.
bool IsValidCodePoint(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Decodes one UTF-8 sequence at `pos`; advances `pos` past what was consumed.
char32_t DecodeUTF8(std::string_view in, std::size_t& pos, bool& ok) {
  // The caller must ensure pos < in.size(). On an error pos still moves past the lead byte and any
  // continuation bytes read so far, so decode loops always advance.
  const auto lead = static_cast<unsigned char>(in[pos++]);
  ok = true;
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t c = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, c = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, c = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, c = lead & 0x07, minimum = 0x10000;
  } else {
    ok = false;
    return kReplacement;
  }
  for (int i = 0; i < extra; ++i) {
    if (pos >= in.size() || (static_cast<unsigned char>(in[pos]) & 0xC0) != 0x80) {
      ok = false;
      return kReplacement;
    }
    c = (c << 6) | (static_cast<unsigned char>(in[pos++]) & 0x3F);
  }
  // Rejects overlong forms and surrogates. For example, C0 80 decodes to 0, which is below the
  // two-byte minimum of 0x80. E2 82 AC builds 0x2, then 0x82, then 0x20AC, which is accepted.
  if (c < minimum || !IsValidCodePoint(c)) {
    ok = false;
    return kReplacement;
  }
  return c;
}

// Picks the byte count from the code point's range. For example, 0x20AC gives E2 82 AC.
void AppendUTF8(char32_t c, std::string& out) {
  if (!IsValidCodePoint(c)) c = kReplacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUTF16(char32_t c, std::u16string& out) {
  if (!IsValidCodePoint(c)) c = kReplacement;
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // For example, 0x1F600 becomes 0xF600, which splits into 0xD83D (0xD800 + 0x3D) and 0xDE00
    // (0xDC00 + 0x200).
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

template <typename Emit>
void ForEachUTF16CodePoint(std::u16string_view in, Emit emit) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char16_t unit = in[i];
    // A high surrogate pairs only with a low surrogate right after it. Both units are consumed,
    // and any unpaired surrogate becomes U+FFFD.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
        in[i + 1] <= 0xDFFF) {
      emit(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (in[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      emit(kReplacement);
    } else {
      emit(unit);
    }
  }
}

}  // namespace

std::wstring UTF8ToWide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    bool ok = true;
    // The `ok` flag is ignored here: invalid sequences simply arrive as U+FFFD.
    out += static_cast<wchar_t>(DecodeUTF8(utf8, pos, ok));
  }
  return out;
}

std::string WideToUTF8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (wchar_t c : wide) AppendUTF8(static_cast<char32_t>(c), out);
  return out;
}

std::u16string WideToUTF16(std::wstring_view wide) {
  std::u16string out;
  out.reserve(wide.size());
  for (wchar_t c : wide) AppendUTF16(static_cast<char32_t>(c), out);
  return out;
}

std::wstring UTF16ToWide(std::u16string_view utf16) {
  std::wstring out;
  out.reserve(utf16.size());
  ForEachUTF16CodePoint(utf16, [&](char32_t c) { out += static_cast<wchar_t>(c); });
  return out;
}

std::u16string UTF8ToUTF16(std::string_view utf8) { return WideToUTF16(UTF8ToWide(utf8)); }

std::string UTF16ToUTF8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  ForEachUTF16CodePoint(utf16, [&](char32_t c) { AppendUTF8(c, out); });
  return out;
}

std::size_t UTF16Length(std::wstring_view wide) {
  std::size_t units = 0;
  // Code points above 0xFFFF take a surrogate pair, so they count as 2 UTF-16 units.
  for (wchar_t c : wide) units += static_cast<char32_t>(c) > 0xFFFF ? 2 : 1;
  return units;
}

// Stops at the first sequence DecodeUTF8 rejects. Empty text is valid.
bool IsStringUTF8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    bool ok = true;
    DecodeUTF8(text, pos, ok);
    if (!ok) return false;
  }
  return true;
}

}  // namespace base
