# The fuzz configuration: libFuzzer targets built with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer. Library sources are instrumented for coverage
# (fuzzer-no-link); only the targets link libFuzzer's main.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "fuzz targets need clang (configure with -DCMAKE_CXX_COMPILER=clang++-14)")
endif()

set(ZL_FUZZ_SANITIZERS "-fsanitize=address,undefined" "-fno-sanitize-recover=undefined")
add_compile_options(${ZL_FUZZ_SANITIZERS} -fsanitize=fuzzer-no-link -fno-omit-frame-pointer -g -O1
  -Wall -Wextra -Werror)
add_link_options(${ZL_FUZZ_SANITIZERS})

set(ZL_FUZZ_RUN_LIST "${CMAKE_BINARY_DIR}/run-targets.txt")
file(WRITE "${ZL_FUZZ_RUN_LIST}" "")

# zl_fuzz_target(<name> SOURCES ... [LIBS ...] [NO_RUN])
# Builds bin/fuzz_<name> from the sources; the seeds are in seeds/<name>.
# Targets without NO_RUN are listed for the timed run (scripts/fuzz).
function(zl_fuzz_target name)
  cmake_parse_arguments(ARG "NO_RUN" "" "SOURCES;LIBS" ${ARGN})
  set(target fuzz_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE fuzz_support ${ARG_LIBS})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
  if(NOT ARG_NO_RUN)
    file(APPEND "${ZL_FUZZ_RUN_LIST}" "${name}\n")
  endif()
endfunction()
