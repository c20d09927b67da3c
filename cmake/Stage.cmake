# Build output is laid out like the installed program:
#   stage/bin   programs, plug-ins and layers
#   stage/skin  skin groups
#   stage/data  shipped data (dictionaries, settings)
set(ZL_STAGE_DIR "${CMAKE_BINARY_DIR}/stage")
set(ZL_STAGE_BIN "${ZL_STAGE_DIR}/bin")
set(ZL_STAGE_SKIN "${ZL_STAGE_DIR}/skin")
set(ZL_STAGE_DATA "${ZL_STAGE_DIR}/data")
file(MAKE_DIRECTORY "${ZL_STAGE_BIN}" "${ZL_STAGE_SKIN}" "${ZL_STAGE_DATA}")
# Everything staged: the program as installed.
add_custom_target(stage)

# Link folders inside the build tree enter a RUNPATH relative to $ORIGIN, never
# as absolute build paths: the stage is installed as it is, and an installed
# program (the updater runs as root) must not search a folder that whoever can
# create the build path controls.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)

# Puts a library or program into stage/bin; programs there find their
# libraries beside them.
function(zl_stage_target target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${ZL_STAGE_BIN}"
    LIBRARY_OUTPUT_DIRECTORY "${ZL_STAGE_BIN}"
    BUILD_RPATH "$ORIGIN")
  add_dependencies(stage ${target})
endfunction()

# Copies a file or folder of the source tree into the stage when it changes.
function(zl_stage_files name destination)
  set(outputs)
  foreach(source IN LISTS ARGN)
    get_filename_component(file_name "${source}" NAME)
    set(output "${destination}/${file_name}")
    add_custom_command(OUTPUT "${output}"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${source}" "${output}"
      DEPENDS "${source}" VERBATIM)
    list(APPEND outputs "${output}")
  endforeach()
  add_custom_target(${name} ALL DEPENDS ${outputs})
  add_dependencies(stage ${name})
endfunction()
