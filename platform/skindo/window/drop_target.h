// File drops on windows, in the shape of OLE drag and drop: a window registers
// a drop target (RegisterDragDrop) and receives DragEnter, DragOver, DragLeave
// and Drop with a data object that carries the dragged file paths. Points are
// in screen coordinates.
#pragma once

#include <string>
#include <vector>

#include "platform/skindo/window/win_defs.h"

using ULONG = unsigned long;

class IDataObject {
 public:
  virtual ~IDataObject() = default;
  // The dragged files, in the order the source lists them; S_OK, or E_FAIL
  // when the data holds no file list.
  virtual HRESULT GetFiles(std::vector<std::wstring>* files) = 0;
};

class IDropTarget {
 public:
  // Registration holds one reference (AddRef) until RevokeDragDrop.
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) = 0;
  virtual HRESULT DragOver(DWORD keys, POINTL point, DWORD* effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) = 0;

 protected:
  virtual ~IDropTarget() = default;
};

// E_INVALIDARG for a handle that is not a window or a null target; a second
// registration of the same window fails as well.
HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target);
HRESULT RevokeDragDrop(HWND hwnd);
