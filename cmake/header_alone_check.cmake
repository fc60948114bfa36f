# The compiler launcher of the header check (cmake/headers_alone.cmake):
#   cmake -DBRANDEL_SOURCES=<src> -DBRANDEL_PREFIXES=<file> -P <this> -- <compile command>
# runs the compile command of one unit (which only parses it), with the first
# precompiled prefix of BRANDEL_PREFIXES whose header the unit's header
# reaches through its own includes included first, and on success writes the
# empty object file the build expects.
cmake_minimum_required(VERSION 3.25)
set(command)
set(object)
set(unit)
set(seen_separator FALSE)
set(next)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  set(arg "${CMAKE_ARGV${i}}")
  if(NOT seen_separator)
    if(arg STREQUAL "--")
      set(seen_separator TRUE)
    endif()
    continue()
  endif()
  if(next STREQUAL "object")
    set(object "${arg}")
  elseif(next STREQUAL "unit")
    set(unit "${arg}")
  endif()
  set(next)
  if(arg STREQUAL "-o")
    set(next object)
  elseif(arg STREQUAL "-c")
    set(next unit)
    # Before the unit, as if the unit's first line included it.
    set(prefix_slot "${command}")
  endif()
  list(APPEND command "${arg}")
endforeach()
if(NOT object OR NOT unit)
  message(FATAL_ERROR "header_alone_check: no -o or -c in the command")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/header_reach.cmake")

# The unit's first line includes its header; its second names the prefixes
# that the header reached when the build was configured, whose precompiled
# headers the unit waits for (the header may have lost an include since).
file(STRINGS "${unit}" unit_lines LIMIT_COUNT 2)
list(GET unit_lines 0 unit_line)
string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${unit_line}")
list(GET unit_lines 1 allowed_line)
string(REGEX REPLACE "^// prefixes: ?" "" allowed "${allowed_line}")
string(REPLACE "," ";" allowed "${allowed}")
reached_includes("${BRANDEL_SOURCES}/${header}" reached)
# brandel_prefixes: pairs of what a prefix holds (a header under src/, or an
# angled include) and its precompiled header, in the order they are tried.
include("${BRANDEL_PREFIXES}")
while(brandel_prefixes)
  list(POP_FRONT brandel_prefixes holds prefix)
  if(NOT holds IN_LIST allowed)
    continue()
  endif()
  if(holds MATCHES "^<")
    set(path "${holds}")
  else()
    set(path "${BRANDEL_SOURCES}/${holds}")
  endif()
  if(path IN_LIST reached)
    list(LENGTH prefix_slot at)
    list(INSERT command ${at} -include "${prefix}")
    break()
  endif()
endwhile()

execute_process(COMMAND ${command} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "src/${header} does not compile alone")
endif()
file(TOUCH "${object}")
