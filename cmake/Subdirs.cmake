# Adds every direct subfolder of the current source folder that holds a
# CMakeLists.txt, in name order.
function(zl_add_all_subdirectories)
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT entries)
  foreach(path IN LISTS entries)
    if(IS_DIRECTORY "${path}" AND EXISTS "${path}/CMakeLists.txt")
      get_filename_component(dir "${path}" NAME)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
