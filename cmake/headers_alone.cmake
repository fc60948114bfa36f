# Every header under src/ compiled alone, in a unit that includes it and
# nothing else, so that a header leaning on what its includers happened to
# include first fails the build. Each folder's headers are compiled with what
# the folder's library carries (include folders, definitions, the generated
# protocol headers), and without the combined units or the libraries' and
# tests' precompiled headers, any of which would hide such a header. Only
# whether the header compiles counts, so each unit is only parsed
# (-fsyntax-only): cmake/header_alone_check.cmake runs the compiler and
# stands in for the object file that CMake and Ninja expect, so that a unit
# runs again only when the header or one of its includes changes (the
# compiler cache cannot keep a unit that writes no object). `headers_alone`
# builds them.
#
# Boost.JSON is most of what a unit parses (one of 1.8 CPU-seconds takes
# 0.6 with Boost.JSON precompiled; three units in four reach it): a unit
# whose header reaches <boost/json.hpp> through its own includes gets it
# first from a precompiled header. That unit compiles exactly when the
# header alone does, because everything the precompiled header declares is
# what the header's own includes bring; a header that does not reach it, or
# reaches only a part of Boost.JSON, is parsed with nothing before it.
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

# The flags of the folders' libraries differ only where Boost.JSON does not
# look (spdlog's definitions, include folders), but for _FILE_OFFSET_BITS,
# which the C library's headers read; the units all have it, as the tests do
# (on 64-bit Linux it changes nothing), so that one precompiled header fits.
set(brandel_header_unit_options -O0 -g0 -D_FILE_OFFSET_BITS=64 -fsyntax-only -Winvalid-pch)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/headers_alone/prefix.cpp CONTENT "\n")
add_library(headers_alone_prefix OBJECT ${CMAKE_BINARY_DIR}/headers_alone/prefix.cpp)
target_link_libraries(headers_alone_prefix PRIVATE Boost::json)
target_compile_options(headers_alone_prefix PRIVATE -O0 -g0 -D_FILE_OFFSET_BITS=64)
target_precompile_headers(headers_alone_prefix PRIVATE <boost/json.hpp>)
set_target_properties(headers_alone_prefix PROPERTIES UNITY_BUILD OFF CXX_COMPILER_LAUNCHER "")
set(brandel_header_prefix ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/headers_alone_prefix.dir/cmake_pch.hxx)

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
  target_compile_options(headers_alone_${name} PRIVATE ${brandel_header_unit_options})
  set_target_properties(headers_alone_${name} PROPERTIES UNITY_BUILD OFF CXX_COMPILER_LAUNCHER
    "${CMAKE_COMMAND};-DBRANDEL_SOURCES=${CMAKE_SOURCE_DIR}/src;-DBRANDEL_PREFIX=${brandel_header_prefix};-P;${CMAKE_SOURCE_DIR}/cmake/header_alone_check.cmake;--")
  # Ninja orders a target's compiles only after what its dependencies
  # generate, not after their compiles: the units wait for the precompiled
  # header by name, and run again when it changes.
  set_source_files_properties(${brandel_units_of_${folder}} PROPERTIES OBJECT_DEPENDS ${brandel_header_prefix}.gch)
  add_dependencies(headers_alone headers_alone_${name})
endforeach()
