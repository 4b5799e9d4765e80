# SPDX-License-Identifier: Zlib
# zorez_add_asset(<name> INPUT <file> FORM <asm|c|bin>
#                 [START <n>] [END <n>] [OUTPUT_DIR <dir>])
#
# Packs <file> (from byte START, 0 when left out, up to END, the file's
# size when left out) at build time, and again whenever the file changes,
# into sources named after <name> in OUTPUT_DIR
# (${CMAKE_CURRENT_BINARY_DIR}/zorez when left out; a relative folder is
# taken from the current binary folder):
#
#   c    <name>.c     const unsigned char <name>[] = { <the C listing> };
#   asm  <name>.s     the asxxxx listing in area _CODE between the global
#                     labels _<name>:: and _<name>_end::
#   bin  <name>.zez   the stream itself, and <name>.ca65.s, which takes it
#                     in with .incbin between the exported labels _<name>
#                     and _<name>_end (segment RODATA)
#
# and, for every form, <name>.h for C code: extern const unsigned char
# <name>[]; with <NAME>_SIZE (the packed bytes, end marker included),
# <NAME>_UNPACKED_SIZE (the bytes a depacker writes, which a run that
# begins before END can carry past it) and <NAME>_MARGIN (the in-place
# margin zorez-unpack gives: put the packed data so that it ends that many
# bytes past the end of the unpacked area, and it unpacks over itself).
# <NAME> is <name> in upper case; <name> must be a C identifier.
#
# START and END are decimal or 0x hexadecimal. The console text of the
# runs goes to <name>.log beside the sources and is shown only when a run
# fails. <name>_SOURCES is set in the caller's scope to the files made.

set_property(GLOBAL PROPERTY ZOREZ_PACK_ASSET_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/zorezPackAsset.cmake")

# Sets `out` to `value` in decimal, or stops with an error that names the
# asset and the option.
function(_zorez_asset_offset out name option value)
  if(value MATCHES "^-?[0-9]+$" OR value MATCHES "^0[xX][0-9a-fA-F]+$")
    math(EXPR decimal "${value}" OUTPUT_FORMAT DECIMAL)
    if(decimal GREATER_EQUAL -2147483648 AND decimal LESS_EQUAL 2147483647)
      set(${out} "${decimal}" PARENT_SCOPE)
      return()
    endif()
  endif()
  message(FATAL_ERROR "zorez_add_asset(${name}): ${option} ${value} is no offset: "
                      "give a decimal or 0x hexadecimal number from -2147483648 to 2147483647")
endfunction()

function(zorez_add_asset name)
  cmake_parse_arguments(PARSE_ARGV 1 ASSET "" "INPUT;FORM;START;END;OUTPUT_DIR" "")
  if(ASSET_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zorez_add_asset(${name}): unknown arguments: ${ASSET_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "zorez_add_asset(${name}): the name must be a C identifier")
  endif()
  if(NOT DEFINED ASSET_INPUT OR ASSET_INPUT STREQUAL "")
    message(FATAL_ERROR "zorez_add_asset(${name}): INPUT is missing")
  endif()
  if(ASSET_FORM STREQUAL "asm")
    set(mode 1)
  elseif(ASSET_FORM STREQUAL "c")
    set(mode 2)
  elseif(ASSET_FORM STREQUAL "bin")
    set(mode 3)
  else()
    message(FATAL_ERROR "zorez_add_asset(${name}): FORM must be asm, c or bin, not '${ASSET_FORM}'")
  endif()
  if(NOT TARGET zorez::zorez OR NOT TARGET zorez::unpack)
    message(FATAL_ERROR "zorez_add_asset(${name}): zorez::zorez and zorez::unpack are not known here; "
                        "call find_package(zorez) in this folder or above it")
  endif()
  set(start 0)
  if(DEFINED ASSET_START)
    _zorez_asset_offset(start ${name} START "${ASSET_START}")
  endif()
  set(end "")
  if(DEFINED ASSET_END)
    _zorez_asset_offset(end ${name} END "${ASSET_END}")
  endif()
  if(NOT DEFINED ASSET_OUTPUT_DIR OR ASSET_OUTPUT_DIR STREQUAL "")
    set(ASSET_OUTPUT_DIR zorez)
  endif()
  get_filename_component(dir "${ASSET_OUTPUT_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(input "${ASSET_INPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")

  if(ASSET_FORM STREQUAL "c")
    set(made "${dir}/${name}.c")
  elseif(ASSET_FORM STREQUAL "asm")
    set(made "${dir}/${name}.s")
  else()
    set(made "${dir}/${name}.zez" "${dir}/${name}.ca65.s")
  endif()
  list(APPEND made "${dir}/${name}.h")

  # A missing input is no reason to stop here: the build then runs the
  # packer, which names it (what an earlier build made from the file is
  # removed, so that it cannot pass for the asset). Creating the file
  # changes its folder, which makes CMake run again, and from then on the
  # asset follows the file.
  get_source_file_property(generated "${input}" GENERATED)
  if(EXISTS "${input}" OR generated)
    set(depends "${input}")
  else()
    set(depends "")
    file(REMOVE ${made})
    get_filename_component(folder "${input}" DIRECTORY)
    while(NOT IS_DIRECTORY "${folder}")
      get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${folder}")
  endif()

  get_property(script GLOBAL PROPERTY ZOREZ_PACK_ASSET_SCRIPT)
  add_custom_command(
    OUTPUT ${made}
    BYPRODUCTS "${dir}/${name}.log"
    COMMAND "${CMAKE_COMMAND}"
            "-DZOREZ=$<TARGET_FILE:zorez::zorez>" "-DZOREZ_UNPACK=$<TARGET_FILE:zorez::unpack>"
            "-DNAME=${name}" "-DINPUT=${input}" "-DMODE=${mode}" "-DSTART=${start}" "-DEND=${end}"
            "-DDIR=${dir}" -P "${script}"
    DEPENDS ${depends} "${script}" zorez::zorez zorez::unpack
    COMMENT "Packing ${name} (${ASSET_FORM}) from ${ASSET_INPUT}"
    VERBATIM)
  set(${name}_SOURCES ${made} PARENT_SCOPE)
endfunction()
