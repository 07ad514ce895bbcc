# Embeds a file's bytes into a target as a generated C++ source, at build time:
# the generated file defines `vrk::embedded::<NAME>()` returning the bytes as a
# std::string_view. Re-generated whenever the embedded file changes.
#
#   vrk_embed_file(TARGET vrk_core NAME ca_bundle FILE /etc/ssl/certs/ca-certificates.crt)
#
# Run as a script (cmake -P) with EMBED_INPUT, EMBED_OUTPUT and EMBED_NAME it writes the source.

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${EMBED_INPUT}" bytes HEX)
  string(LENGTH "${bytes}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # One character literal per byte: the bytes may be anything, text or not.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
  file(WRITE "${EMBED_OUTPUT}.tmp"
    "// Generated from ${EMBED_INPUT}; do not edit.\n"
    "#include <cstddef>\n#include <string_view>\n\n"
    "namespace vrk::embedded {\n"
    "namespace {\nconstexpr char bytes[${size} + 1] = {\n${bytes}\n'\\0'};\n}  // namespace\n"
    "std::string_view ${EMBED_NAME}() { return std::string_view(bytes, ${size}); }\n"
    "}  // namespace vrk::embedded\n")
  file(COPY_FILE "${EMBED_OUTPUT}.tmp" "${EMBED_OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${EMBED_OUTPUT}.tmp")
  return()
endif()

set(VRK_EMBED_FILE_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(vrk_embed_file)
  cmake_parse_arguments(EMBED "" "TARGET;NAME;FILE" "" ${ARGN})
  if(NOT EXISTS "${EMBED_FILE}")
    message(FATAL_ERROR "vrk_embed_file: ${EMBED_FILE} does not exist")
  endif()
  set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${EMBED_NAME}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DEMBED_INPUT=${EMBED_FILE} -DEMBED_OUTPUT=${output} -DEMBED_NAME=${EMBED_NAME}
            -P "${VRK_EMBED_FILE_SCRIPT}"
    DEPENDS "${EMBED_FILE}" "${VRK_EMBED_FILE_SCRIPT}"
    COMMENT "Embedding ${EMBED_FILE}"
    VERBATIM)
  target_sources(${EMBED_TARGET} PRIVATE "${output}")
endfunction()
