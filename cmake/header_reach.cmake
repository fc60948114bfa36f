# reached_includes(<header> <out>): what cmake/headers_alone.cmake and its
# launcher, cmake/header_alone_check.cmake, take a header to include.
# BRANDEL_SOURCES: the src/ folder.
#
# Every file <header> reaches through the chain of its includes: the quoted
# ones found as the compiler finds them (beside the includer first, then
# under src/), as paths, and the angled ones as written ("<boost/json.hpp>");
# a header included under a condition counts as included, which holds for
# every include under src/.
function(reached_includes header out)
  set(queue "${header}")
  set(visited)
  set(angled)
  while(queue)
    list(POP_FRONT queue file)
    if(file IN_LIST visited)
      continue()
    endif()
    list(APPEND visited "${file}")
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    get_filename_component(dir "${file}" DIRECTORY)
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*(<[^>]+>)")
        list(APPEND angled "${CMAKE_MATCH_1}")
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(name "${CMAKE_MATCH_1}")
        if(EXISTS "${dir}/${name}")
          list(APPEND queue "${dir}/${name}")
        elseif(EXISTS "${BRANDEL_SOURCES}/${name}")
          list(APPEND queue "${BRANDEL_SOURCES}/${name}")
        endif()
      endif()
    endforeach()
  endwhile()
  set(${out} ${visited} ${angled} PARENT_SCOPE)
endfunction()

