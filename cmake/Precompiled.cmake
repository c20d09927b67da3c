# Precompiled headers: the headers most translation units of a target include
# are parsed once for the target instead of once for each source file.

# The standard headers nearly every source of the client includes.
set(ZL_PCH_STANDARD
  algorithm array atomic cstdint deque functional list map memory mutex optional sstream string
  string_view tuple unordered_map utility vector)

# The toolkit's core, which every window, page and control includes.
set(ZL_PCH_TOOLKIT
  "${CMAKE_SOURCE_DIR}/platform/fundo/logging.h"
  "${CMAKE_SOURCE_DIR}/platform/fundo/message_loop.h"
  "${CMAKE_SOURCE_DIR}/platform/skindo/core/control.h"
  "${CMAKE_SOURCE_DIR}/platform/skindo/core/paint_manager.h"
  "${CMAKE_SOURCE_DIR}/platform/skindo/controls/label.h"
  "${CMAKE_SOURCE_DIR}/platform/skindo/window/window_api.h"
  "${CMAKE_SOURCE_DIR}/platform/skindo/window/window_backend.h")

# zl_precompile_headers(<target> [STANDARD header ...] [HEADERS header ...] [TOOLKIT])
# Precompiles, for the target's C++ sources, ZL_PCH_STANDARD and the given
# standard headers (names without brackets), the given other headers (system
# ones in brackets, the project's as absolute paths) and, with TOOLKIT, the
# toolkit's core. C sources are left alone.
function(zl_precompile_headers target)
  cmake_parse_arguments(ARG "TOOLKIT" "" "STANDARD;HEADERS" ${ARGN})
  set(cxx "$<COMPILE_LANGUAGE:CXX>")
  set(headers "")
  foreach(header IN LISTS ZL_PCH_STANDARD ARG_STANDARD)
    list(APPEND headers "$<${cxx}:<${header}$<ANGLE-R>>")
  endforeach()
  foreach(header IN LISTS ARG_HEADERS)
    if(header MATCHES "^<(.*)>$")
      list(APPEND headers "$<${cxx}:<${CMAKE_MATCH_1}$<ANGLE-R>>")
    else()
      list(APPEND headers "$<${cxx}:${header}>")
    endif()
  endforeach()
  if(ARG_TOOLKIT)
    foreach(header IN LISTS ZL_PCH_TOOLKIT)
      list(APPEND headers "$<${cxx}:${header}>")
    endforeach()
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
