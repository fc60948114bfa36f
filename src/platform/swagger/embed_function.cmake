# brandel_embed(<target> <file> <namespace> <function>): adds to <target> a
# generated source whose `std::string_view <namespace>::<function>()`
# returns the bytes of <file>, regenerated whenever the file changes.
function(brandel_embed target input namespace function)
  get_filename_component(input_path "${input}" ABSOLUTE)
  get_filename_component(input_name "${input}" NAME)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${input_name}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input_path} -DOUTPUT=${output}
            -DNAMESPACE=${namespace} -DFUNCTION=${function}
            -P ${CMAKE_SOURCE_DIR}/src/platform/swagger/embed.cmake
    DEPENDS "${input_path}" ${CMAKE_SOURCE_DIR}/src/platform/swagger/embed.cmake
    COMMENT "Embedding ${input_name}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
