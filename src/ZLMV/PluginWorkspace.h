// The maker plug-in's one workspace: the editor page makes a new one when it
// opens (the previous one is deleted then); the lists and controls of the
// editor reach it here. UI thread only.
#pragma once

#include <memory>

#include "ZLMV/Workspace/Workspace.h"

// Null until the first editor opens.
Workspace* GetPluginWorkspace();
// Deletes the workspace held before; null only deletes it (library unload).
void SetPluginWorkspace(std::unique_ptr<Workspace> workspace);
