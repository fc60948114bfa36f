# What the fuzz projects (fuzz/*/CMakeLists.txt) share: each is a project of
# its own because it needs clang (-fsanitize=fuzzer), built as the server is
# (NDEBUG, so the fuzzer checks what runs), with the sources of the
# repository under `root`.
macro(brandel_fuzz_project)
  set(CMAKE_CXX_STANDARD 23)
  set(CMAKE_CXX_STANDARD_REQUIRED ON)
  set(CMAKE_CXX_EXTENSIONS OFF)
  if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE RelWithDebInfo)
  endif()
  find_program(CCACHE_PROGRAM ccache)
  if(CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  endif()
  get_filename_component(root ${CMAKE_CURRENT_SOURCE_DIR}/../.. ABSOLUTE)
endmacro()

# A fuzz target: the fuzzer with the address and undefined-behaviour
# sanitizers, every finding fatal.
function(brandel_fuzz_target name)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${root}/src)
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wpedantic -fno-omit-frame-pointer
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
endfunction()
