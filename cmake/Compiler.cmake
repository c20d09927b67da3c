# Warnings and sanitizers shared by every target.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

add_compile_options(-Wall -Wextra)
if(ZL_UNITY_BUILD)
  # In a batch each source is an included file, and GCC then warns about every
  # class with a member from that file's anonymous namespace.
  add_compile_options(-Wno-subobject-linkage)
endif()
if(ZL_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()

if(ZL_SANITIZE)
  # GCC's "undefined" leaves float-to-int overflow out.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# Shared libraries must resolve every symbol at link time.
add_link_options(-Wl,--no-undefined)
