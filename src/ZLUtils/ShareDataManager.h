// The process-wide registry of named shared objects. It holds pointers only:
// it never owns, copies or frees what is registered.
#pragma once

#include <map>
#include <string>

class IShareDataManager {
 public:
  virtual ~IShareDataManager() = default;
  virtual void Register(const char* name, void* object) = 0;
  virtual void Unregister(const char* name) = 0;
  virtual void* Get(const char* name) = 0;
};

class ShareDataManager : public IShareDataManager {
 public:
  void Register(const char* name, void* object) override;
  void Unregister(const char* name) override;
  void* Get(const char* name) override;

 private:
  std::map<std::string, void*> objects_;
};

// The one registry of the process; never null.
IShareDataManager* getShareDataManager();

// The object registered under `name`, seen as the type it was registered as;
// null when nothing is.
template <typename T>
T* GetSharedObject(const char* name) {
  return static_cast<T*>(getShareDataManager()->Get(name));
}
