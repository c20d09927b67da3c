// The stand-in's view of a loaded page: the body as markup, and the inline
// scripts in document order. An HTML page's body is what lies between its
// body tags (scripts taken out); any other page shows its text the way a
// browser does, escaped inside <pre>.
#pragma once

#include <string>
#include <vector>

namespace kavowebvane::internal {

class HtmlPage {
 public:
  HtmlPage() = default;
  HtmlPage(const std::string& text, bool html);

  const std::string& body_markup() const { return body_; }
  void set_body_markup(std::string markup) { body_ = std::move(markup); }
  // The body's text: tags left out, the common entities decoded.
  std::string TextContent() const;
  void SetTextContent(const std::string& text) { body_ = Escape(text); }
  const std::vector<std::string>& scripts() const { return scripts_; }

  static std::string Escape(const std::string& text);

 private:
  std::string body_;
  std::vector<std::string> scripts_;
};

}  // namespace kavowebvane::internal
