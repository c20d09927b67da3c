/*
 * Forwards each drag call to the page window's IDuiDropTarget until Detach clears it. After that,
 * enter, over and drop answer DROPEFFECT_NONE with S_OK, so the cursor shows no drop, and leave
 * just returns S_OK.
 */
#include "ZLMain/DropTargetEx.h"

bool CDropTargetEx::Register() { return RegisterDragDrop(hwnd_, this) == S_OK; }

ULONG CDropTargetEx::AddRef() { return ++refs_; }

ULONG CDropTargetEx::Release() {
  // The new count is kept in a local because after delete this no member may be read.
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT CDropTargetEx::DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) {
  if (!callback_) {
    if (effect) *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  return callback_->DragEnter(data, keys, pt, effect);
}

HRESULT CDropTargetEx::DragOver(DWORD keys, POINTL pt, DWORD* effect) {
  if (!callback_) {
    if (effect) *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  return callback_->DragOver(keys, pt, effect);
}

HRESULT CDropTargetEx::DragLeave() { return callback_ ? callback_->DragLeave() : S_OK; }

HRESULT CDropTargetEx::Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) {
  if (!callback_) {
    if (effect) *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  return callback_->Drop(data, keys, pt, effect);
}
