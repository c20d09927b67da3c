// A multi-line text box drawn by the toolkit: wrapping at its width, a
// vertical scroll bar ("vscrollbar"), a character limit, read-only mode,
// undo and redo, cut, copy and paste, and selection by code. Return inserts
// a line break unless "wantreturn" is false (then it sends "return"). Each
// change sends "textchanged".
#pragma once

#include <memory>
#include <string>

#include "platform/skindo/controls/text_edit_input.h"
#include "platform/skindo/controls/text_edit_model.h"
#include "platform/skindo/core/container.h"

namespace Orvo {
class TextLayout;
}

namespace DuiLib {

class CRichEditUI : public CContainerUI, private TextEditInput::Box {
 public:
  CRichEditUI();
  ~CRichEditUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  UINT GetControlFlags() const override;

  std::wstring GetText() const override { return m_model.text(); }
  // Replaces the text (the undo history starts again); sends "textchanged".
  void SetText(const std::wstring& text) override;
  long GetTextLength() const { return static_cast<long>(m_model.text().size()); }
  ARGB GetTextColor() const { return m_dwTextColor; }
  void SetTextColor(ARGB color);
  const std::wstring& GetFont() const { return m_sFont; }
  void SetFont(const std::wstring& id);
  RECT GetTextPadding() const { return m_rcTextPadding; }
  void SetTextPadding(RECT padding);
  // Limit in UTF-16 units; 0 means none.
  long GetLimitText() const { return static_cast<long>(m_model.max_length()); }
  void SetLimitText(long limit);
  bool IsReadOnly() const { return m_bReadOnly; }
  void SetReadOnly(bool readOnly);
  bool IsWantReturn() const { return m_bWantReturn; }
  void SetWantReturn(bool want);
  bool IsWantCtrlReturn() const { return m_bWantCtrlReturn; }
  void SetWantCtrlReturn(bool want) { m_bWantCtrlReturn = want; }
  int GetLineCount();

  // Selection in characters; end -1 selects to the end, start -1 removes
  // the selection.
  void SetSel(long start, long end);
  void GetSel(long& start, long& end) const;
  void SetSelAll() { SetSel(0, -1); }
  void SetSelNone() { SetSel(-1, 0); }
  std::wstring GetSelText() const { return m_model.SelectedText(); }
  void ReplaceSel(const std::wstring& text, bool canUndo = true);
  void Clear();
  bool CanUndo() const { return m_model.CanUndo(); }
  bool CanRedo() const { return m_model.CanRedo(); }
  bool Undo();
  bool Redo();
  void Cut();
  void Copy();
  void Paste();
  bool CanPaste() const;

  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void DoEvent(TEventUI& event) override;
  void paintText(PaintInfo& info, const SkPoint& offset) override;

 protected:
  SIZE LayoutChildren(const RECT& rect) override;

 private:
  Orvo::TextLayout& Layout();
  RECT TextRect() const;
  SkPoint TextOrigin() const;
  size_t HitTest(POINT point) override;
  void EnsureCaretVisible();
  void CaretMoved() override;
  // A press leaves the scroll position as it is.
  void CaretPlaced() override { Invalidate(); }
  void Changed() override;
  bool HandleKey(const TEventUI& event);

  TextEditModel m_model;
  TextEditInput m_input{m_model, *this};
  std::unique_ptr<Orvo::TextLayout> m_layout;
  std::wstring m_sFont;
  ARGB m_dwTextColor = 0xFF000000;
  ARGB m_dwDisabledTextColor = 0xFFA7A6AA;
  ARGB m_dwSelectionColor = 0xFF3399FF;
  RECT m_rcTextPadding{2, 2, 2, 2};
  bool m_bReadOnly = false;
  bool m_bWantReturn = true;
  bool m_bWantCtrlReturn = false;
  int m_nLayoutWidth = 0;
};

}  // namespace DuiLib
