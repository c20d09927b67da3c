// The input the text boxes share: selection with the pointer (a press
// places the caret, Shift extends the selection, a double click selects
// all, a drag selects until the release), typed characters, and the keys
// that act alike in one line and in many: Left and Right (a selection
// collapses to its side unless Shift is held), Home and End (the text's
// start and end), Backspace, Delete, and with Ctrl: A selects all, C
// copies, X cuts, V pastes, Z undoes and Y redoes. It edits the box's model
// and tells the box what to redo.
#pragma once

#include <cstddef>

#include "platform/skindo/controls/text_edit_model.h"
#include "platform/skindo/core/ui_defs.h"

namespace DuiLib {

class TextEditInput {
 public:
  // The text box the input works for.
  class Box {
   public:
    // The text position under a point in window coordinates.
    virtual size_t HitTest(POINT point) = 0;
    // After the caret moved: scrolls it into view and redraws.
    virtual void CaretMoved() = 0;
    // After a press or a double click placed the caret.
    virtual void CaretPlaced() { CaretMoved(); }
    // After an edit: takes the new text and sends "textchanged".
    virtual void Changed() = 0;

   protected:
    ~Box() = default;
  };

  // What the shared keys may do.
  struct Rights {
    bool type = true;     // Backspace and Delete change the text
    bool command = true;  // Ctrl+X, Ctrl+V, Ctrl+Z and Ctrl+Y change the text
    bool copy = true;     // Ctrl+C and Ctrl+X put the selection on the clipboard
  };

  TextEditInput(TextEditModel& model, Box& box) : model_(model), box_(box) {}
  TextEditInput(const TextEditInput&) = delete;
  TextEditInput& operator=(const TextEditInput&) = delete;

  // Sets the cursor shape and handles pointer presses, drags and releases
  // and typed characters; `editable` lets typing change the text. A focus
  // loss ends a drag but answers false, as do the events the box handles
  // itself.
  bool DoEvent(const TEventUI& event, bool enabled, bool editable);
  // A key-down of the shared keys; false for the others.
  bool DoKey(const TEventUI& event, const Rights& rights);

  // Clipboard and history commands; without `editable` they change no
  // text. Edits are reported to the box.
  void Copy() const;
  void Cut(bool editable);
  void Paste(bool editable);
  bool Undo(bool editable);
  bool Redo(bool editable);

 private:
  // Ctrl+C, X, V, Z and Y; false for other keys.
  bool DoCommandKey(WPARAM key, const Rights& rights);
  // Tells the box about an edit when there was one; answers `changed`.
  bool Edited(bool changed);

  TextEditModel& model_;
  Box& box_;
  bool selecting_ = false;
};

}  // namespace DuiLib
