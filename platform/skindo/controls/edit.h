// A one-line text box drawn by the toolkit: caret, selection, clipboard
// (Ctrl+C, Ctrl+X, Ctrl+V), undo (Ctrl+Z, Ctrl+Y), a character limit in
// UTF-16 units ("maxchar", 255 by default), digits only ("numberonly"),
// password mode and read-only. Each change sends "textchanged"; Return sends
// "return".
#pragma once

#include <memory>
#include <string>

#include "platform/skindo/controls/label.h"
#include "platform/skindo/controls/text_edit_input.h"
#include "platform/skindo/controls/text_edit_model.h"

namespace Orvo {
class TextLayout;
}

namespace DuiLib {

class CEditUI : public CLabelUI, private TextEditInput::Box {
 public:
  CEditUI();
  ~CEditUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  UINT GetControlFlags() const override;

  std::wstring GetText() const override { return m_model.text(); }
  // Takes the text as given (limits apply to typing) and sends "textchanged"
  // when it differs.
  void SetText(const std::wstring& text) override;
  void SetEnabled(bool enabled = true) override;

  UINT GetMaxChar() const { return static_cast<UINT>(m_model.max_length()); }
  void SetMaxChar(UINT max);
  bool IsReadOnly() const { return m_bReadOnly; }
  void SetReadOnly(bool readOnly);
  bool IsPasswordMode() const { return m_bPasswordMode; }
  void SetPasswordMode(bool password);
  void SetPasswordChar(wchar_t c);
  bool IsNumberOnly() const { return m_bNumberOnly; }
  void SetNumberOnly(bool numberOnly);

  // Selection in characters; end -1 means the end of the text.
  void SetSel(long start, long end);
  void SetSelAll();
  void GetSel(long& start, long& end) const;
  void SetReplaceSel(const std::wstring& text);

  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void DoEvent(TEventUI& event) override;
  void paintStatusImage(PaintInfo& info, const SkPoint& offset) override;
  void paintText(PaintInfo& info, const SkPoint& offset) override;

 private:
  std::wstring DisplayText() const;
  Orvo::TextLayout& Layout();
  RECT TextRect() const;
  float TextOrigin();
  size_t HitTest(POINT point) override;
  void EnsureCaretVisible();
  void CaretMoved() override;
  void Changed() override;
  bool HandleKey(const TEventUI& event);

  TextEditModel m_model;
  TextEditInput m_input{m_model, *this};
  std::unique_ptr<Orvo::TextLayout> m_layout;
  bool m_bReadOnly = false;
  bool m_bPasswordMode = false;
  bool m_bNumberOnly = false;
  wchar_t m_cPasswordChar = L'*';
  float m_fScrollX = 0;
  UINT m_uButtonState = 0;
  ARGB m_dwSelectionColor = 0xFF3399FF;
  std::wstring m_sNormalImage;
  std::wstring m_sHotImage;
  std::wstring m_sFocusedImage;
  std::wstring m_sDisabledImage;
};

}  // namespace DuiLib
