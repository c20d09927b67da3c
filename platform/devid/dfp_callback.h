// The request object the fingerprint library answers (shared with its callers).
#pragma once

class IDfpCallback {
 public:
  // Called once, from the library's own thread. The implementation may
  // delete itself here: the library never touches the object afterwards.
  virtual void OnDfp(const wchar_t* fingerprint) = 0;

 protected:
  ~IDfpCallback() = default;
};
