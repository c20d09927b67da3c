/*
 * Splits a fetched page into body markup and inline scripts, and converts between that markup and
 * plain text for the page bindings. The constructor finds positions in a lower-cased copy but cuts
 * pieces from the original text, so scripts and body keep their case. TextContent drops tags and
 * then decodes the entities in kEntities. Escape encodes only &, < and >.
 */
#include "platform/webvane/internal/html_page.h"

#include <algorithm>

#include "platform/webvane/internal/page_policy.h"

namespace kavowebvane::internal {
namespace {

struct Entity {
  const char* name;
  char value;
};
// Each name is matched as a prefix and includes its semicolon, so "&amp" without ';' stays as it
// is; the first match in table order wins.
constexpr Entity kEntities[] = {{"&amp;", '&'},  {"&lt;", '<'},   {"&gt;", '>'},
                                {"&quot;", '"'}, {"&#39;", '\''}, {"&nbsp;", ' '}};

}  // namespace

HtmlPage::HtmlPage(const std::string& text, bool html) {
  // Non-HTML text is shown escaped and yields no scripts, e.g. "a<b" becomes "<pre>a&lt;b</pre>".
  if (!html) {
    body_ = "<pre>" + Escape(text) + "</pre>";
    return;
  }
  const std::string lower = AsciiLower(text);
  // Inline scripts, in order; scripts with a source are not fetched.
  std::string rest;
  size_t pos = 0;
  while (true) {
    const size_t open = lower.find("<script", pos);
    if (open == std::string::npos) break;
    const size_t open_end = lower.find('>', open);
    const size_t close =
        open_end == std::string::npos ? open_end : lower.find("</script", open_end);
    // A script tag with no '>' or no closing tag ends the scan; everything from pos on, that tag
    // included, then goes into the body text.
    if (close == std::string::npos) break;
    const std::string tag = lower.substr(open, open_end - open);
    // Example: "<p>a</p><script>x=1</script><b>" yields the script "x=1" and leaves "<p>a</p><b>"
    // as rest.
    if (tag.find(" src") == std::string::npos)
      scripts_.push_back(text.substr(open_end + 1, close - open_end - 1));
    rest += text.substr(pos, open - pos);
    const size_t close_end = lower.find('>', close);
    // With no '>' after "</script", the rest of the text is dropped.
    pos = close_end == std::string::npos ? text.size() : close_end + 1;
  }
  rest += text.substr(std::min(pos, text.size()));
  const std::string rest_lower = AsciiLower(rest);
  size_t begin = 0;
  const size_t body = rest_lower.find("<body");
  if (body != std::string::npos) {
    const size_t body_end = rest_lower.find('>', body);
    begin = body_end == std::string::npos ? rest.size() : body_end + 1;
  } else if (const size_t head = rest_lower.find("</head>"); head != std::string::npos) {
    // 7 is the length of "</head>"; with neither tag, the body starts at 0.
    begin = head + 7;
  }
  size_t end = rest_lower.find("</body", begin);
  // A body with no closing tag runs to the end of the text.
  if (end == std::string::npos) end = rest.size();
  body_ = rest.substr(begin, end - begin);
}

std::string HtmlPage::TextContent() const {
  std::string text;
  bool in_tag = false;
  for (const char c : body_) {
    // Any '<' opens a tag, so a stray '<' in the text hides everything up to the next '>'.
    if (c == '<')
      in_tag = true;
    else if (c == '>' && in_tag)
      in_tag = false;
    else if (!in_tag)
      text += c;
  }
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const Entity& entity : kEntities) {
        const std::string name = entity.name;
        if (text.compare(i, name.size(), name) == 0) {
          decoded += entity.value;
          // The step skips the entity's remaining characters; the loop's ++i moves past its last
          // one, so "a &amp; b" decodes to "a & b".
          i += name.size() - 1;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) decoded += text[i];
  }
  return decoded;
}

std::string HtmlPage::Escape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace kavowebvane::internal
