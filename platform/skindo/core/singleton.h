// A process-wide instance made on first use and never destroyed, so that
// it outlives every window and plug-in.
#pragma once

namespace DuiLib {

template <class T>
class CSingletonBase {
 public:
  static T* GetInstance() {
    static T* instance = new T;
    return instance;
  }
};

}  // namespace DuiLib
