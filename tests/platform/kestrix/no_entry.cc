// A library without CreatePlugin.
extern "C" __attribute__((visibility("default"))) int KxNoEntryMarker() { return 1; }
