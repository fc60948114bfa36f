# brandel_protocol_code(<target> <output folder>)
# Generates the C++ code of the nine protocol schema files under proto/ at
# build time and compiles it into <target>, whose users see the generated
# headers by their schema paths ("gm/gm.pb.h").
set(BRANDEL_PROTO_ROOT ${CMAKE_CURRENT_LIST_DIR}/../proto)
get_filename_component(BRANDEL_PROTO_ROOT ${BRANDEL_PROTO_ROOT} ABSOLUTE)

function(brandel_protocol_code target out_dir)
  set(files intercommon.proto intermsgtype.proto intermonitor.proto msgtype.proto msg.proto intermsg.proto
      common/common.proto common/error.proto gm/gm.proto)
  # The schemas import one another by their paths below proto/, which are
  # also the file names the runtime registers ("common/error.proto").
  #
  # The messages are generated as the schemas' `optimize_for = CODE_SIZE`
  # would have them (protoc's code_size option, the schemas unchanged, their
  # descriptors byte for byte the same): reading, writing and copying go
  # through the runtime's reflection instead of code of their own per
  # message. The server reads and writes a message per request at most (the
  # bus envelope, a game server's answer), and the protocol's JSON form is
  # reflection either way; generated for speed, common.pb.cc alone took
  # 53 CPU-seconds and 1.5 GB at -O1, the slowest unit of the build, and
  # 25 s and 0.9 GB so, at -Og, which keeps the small functions' code close
  # to -O1's at half its compile time. The generated code is not ours to keep
  # free of warnings.
  set(generated)
  foreach(file IN LISTS files)
    string(REGEX REPLACE "\\.proto$" "" stem ${file})
    set(outputs ${out_dir}/${stem}.pb.h ${out_dir}/${stem}.pb.cc)
    add_custom_command(OUTPUT ${outputs}
      COMMAND protobuf::protoc --cpp_out=code_size:${out_dir} -I ${BRANDEL_PROTO_ROOT} ${BRANDEL_PROTO_ROOT}/${file}
      DEPENDS ${BRANDEL_PROTO_ROOT}/${file} protobuf::protoc
      COMMENT "Generating the C++ code of proto/${file}"
      VERBATIM)
    list(APPEND generated ${out_dir}/${stem}.pb.cc)
  endforeach()
  target_sources(${target} PRIVATE ${generated})
  set(options -Og -g1 -w)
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
