/*
 * Opens the client and worker ends of the named channels, mapping an options string to a channel
 * mode.
 */
#include "platform/trimora/engine_utils.h"

#include "platform/fundo/logging.h"

namespace trimora {

EngineUtils::EngineUtils() = default;

EngineUtils::~EngineUtils() = default;

std::unique_ptr<IpcChannel> EngineUtils::OpenIpcChannel(const std::wstring& name,
                                                        const std::string& options) const {
  // An empty string counts as "read". Anything other than "read" or "write" is logged and refused.
  if (options.empty() || options == "read") return IpcChannel::Open(name, IpcChannel::Mode::kRead);
  if (options == "write") return IpcChannel::Open(name, IpcChannel::Mode::kWrite);
  LOG(ERROR) << "unknown channel options: " << options;
  return nullptr;
}

}  // namespace trimora
