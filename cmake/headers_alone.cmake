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
# Parsing and instantiating what many headers share is most of the check:
# Boost.JSON (one unit of 1.8 CPU-seconds takes 0.6 with Boost.JSON
# precompiled; three units in four reach it), the record layer's SQL (two in
# five), the runtime registry and the settings (one in six), the HTTP
# session's Asio and Beast (its six headers), the HTTP request context (one
# in five). A unit whose header reaches one of the prefixes below through its
# own includes gets the first of them from a precompiled header, included
# first. That unit compiles exactly when the header alone does, because
# everything the precompiled header declares is what the header's own
# includes bring; a header that reaches none (or only a part of Boost.JSON)
# is parsed with nothing before it, and a prefix's own header is checked
# without it (and first fails as its precompiled header). The first two
# prefixes of our own took the check from nothing from 472 to 407
# CPU-seconds, the session's core and the request context from 276 to 248.
# The flags of the folders' libraries differ only where the prefixes do not
# look (spdlog's definitions, include folders), but for _FILE_OFFSET_BITS,
# which the C library's headers read; the units all have it, as the tests do
# (on 64-bit Linux it changes nothing), so that each prefix fits every unit
# that reaches it (-Winvalid-pch says so where one would not).
set(brandel_header_unit_options -O0 -g0 -D_FILE_OFFSET_BITS=64 -fsyntax-only -Winvalid-pch)
# The library of src/<folder>, or of the nearest folder above it that has one.
function(brandel_folder_library_of folder out)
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
  set(${out} ${library} PARENT_SCOPE)
endfunction()

# The prefixes, most expensive first; each is compiled with what the library
# of its header carries (Boost.JSON with Boost.JSON's own).
set(brandel_header_prefix_holds common/global/runtime.h platform/sql/record_sql.h platform/http/session/core.h
  <boost/json.hpp> platform/http/context.h)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/headers_alone/prefix.cpp CONTENT "\n")
set(brandel_header_prefixes)
set(brandel_header_prefix_gchs)
set(index 0)
foreach(holds IN LISTS brandel_header_prefix_holds)
  set(prefix headers_alone_prefix_${index})
  add_library(${prefix} OBJECT ${CMAKE_BINARY_DIR}/headers_alone/prefix.cpp)
  if(holds MATCHES "^<")
    target_link_libraries(${prefix} PRIVATE Boost::json)
    target_precompile_headers(${prefix} PRIVATE ${holds})
  else()
    get_filename_component(folder ${holds} DIRECTORY)
    brandel_folder_library_of(${folder} library)
    target_link_libraries(${prefix} PRIVATE ${library})
    target_precompile_headers(${prefix} PRIVATE ${CMAKE_SOURCE_DIR}/src/${holds})
  endif()
  target_compile_options(${prefix} PRIVATE -O0 -g0 -D_FILE_OFFSET_BITS=64)
  set_target_properties(${prefix} PROPERTIES UNITY_BUILD OFF CXX_COMPILER_LAUNCHER "")
  set(header ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${prefix}.dir/cmake_pch.hxx)
  list(APPEND brandel_header_prefixes "${holds}" "${header}")
  list(APPEND brandel_header_prefix_gchs ${header}.gch)
  math(EXPR index "${index} + 1")
endforeach()
set(brandel_header_prefix_list ${CMAKE_BINARY_DIR}/headers_alone/prefixes.cmake)
file(CONFIGURE OUTPUT ${brandel_header_prefix_list} CONTENT "set(brandel_prefixes \"${brandel_header_prefixes}\")\n")

# Each unit includes its header and names the prefixes that the header
# reaches now; it waits for their precompiled headers and runs again when one
# changes, and the launcher takes the first of them that the header still
# reaches when the unit runs. A header that comes to reach another prefix
# takes it once the build is configured again.
set(BRANDEL_SOURCES ${CMAKE_SOURCE_DIR}/src)
include(${CMAKE_CURRENT_LIST_DIR}/header_reach.cmake)
file(GLOB_RECURSE brandel_headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/*.h)
set(brandel_header_folders)
foreach(header IN LISTS brandel_headers)
  get_filename_component(folder ${header} DIRECTORY)
  reached_includes(${CMAKE_SOURCE_DIR}/src/${header} reached)
  set(prefixes)
  set(waits)
  foreach(holds gch IN ZIP_LISTS brandel_header_prefix_holds brandel_header_prefix_gchs)
    if(holds MATCHES "^<")
      set(path "${holds}")
    else()
      set(path ${CMAKE_SOURCE_DIR}/src/${holds})
    endif()
    if(path IN_LIST reached AND NOT holds STREQUAL header)
      list(APPEND prefixes "${holds}")
      list(APPEND waits ${gch})
    endif()
  endforeach()
  string(REPLACE ";" "," prefixes "${prefixes}")
  set(unit ${CMAKE_BINARY_DIR}/headers_alone/${header}.cpp)
  file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${header}\"\n// prefixes: ${prefixes}\n")
  # Ninja orders a target's compiles only after what its dependencies
  # generate, not after their compiles: the unit waits for the precompiled
  # headers by name.
  set_source_files_properties(${unit} PROPERTIES OBJECT_DEPENDS "${waits}")
  list(APPEND brandel_units_of_${folder} ${unit})
  list(APPEND brandel_header_folders ${folder})
endforeach()
list(REMOVE_DUPLICATES brandel_header_folders)

add_custom_target(headers_alone ALL)
foreach(folder IN LISTS brandel_header_folders)
  brandel_folder_library_of(${folder} library)
  string(MAKE_C_IDENTIFIER ${folder} name)
  add_library(headers_alone_${name} OBJECT ${brandel_units_of_${folder}})
  target_link_libraries(headers_alone_${name} PRIVATE ${library})
  target_compile_options(headers_alone_${name} PRIVATE ${brandel_header_unit_options})
  set_target_properties(headers_alone_${name} PROPERTIES UNITY_BUILD OFF CXX_COMPILER_LAUNCHER
    "${CMAKE_COMMAND};-DBRANDEL_SOURCES=${CMAKE_SOURCE_DIR}/src;-DBRANDEL_PREFIXES=${brandel_header_prefix_list};-P;${CMAKE_SOURCE_DIR}/cmake/header_alone_check.cmake;--")
  add_dependencies(headers_alone headers_alone_${name})
endforeach()
