// Libraries loaded on the first call into them: the entry points a module
// calls are trampolines (cmake/LazyStubs.cmake) whose binder asks
// BindLazyEntryPoint for the real address.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace base {

// One group of trampolines, as cmake/LazyStubs.cmake writes it.
struct LazyEntryPoints {
  void** slots;
  const char* const* names;
  std::size_t count;
};

// The address of entry point `index` of `group`. The group's first caller
// (`once` belongs to the group) loads `libraries`, kept for the life of the
// process, stores in every slot the address of its name, looked up in the
// libraries in turn, and runs `after_bind` before any call goes on. A library
// or an entry point missing ends the process with its name.
void* BindLazyEntryPoint(std::once_flag& once, const std::vector<std::string>& libraries,
                         const LazyEntryPoints& group, std::size_t index,
                         void (*after_bind)() = nullptr);

// For libraries the program can do without: binds `group` at once, as its
// first call would, and answers true; when a library or an entry point is
// missing it logs which and answers false, and the group must never be
// called. Call it before any entry point of the group, with the group's
// `once`; a later call answers false.
bool TryBindLazyEntryPoints(std::once_flag& once, const std::vector<std::string>& libraries,
                            const LazyEntryPoints& group);

}  // namespace base
