// One row of the upload queue as the uploading page drives it.
#pragma once

#include <cstdint>
#include <string>

#include "ZLMain/IPageLogic.h"
#include "platform/orvo/delegate.h"

class IUploadTask;

class IListItemUploading : public IPageLogic {
 public:
  // The named control under the row's root.
  virtual DuiLib::CControlUI* FindControl(const std::wstring& name) = 0;
  // Nothing when the control does not exist.
  virtual void Subscribe(const wchar_t* controlName, const wchar_t* event,
                         const Orvo::CDelegateBase& delegate) = 0;
  virtual void SetChecked(bool checked) = 0;
  virtual void SetEditEnabled(bool enabled) = 0;
  virtual void SetState(int status, int phase) = 0;
  virtual void SetSpeed(int64_t bytesPerSecond) = 0;
  virtual void SetRemainingTime(int64_t seconds) = 0;
  virtual void SetTitle(const std::wstring& title) = 0;
  // Percent truncated toward zero; `uploaded` is not shown.
  virtual void SetProgress(uint64_t uploaded, double percent) = 0;
  virtual void SetSizeText(const std::wstring& text) = 0;
  virtual void SetEditEnabled2(bool enabled) = 0;
  virtual void SetErrorText(const std::wstring& text, bool red) = 0;
  virtual void SetRetryCountdown(int seconds) = 0;
  virtual std::wstring GetTitle() = 0;
  virtual bool IsChecked() = 0;
  // The last status given to SetState; -1 before the first.
  virtual int GetStatus() = 0;
  virtual IUploadTask* GetTask() = 0;
  // "msg" shows the text and colour of the last SetState again (nothing
  // before the first, or for a status SetState leaves alone).
  virtual void ShowStateText() = 0;
};
