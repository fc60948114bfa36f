# brandel_protocol_code(<target> <output folder>)
# Generates the C++ code of the nine protocol schema files under proto/ at
# build time and compiles it into <target>, whose users see the generated
# headers by their schema paths ("gm/gm.pb.h").
set(BRANDEL_PROTO_ROOT ${CMAKE_CURRENT_LIST_DIR}/../proto)
get_filename_component(BRANDEL_PROTO_ROOT ${BRANDEL_PROTO_ROOT} ABSOLUTE)

function(brandel_protocol_code target out_dir)
  set(files intercommon.proto intermsgtype.proto intermonitor.proto msgtype.proto msg.proto intermsg.proto
      common/common.proto common/error.proto gm/gm.proto)
  list(TRANSFORM files PREPEND ${BRANDEL_PROTO_ROOT}/)
  file(MAKE_DIRECTORY ${out_dir})
  # protobuf_generate names its outputs by each schema's path below the
  # current source folder and hands that folder to protoc as the import root;
  # the schemas import one another by their paths below proto/, so it runs as
  # if called from there (this function's scope ends the pretence), and the
  # registered file names are those paths ("common/error.proto").
  set(CMAKE_CURRENT_SOURCE_DIR ${BRANDEL_PROTO_ROOT})
  protobuf_generate(LANGUAGE cpp PROTOS ${files} PROTOC_OUT_DIR ${out_dir} OUT_VAR generated)
  list(FILTER generated INCLUDE REGEX "\\.pb\\.cc$")
  target_sources(${target} PRIVATE ${generated})
  # common.pb.cc alone needs about 99 s and 1.6 GB at -O2; -O1 with line
  # tables only keeps a clean build within reach of two cores. The generated
  # code is not ours to keep free of warnings.
  set(options -O1 -g1 -w)
  if(BRANDEL_SANITIZE)
    # The sanitizers made common.pb.cc alone a compile of more than nine
    # CPU-minutes; the generated code is not ours, and the code that calls
    # it stays instrumented.
    list(APPEND options -fno-sanitize=all)
  endif()
  set_source_files_properties(${generated} PROPERTIES COMPILE_OPTIONS "${options}")
  target_include_directories(${target} SYSTEM PUBLIC ${out_dir})
  target_link_libraries(${target} PUBLIC protobuf::libprotobuf)
endfunction()
