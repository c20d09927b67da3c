// Libraries loaded on the first call into them: the entry points a module
// calls are trampolines (cmake/LazyStubs.cmake) whose binder fills their
// slots through these functions, once, on first use.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace base {

// Loads `libraries` (kept for the life of the process) and stores in each of
// the `count` slots the address of its name, looked up in the libraries in
// turn. A library or an entry point missing ends the process with its name.
void BindLazyEntryPoints(const std::vector<std::string>& libraries, void** slots,
                         const char* const* names, std::size_t count);

// The address a slot holds once bound.
void* LazyEntryPoint(void** slots, std::size_t index);

}  // namespace base
