/*
 * Turns label markup into visible text and styled spans in one pass, using a stack of open tags
 * that each remember the text offset where they opened. A closing tag ends the innermost open tag
 * of the same kind even while tags opened after it are still open, so spans may overlap instead of
 * nesting. Strip only deletes tag runs; it does not turn "<n>" into a line break.
 */
#include "platform/skindo/core/text_markup.h"

#include <optional>

#include "platform/orvo/color.h"

namespace DuiLib {

namespace {

// start is an offset into the visible text, not into the markup.
struct OpenTag {
  wchar_t kind;  // 'c', 'b', 'i', 'u'
  size_t start;
  std::optional<Orvo::ARGB> color;
};

std::wstring_view Trim(std::wstring_view text) {
  while (!text.empty() && text.front() == L' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == L' ') text.remove_suffix(1);
  return text;
}

}  // namespace

void CTextMarkup::Parse(std::wstring_view markup, std::wstring* text,
                        std::vector<Orvo::TextSpan>* spans) {
  text->clear();
  spans->clear();
  std::vector<OpenTag> open;
  size_t i = 0;
  while (i < markup.size()) {
    const wchar_t c = markup[i];
    if (c != L'<') {
      text->push_back(c);
      ++i;
      continue;
    }
    const size_t close = markup.find(L'>', i + 1);
    if (close == std::wstring_view::npos) {
      text->append(markup.substr(i));
      break;
    }
    // Spaces around the tag are trimmed, so "< b >" opens bold.
    const std::wstring_view tag = Trim(markup.substr(i + 1, close - i - 1));
    i = close + 1;
    if (tag == L"n") {
      text->push_back(L'\n');
    } else if (tag == L"b" || tag == L"i" || tag == L"u") {
      open.push_back({tag[0], text->size(), std::nullopt});
    } else if (tag.starts_with(L"c ") || tag.starts_with(L"c#")) {
      Orvo::ARGB color = 0;
      const bool ok = Orvo::ParseColor(Trim(tag.substr(1)), &color);
      open.push_back({L'c', text->size(), ok ? std::optional<Orvo::ARGB>(color) : std::nullopt});
    } else if (tag.size() == 2 && tag[0] == L'/') {
      for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if (it->kind != tag[1]) continue;
        Orvo::TextSpan span;
        span.start = it->start;
        span.end = text->size();
        span.color = it->kind == L'c' ? it->color : std::nullopt;
        span.bold = it->kind == L'b';
        span.italic = it->kind == L'i';
        span.underline = it->kind == L'u';
        // Empty spans and colour tags without a parsed colour are left out.
        if (span.end > span.start && (span.color || span.bold || span.italic || span.underline))
          spans->push_back(span);
        // std::next(it).base() is the forward iterator to the same element that it points at.
        open.erase(std::next(it).base());
        break;
      }
    }
    // Other tags show nothing.
  }
  // Unclosed tags run to the end of the text.
  for (const OpenTag& tag : open) {
    // These spans come after every closed span, in the order their tags opened.
    Orvo::TextSpan span;
    span.start = tag.start;
    span.end = text->size();
    span.color = tag.kind == L'c' ? tag.color : std::nullopt;
    span.bold = tag.kind == L'b';
    span.italic = tag.kind == L'i';
    span.underline = tag.kind == L'u';
    if (span.end > span.start && (span.color || span.bold || span.italic || span.underline))
      spans->push_back(span);
  }
}

std::wstring CTextMarkup::Strip(std::wstring_view markup) {
  std::wstring result;
  size_t i = 0;
  while (i < markup.size()) {
    const size_t open = markup.find(L'<', i);
    if (open == std::wstring_view::npos) {
      result.append(markup.substr(i));
      break;
    }
    const size_t close = markup.find(L'>', open + 1);
    if (close == std::wstring_view::npos) {
      // An unmatched "<" and everything after it are kept verbatim.
      result.append(markup.substr(i));
      break;
    }
    result.append(markup.substr(i, open - i));
    i = close + 1;
  }
  return result;
}

}  // namespace DuiLib
