// Receives the device fingerprint from the fingerprint library.
#pragma once

#include "platform/devid/dfp_callback.h"

// Made with new for one request; deletes itself once the answer is stored.
class CDfpCallback final : public IDfpCallback {
 public:
  void OnDfp(const wchar_t* fingerprint) override;
  // Frees a request that the library refused.
  void Abandon() { delete this; }

 private:
  ~CDfpCallback() = default;
};
