// Named events: modules run their callbacks when another module fires a name.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/fundo/callback.h"

class IMainEventCenter {
 public:
  virtual ~IMainEventCenter() = default;
  virtual void Subscribe(const char* event, const base::Callback<void(int)>& callback) = 0;
  // Drops every subscriber of the event.
  virtual void Remove(const char* event) = 0;
  virtual void Clear() = 0;
  // Runs the event's subscribers in subscription order, before returning.
  virtual void Fire(const char* event, int value) = 0;
};

class MainEventCenter : public IMainEventCenter {
 public:
  void Subscribe(const char* event, const base::Callback<void(int)>& callback) override;
  void Remove(const char* event) override;
  void Clear() override;
  void Fire(const char* event, int value) override;

 private:
  std::map<std::string, std::vector<base::Callback<void(int)>>> subscribers_;
};
