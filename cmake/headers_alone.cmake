# Every header under src/ compiled alone, in a unit that includes it and
# nothing else, so that a header leaning on what its includers happened to
# include first fails the build. Each folder's headers are compiled with what
# the folder's library carries (include folders, definitions, the generated
# protocol headers), and without the combined units or a precompiled header,
# either of which would hide such a header; at -O0 without debug information,
# since only whether the header compiles counts. `headers_alone` builds them.
file(GLOB_RECURSE brandel_headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/*.h)
set(brandel_header_folders)
foreach(header IN LISTS brandel_headers)
  get_filename_component(folder ${header} DIRECTORY)
  set(unit ${CMAKE_BINARY_DIR}/headers_alone/${header}.cpp)
  file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${header}\"\n")
  list(APPEND brandel_units_of_${folder} ${unit})
  list(APPEND brandel_header_folders ${folder})
endforeach()
list(REMOVE_DUPLICATES brandel_header_folders)

add_custom_target(headers_alone ALL)
foreach(folder IN LISTS brandel_header_folders)
  # The library of the folder, or of the nearest folder above it that has one.
  set(dir ${folder})
  set(library)
  while(NOT library)
    if(EXISTS ${CMAKE_SOURCE_DIR}/src/${dir}/CMakeLists.txt)
      get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR}/src/${dir} PROPERTY BUILDSYSTEM_TARGETS)
      foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(STATIC|OBJECT|INTERFACE)_LIBRARY$")
          set(library ${target})
          break()
        endif()
      endforeach()
    endif()
    if(NOT library)
      if(dir STREQUAL "")
        message(FATAL_ERROR "headers_alone: no library holds src/${folder}")
      endif()
      get_filename_component(dir ${dir} DIRECTORY)
    endif()
  endwhile()
  string(MAKE_C_IDENTIFIER ${folder} name)
  add_library(headers_alone_${name} OBJECT ${brandel_units_of_${folder}})
  target_link_libraries(headers_alone_${name} PRIVATE ${library})
  set_target_properties(headers_alone_${name} PROPERTIES UNITY_BUILD OFF)
  target_compile_options(headers_alone_${name} PRIVATE -O0 -g0)
  add_dependencies(headers_alone headers_alone_${name})
endforeach()
