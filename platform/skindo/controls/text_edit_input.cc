/*
 * Turns pointer, character and key events into edits of the shared TextEditModel, then calls back
 * into the Box so it can scroll, redraw or publish the change. Pointer events place the caret
 * through Box::HitTest. Keys go through DoKey, and Ctrl combinations other than A go on to
 * DoCommandKey. Every path that may change text passes through Edited, which tells the box only
 * when the model reports a change. The selecting_ flag ties a press to the moves that follow it
 * until a release or a focus loss.
 */
#include "platform/skindo/controls/text_edit_input.h"

#include <string>

#include "platform/skindo/window/window_api.h"

namespace DuiLib {

bool TextEditInput::DoEvent(const TEventUI& event, bool enabled, bool editable) {
  switch (event.Type) {
    case UIEVENT_SETCURSOR:
      ::SetCursor(::LoadCursor(nullptr, enabled ? IDC_IBEAM : IDC_ARROW));
      return true;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      // A disabled box swallows presses without moving the caret, so the event still counts as
      // handled.
      if (!enabled) return true;
      if (event.Type == UIEVENT_DBLCLICK) {
        model_.SelectAll();
      } else {
        // With Shift held on the press the anchor stays where it was, so the existing selection
        // extends to the hit position.
        model_.MoveCaret(box_.HitTest(event.ptMouse), (event.wKeyState & MK_SHIFT) != 0);
        selecting_ = true;
      }
      box_.CaretPlaced();
      return true;
    case UIEVENT_MOUSEMOVE:
      if (selecting_) {
        model_.MoveCaret(box_.HitTest(event.ptMouse), true);
        box_.CaretMoved();
      }
      return true;
    case UIEVENT_BUTTONUP:
      selecting_ = false;
      return true;
    case UIEVENT_KILLFOCUS:
      selecting_ = false;
      return false;
    case UIEVENT_CHAR: {
      const wchar_t c = event.chKey;
      // Control characters such as backspace (0x08) and DEL are dropped here because DoKey handles
      // the matching key-downs; they are still answered as handled.
      if (c < 0x20 || c == 0x7F) return true;  // editing keys arrive as key-downs
      // When not editable the && short-circuits, so Insert is never called and Edited sees false.
      Edited(editable && model_.Insert(std::wstring(1, c)));
      return true;
    }
    default:
      return false;
  }
}

bool TextEditInput::DoKey(const TEventUI& event, const Rights& rights) {
  const bool shift = event.wKeyState & MK_SHIFT;
  const bool ctrl = event.wKeyState & MK_CONTROL;
  const WPARAM key = event.wParam;
  switch (key) {
    case VK_LEFT:
      if (model_.HasSelection() && !shift)
        model_.MoveCaret(model_.SelectionStart(), false);
      else
        model_.MoveCaret(model_.caret() > 0 ? model_.caret() - 1 : 0, shift);
      break;
    case VK_RIGHT:
      if (model_.HasSelection() && !shift)
        model_.MoveCaret(model_.SelectionEnd(), false);
      else
        model_.MoveCaret(model_.caret() + 1, shift);
      break;
    case VK_HOME:
      model_.MoveCaret(0, shift);
      break;
    case VK_END:
      model_.MoveCaret(model_.text().size(), shift);
      break;
    case VK_BACK:
      Edited(rights.type && model_.DeleteBackward());
      return true;
    case VK_DELETE:
      Edited(rights.type && model_.DeleteForward());
      return true;
    default:
      // Only Ctrl combinations reach the command table; any other key returns false so the box can
      // handle it itself.
      if (!ctrl) return false;
      if (key != 'A') return DoCommandKey(key, rights);
      model_.SelectAll();
      break;
  }
  // Caret-only moves share this single notification; text edits already returned after Edited.
  box_.CaretMoved();
  return true;
}

bool TextEditInput::DoCommandKey(WPARAM key, const Rights& rights) {
  switch (key) {
    case 'C':
      if (rights.copy) Copy();
      return true;
    case 'X':
      if (rights.copy) Cut(rights.command);
      return true;
    case 'V':
      Paste(rights.command);
      return true;
    case 'Z':
      Undo(rights.command);
      return true;
    case 'Y':
      Redo(rights.command);
      return true;
    default:
      return false;
  }
}

void TextEditInput::Copy() const {
  if (model_.HasSelection()) SetClipboardText(model_.SelectedText());
}

void TextEditInput::Cut(bool editable) {
  if (!model_.HasSelection()) return;
  SetClipboardText(model_.SelectedText());
  Edited(editable && model_.DeleteSelection());
}

void TextEditInput::Paste(bool editable) { Edited(editable && model_.Insert(GetClipboardText())); }

bool TextEditInput::Undo(bool editable) { return Edited(editable && model_.Undo()); }

bool TextEditInput::Redo(bool editable) { return Edited(editable && model_.Redo()); }

bool TextEditInput::Edited(bool changed) {
  if (changed) box_.Changed();
  return changed;
}

}  // namespace DuiLib
