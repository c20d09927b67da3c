/*
 * Keeps a wide string with caret and anchor indexes, filters and length-limits incoming text, and
 * records whole-text snapshots for undo and redo. Insert and the Delete methods call Remember
 * before changing the text, which clears redo and saves the prior state. Consecutive
 * single-character typing shares one undo step until a caret move, a selection change or a history
 * jump.
 */
#include "platform/skindo/controls/text_edit_model.h"

#include <algorithm>

#include "platform/fundo/strings.h"

namespace DuiLib {

namespace {

size_t Units(wchar_t c) { return static_cast<uint32_t>(c) > 0xFFFF ? 2 : 1; }

constexpr size_t kMaxUndo = 100;

}  // namespace

void TextEditModel::SetText(std::wstring_view text) {
  text_.clear();
  caret_ = anchor_ = 0;
  const std::wstring filtered = Filter(text);
  size_t used = 0;
  for (wchar_t c : filtered) {
    // Stops at the first character that would pass the limit instead of skipping it: a limit of 3
    // with "abcd" keeps "abc".
    if (max_length_ && used + Units(c) > max_length_) break;
    used += Units(c);
    text_.push_back(c);
  }
  caret_ = anchor_ = text_.size();
  ClearHistory();
}

void TextEditModel::SetTextPastLimit(std::wstring_view text) {
  const size_t limit = max_length_;
  // Zero means no limit, so SetText keeps everything; the limit comes back afterwards and applies
  // to later inserts.
  max_length_ = 0;
  SetText(text);
  max_length_ = limit;
}

std::wstring TextEditModel::SelectedText() const {
  return text_.substr(SelectionStart(), SelectionEnd() - SelectionStart());
}

void TextEditModel::SetSelection(size_t anchor, size_t caret) {
  anchor_ = std::min(anchor, text_.size());
  caret_ = std::min(caret, text_.size());
  last_was_typing_ = false;
}

void TextEditModel::MoveCaret(size_t position, bool extend) {
  caret_ = std::min(position, text_.size());
  if (!extend) anchor_ = caret_;
  last_was_typing_ = false;
}

std::wstring TextEditModel::Filter(std::wstring_view text) const {
  std::wstring result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c == L'\r') {
      // A CR followed by LF is dropped so the LF alone remains, and a lone CR becomes LF:
      // "a\r\nb\rc" becomes "a\nb\nc" in multi-line mode and "abc" in single-line mode.
      if (i + 1 < text.size() && text[i + 1] == L'\n') continue;
      c = L'\n';
    }
    if (c == L'\n' && !multi_line_) continue;
    if (c == L'\t' && !multi_line_) c = L' ';
    if (c < 0x20 && c != L'\n' && c != L'\t') continue;
    if (digits_only_ && (c < L'0' || c > L'9')) continue;
    result.push_back(c);
  }
  return result;
}

void TextEditModel::Remember(bool typing) {
  redo_.clear();
  // A typed run keeps its first snapshot, so one undo removes the whole run; redo is cleared all
  // the same.
  if (typing && last_was_typing_ && !undo_.empty()) return;  // one step per typed run
  undo_.push_back(Snapshot{text_, caret_, anchor_});
  if (undo_.size() > kMaxUndo) undo_.erase(undo_.begin());
  last_was_typing_ = typing;
}

bool TextEditModel::Insert(std::wstring_view input) {
  const std::wstring filtered = Filter(input);
  // Empty filtered input with a selection still goes on, deleting the selection.
  if (filtered.empty() && !HasSelection()) return false;
  const size_t start = SelectionStart();
  const size_t end = SelectionEnd();
  // Units kept outside the replaced range, so the limit is applied only to the incoming
  // characters. Example: limit 5 and text "abcd" with "bc" selected keep 2 units, so up to 3 new
  // units fit.
  const size_t kept_units = base::UTF16Length(std::wstring_view(text_).substr(0, start)) +
                            base::UTF16Length(std::wstring_view(text_).substr(end));
  std::wstring accepted;
  size_t used = kept_units;
  for (wchar_t c : filtered) {
    if (max_length_ && used + Units(c) > max_length_) break;
    used += Units(c);
    accepted.push_back(c);
  }
  if (accepted.empty() && start == end) return false;
  // Only a one-character insert at a collapsed caret counts as typing for undo grouping; pastes
  // and replacements each get their own step.
  Remember(accepted.size() == 1 && start == end);
  text_.replace(start, end - start, accepted);
  caret_ = anchor_ = start + accepted.size();
  return true;
}

bool TextEditModel::DeleteSelection() {
  if (!HasSelection()) return false;
  Remember(false);
  const size_t start = SelectionStart();
  text_.erase(start, SelectionEnd() - start);
  caret_ = anchor_ = start;
  return true;
}

bool TextEditModel::DeleteBackward() {
  if (HasSelection()) return DeleteSelection();
  if (caret_ == 0) return false;
  Remember(false);
  text_.erase(caret_ - 1, 1);
  caret_ = anchor_ = caret_ - 1;
  return true;
}

bool TextEditModel::DeleteForward() {
  if (HasSelection()) return DeleteSelection();
  if (caret_ >= text_.size()) return false;
  Remember(false);
  text_.erase(caret_, 1);
  // The caret stays put because the text after it shifts left.
  return true;
}

bool TextEditModel::Undo() {
  if (undo_.empty()) return false;
  redo_.push_back(Snapshot{text_, caret_, anchor_});
  const Snapshot snapshot = undo_.back();
  undo_.pop_back();
  text_ = snapshot.text;
  caret_ = snapshot.caret;
  anchor_ = snapshot.anchor;
  last_was_typing_ = false;
  return true;
}

bool TextEditModel::Redo() {
  if (redo_.empty()) return false;
  undo_.push_back(Snapshot{text_, caret_, anchor_});
  const Snapshot snapshot = redo_.back();
  redo_.pop_back();
  text_ = snapshot.text;
  caret_ = snapshot.caret;
  anchor_ = snapshot.anchor;
  last_was_typing_ = false;
  return true;
}

void TextEditModel::ClearHistory() {
  undo_.clear();
  redo_.clear();
  last_was_typing_ = false;
}

}  // namespace DuiLib
