// Small engine services: the named channels between the client and the
// engine's worker program.
#pragma once

#include <memory>
#include <string>

#include "platform/trimora/edit_engine.h"
#include "platform/trimora/ipc_channel.h"

namespace trimora {

class EngineUtils : public Service {
 public:
  static constexpr char kServiceName[] = "EngineUtils";

  EngineUtils();
  ~EngineUtils() override;

  // Opens the channel `name` (IpcChannel::Open). `options` empty or "read":
  // the reading end, as the client opens it; "write": the writing end, as the
  // worker opens it. Null on failure or for other options. Caller owns it.
  std::unique_ptr<IpcChannel> OpenIpcChannel(const std::wstring& name,
                                             const std::string& options) const;
};

}  // namespace trimora
