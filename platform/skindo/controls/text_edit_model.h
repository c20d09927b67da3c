// The text, caret, selection and undo history behind the edit controls.
// Lengths and limits count UTF-16 units, like the system's length rules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace DuiLib {

class TextEditModel {
 public:
  const std::wstring& text() const { return text_; }
  // Replaces the text (cut to the limit), puts the caret at the end and
  // clears the undo history.
  void SetText(std::wstring_view text);
  // As SetText, but the text is taken whole whatever the limit (text set
  // by code rather than typed).
  void SetTextPastLimit(std::wstring_view text);

  size_t caret() const { return caret_; }
  size_t anchor() const { return anchor_; }
  size_t SelectionStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
  size_t SelectionEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }
  bool HasSelection() const { return caret_ != anchor_; }
  std::wstring SelectedText() const;
  // Selects [anchor, caret) (either order); positions are clamped.
  void SetSelection(size_t anchor, size_t caret);
  void SelectAll() { SetSelection(0, text_.size()); }
  // Moves the caret; with `extend` the anchor stays (selection grows).
  void MoveCaret(size_t position, bool extend);

  // 0: no limit.
  void SetMaxLength(size_t units) { max_length_ = units; }
  size_t max_length() const { return max_length_; }
  void SetDigitsOnly(bool digits) { digits_only_ = digits; }
  void SetMultiLine(bool multi) { multi_line_ = multi; }

  // Edits answer true when the text changed. Insert replaces the selection
  // with as much of `text` as the filters and the limit let in.
  bool Insert(std::wstring_view text);
  bool DeleteBackward();
  bool DeleteForward();
  bool DeleteSelection();

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  bool Undo();
  bool Redo();
  void ClearHistory();

 private:
  struct Snapshot {
    std::wstring text;
    size_t caret;
    size_t anchor;
  };

  void Remember(bool typing);
  std::wstring Filter(std::wstring_view text) const;

  std::wstring text_;
  size_t caret_ = 0;
  size_t anchor_ = 0;
  size_t max_length_ = 0;
  bool digits_only_ = false;
  bool multi_line_ = false;
  std::vector<Snapshot> undo_;
  std::vector<Snapshot> redo_;
  bool last_was_typing_ = false;
};

}  // namespace DuiLib
