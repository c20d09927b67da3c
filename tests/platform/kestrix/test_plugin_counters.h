// Lifecycle counts kept by the test plug-in library.
#pragma once

struct PluginCounters {
  int created = 0;
  int unloaded = 0;
  int destroyed = 0;
};
