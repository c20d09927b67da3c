// The drop target of a page window: it hands the window layer's drag
// callbacks to the window (IDuiDropTarget).
#pragma once

#include <atomic>

#include "platform/skindo/window/drop_target.h"

// What a page window does with a file drag. Points are screen points.
class IDuiDropTarget {
 public:
  virtual HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) = 0;
  virtual HRESULT DragOver(DWORD keys, POINTL pt, DWORD* effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) = 0;

 protected:
  ~IDuiDropTarget() = default;
};

// Reference counted: made with a count of 0, deleted by the Release that
// brings it back to 0.
class CDropTargetEx final : public IDropTarget {
 public:
  CDropTargetEx(HWND hwnd, IDuiDropTarget* callback) : hwnd_(hwnd), callback_(callback) {}

  // Registers with the window layer (which keeps a reference until the
  // window goes); false when the window refuses.
  bool Register();
  // The window is going: later drag calls do nothing.
  void Detach() { callback_ = nullptr; }

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;
  HRESULT DragOver(DWORD keys, POINTL pt, DWORD* effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;

 private:
  ~CDropTargetEx() override = default;

  const HWND hwnd_;
  IDuiDropTarget* callback_;
  std::atomic<ULONG> refs_{0};
};
