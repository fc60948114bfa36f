# brandel_folder_library(<name> <libraries it links...>)
# One library of every .cpp file of the calling folder, so that a new source
# file needs no edit here; a folder of headers only gives an INTERFACE library.
function(brandel_folder_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()
