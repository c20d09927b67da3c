// An output job: turns an output graph (JSON) into a video file. Created and
// deleted only by the workspace; every operation runs on the UI thread.
#pragma once

#include <json/value.h>

#include <string>

#include "platform/trimora/event_listener.h"

class MVOutput {
 public:
  virtual ~MVOutput() = default;
  virtual bool Prepare(const Json::Value& graph) = 0;
  // The errno of the write that failed Prepare; 0 when none did.
  virtual int PrepareError() const { return 0; }
  // Events go to `listener` under `id`; the third argument is not used.
  virtual bool Run(int id, trimora::EventListener* listener, int* unused) = 0;
  virtual void Stop(int mode) = 0;
  virtual std::wstring GetResultText() = 0;
};
