// Sanitizer builds only: LeakSanitizer records each allocation's stack with
// the unwind tables, not the frame pointers. GLib, GTK and the accessibility
// bridge keep no frame pointers, so a frame-pointer walk ends at g_malloc,
// and the suppressions in tests/support/lsan.supp (which name the library
// frame that allocated) could not tell one library's block from another's.
// Ten frames reach every frame those suppressions name and keep the slower
// walk cheap enough that the window still follows a drag as it happens.
// LSAN_OPTIONS set by the caller still apply on top of this.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() {
  return "fast_unwind_on_malloc=0:malloc_context_size=10";
}
