// The text markup of labels with "showhtml": "<c #RRGGBB>…</c>" (or
// #AARRGGBB) colours a span, "<b>…</b>", "<i>…</i>" and "<u>…</u>" set bold,
// italic and underline, "<n>" breaks the line. Any other "<…>" is a tag
// that shows nothing; a "<" without a later ">" is plain text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/orvo/text_layout.h"

namespace DuiLib {

class CTextMarkup {
 public:
  // The visible text ("<n>" becomes "\n") and its styled spans.
  static void Parse(std::wstring_view markup, std::wstring* text,
                    std::vector<Orvo::TextSpan>* spans);
  // The text with every run from "<" to the next ">" removed (both included).
  static std::wstring Strip(std::wstring_view markup);
};

}  // namespace DuiLib
