#include "ZLMV/PluginWorkspace.h"

#include <utility>

namespace {

std::unique_ptr<Workspace>& Held() {
  static std::unique_ptr<Workspace> workspace;
  return workspace;
}

}  // namespace

Workspace* GetPluginWorkspace() { return Held().get(); }

void SetPluginWorkspace(std::unique_ptr<Workspace> workspace) {
  // The old one goes first: one workspace at a time.
  Held().reset();
  Held() = std::move(workspace);
}
