// Addresses on the main site for the upload pages.
#pragma once

#include <string>

// The main site's page `path`, from the setting "service"/"MainSite" (just
// `path` when no settings are registered).
std::string MainSitePage(const char* path);
