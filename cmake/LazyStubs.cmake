# Writes a C++ source of lazily bound entry points: for each symbol a hidden
# x86-64 trampoline that jumps through a slot; a slot starts at a binder that
# saves the argument registers, asks `<group>_bind(index)` (written in C++,
# with base::BindLazyEntryPoint) for the real address, and jumps there. The
# library then needs no DT_NEEDED entry for the libraries behind the symbols,
# which load on first use.
#
#   zl_write_lazy_stubs(OUTPUT <file.cc> GROUP <c-name> [LIBRARIES <soname>...]
#                       SYMBOLS <name>...)
#
# The source defines, with hidden visibility:
#   void* <group>_slots[];  const char* const <group>_names[];
#   const std::size_t <group>_count;
# and, given LIBRARIES, the binder, which loads them in turn; without them
# `<group>_bind` is written by hand. A header beside it (<file>.h) declares
# them, the binder, and <group>_entry_points() for base::BindLazyEntryPoint.
function(zl_write_lazy_stubs)
  cmake_parse_arguments(ARG "" "OUTPUT;GROUP" "LIBRARIES;SYMBOLS" ${ARGN})
  set(group "${ARG_GROUP}")
  set(binder "")
  if(ARG_LIBRARIES)
    list(TRANSFORM ARG_LIBRARIES PREPEND "\"")
    list(TRANSFORM ARG_LIBRARIES APPEND "\"")
    list(JOIN ARG_LIBRARIES ", " library_list)
    string(CONCAT binder
      "\nvoid* ${group}_bind(std::size_t index) {\n"
      "  static std::once_flag once;\n"
      "  return base::BindLazyEntryPoint(once, {${library_list}}, ${group}_entry_points(), index);\n"
      "}\n")
  endif()
  string(REGEX REPLACE "\\.cc$" ".h" header "${ARG_OUTPUT}")
  get_filename_component(header_name "${header}" NAME)
  file(CONFIGURE OUTPUT "${header}" @ONLY CONTENT [=[
// Written by cmake/LazyStubs.cmake: do not edit.
#pragma once

#include <cstddef>

#include "platform/fundo/lazy_library.h"

extern "C" {
[[gnu::visibility("hidden")]] extern void* @group@_slots[];
[[gnu::visibility("hidden")]] extern const char* const @group@_names[];
[[gnu::visibility("hidden")]] extern const std::size_t @group@_count;
// The address of entry point `index`, once its library is bound (written
// here when the group names its libraries, else by hand).
[[gnu::visibility("hidden")]] void* @group@_bind(std::size_t index);
}

[[gnu::visibility("hidden")]] inline base::LazyEntryPoints @group@_entry_points() {
  return {@group@_slots, @group@_names, @group@_count};
}
]=])
  set(names "")
  set(slots "")
  set(trampolines "")
  set(index 0)
  foreach(symbol IN LISTS ARG_SYMBOLS)
    math(EXPR offset "${index} * 8")
    string(APPEND names "    \"${symbol}\",\n")
    string(APPEND slots "  .quad .L${group}_bind_${index}\n")
    string(APPEND trampolines
      "  .globl ${symbol}\n  .hidden ${symbol}\n  .type ${symbol}, @function\n"
      "${symbol}:\n  jmp *${group}_slots+${offset}(%rip)\n"
      ".L${group}_bind_${index}:\n  movl $${index}, %r11d\n  jmp .L${group}_bind\n"
      "  .size ${symbol}, .-${symbol}\n")
    math(EXPR index "${index} + 1")
  endforeach()
  file(CONFIGURE OUTPUT "${ARG_OUTPUT}" @ONLY CONTENT [=[
// Written by cmake/LazyStubs.cmake: do not edit.
#include "@header_name@"

#include <mutex>

// Declared (hidden, extern "C") in the header.
const char* const @group@_names[] = {
@names@};
const std::size_t @group@_count = sizeof @group@_names / sizeof @group@_names[0];
@binder@
// The binder keeps every argument register (and %al, the vector count of a
// variadic call) across the call to @group@_bind, with the stack 16-aligned.
asm(R"(
  .pushsection .data
  .p2align 3
  .globl @group@_slots
  .hidden @group@_slots
@group@_slots:
@slots@
  .popsection
  .pushsection .text
  .p2align 4
@trampolines@
.L@group@_bind:
  pushq %rdi
  pushq %rsi
  pushq %rdx
  pushq %rcx
  pushq %r8
  pushq %r9
  pushq %rax
  subq $128, %rsp
  movdqu %xmm0, 0(%rsp)
  movdqu %xmm1, 16(%rsp)
  movdqu %xmm2, 32(%rsp)
  movdqu %xmm3, 48(%rsp)
  movdqu %xmm4, 64(%rsp)
  movdqu %xmm5, 80(%rsp)
  movdqu %xmm6, 96(%rsp)
  movdqu %xmm7, 112(%rsp)
  movq %r11, %rdi
  call @group@_bind
  movq %rax, %r11
  movdqu 0(%rsp), %xmm0
  movdqu 16(%rsp), %xmm1
  movdqu 32(%rsp), %xmm2
  movdqu 48(%rsp), %xmm3
  movdqu 64(%rsp), %xmm4
  movdqu 80(%rsp), %xmm5
  movdqu 96(%rsp), %xmm6
  movdqu 112(%rsp), %xmm7
  addq $128, %rsp
  popq %rax
  popq %r9
  popq %r8
  popq %rcx
  popq %rdx
  popq %rsi
  popq %rdi
  jmp *%r11
  .popsection
)");
]=])
endfunction()

# Links `target` to the libraries behind SYMBOLS so that they load on the first
# call into them, where the stubs can be written (x86-64); elsewhere it links
# FALLBACK as usual, taking its headers and flags either way. Every function
# of theirs the target calls is listed; one missing fails the link
# (--no-undefined). Without LIBRARIES the target writes `<group>_bind` itself,
# with "<group>_stubs.h"; DEFINE names a macro set where the stubs are used.
#
#   zl_link_lazily(<target> GROUP <c-name> [LIBRARIES <soname>...] FALLBACK <link item>...
#                  [DEFINE <macro>] SYMBOLS <name>...)
function(zl_link_lazily target)
  cmake_parse_arguments(ARG "" "GROUP;DEFINE" "LIBRARIES;FALLBACK;SYMBOLS" ${ARGN})
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    target_link_libraries(${target} PRIVATE ${ARG_FALLBACK})
    return()
  endif()
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${ARG_GROUP}_stubs.cc")
  zl_write_lazy_stubs(OUTPUT "${output}" GROUP ${ARG_GROUP} LIBRARIES ${ARG_LIBRARIES}
                      SYMBOLS ${ARG_SYMBOLS})
  target_sources(${target} PRIVATE "${output}")
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}")
  # The headers and flags of the fallback, without its libraries.
  foreach(item IN LISTS ARG_FALLBACK)
    target_include_directories(${target} PRIVATE
      $<TARGET_PROPERTY:${item},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:${item},INTERFACE_COMPILE_OPTIONS>)
  endforeach()
  if(ARG_DEFINE)
    target_compile_definitions(${target} PRIVATE ${ARG_DEFINE})
  endif()
  if(NOT target STREQUAL "fundo")
    target_link_libraries(${target} PRIVATE fundo)
  endif()
endfunction()
