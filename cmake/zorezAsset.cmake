# SPDX-License-Identifier: Zlib
# zorez_add_asset(<name> INPUT <file> FORM <asm|c|bin> [SYNTAX <assembler>]
#                 [START <n>] [END <n>] [OUTPUT_DIR <dir>]
#                 [BANK <n> [BANK_SIZE <bytes>] [SEGMENT <prefix>]] [SPLIT <bytes>])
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
# FORM asm takes SYNTAX, the assembler the file is for (sdas when left
# out): sdas, the asxxxx listing above; ca65, the files of FORM bin; or,
# for a program to include, a file that holds the stream's bytes between
# the labels <name>_start and <name>_end and then the constants
# <name>_size, <name>_unpacked_size and <name>_margin (as the header's
# below), with no origin, section or segment of its own:
#
#   64tass  <name>.64tass.s   .byte, name = value
#   acme    <name>.acme.a     !byte, name = value
#   dasm    <name>.dasm.s     .byte, name = value
#   xa      <name>.xa.s       .byt, name = value
#   pasmo   <name>.pasmo.z80  defb, name equ value
#   z80asm  <name>.z80asm.z80 defb, name: equ value
#   gas     <name>.gas.s      .byte, .equ name, value (the 68000's GNU as)
#
# Each is named after its assembler, so that the files of assets for
# several lie side by side, and none ends in .asm, which sdcc writes for
# each C file it compiles.
#
# and, for every form, <name>.h for C code: extern const unsigned char
# <name>[]; with <NAME>_SIZE (the packed bytes, end marker included),
# <NAME>_UNPACKED_SIZE (the bytes a depacker writes, which a run that
# begins before END can carry past it) and <NAME>_MARGIN (the in-place
# margin: put the packed data so that it ends that many bytes past the end
# of the unpacked area, and it unpacks over itself). <NAME> is <name> in
# upper case; <name> must be a C identifier, and no two assets may have
# names that differ only in case.
#
# START and END are decimal or 0x hexadecimal; END must lie past START.
# zorez-asset makes every file of an asset in one run; the packer's report
# goes to <name>.log beside the sources, and the build shows a run's text
# only when it fails. Ninja shows a line for each asset; the Makefile
# generators, where each line would cost a process of CMake, show none. <name>_SOURCES is set in the caller's scope to the
# files made; SOURCES <variable> also appends them to <variable>.
#
# BANK places the data in bank <n> (0 to 65535) of BANK_SIZE bytes (16384
# when left out), as each toolchain does, and the header defines
# <NAME>_BANK: <name>.c starts with #pragma bank <n>, which makes sdcc put
# the array in area _CODE_<n> (and for cc65 with #pragma rodata-name, to
# the ca65 file's segment); <name>.s is in area _CODE_<n>; <name>.ca65.s
# in segment <prefix><n> (SEGMENT, BANK when left out); the include files
# gain the constant <name>_bank and set no origin, as ever. A stream larger
# than the bank stops CMake, naming the asset, its packed size and the bank
# size.
#
# SPLIT cuts the asset into parts, each a complete stream of at most that
# many bytes (end marker included; with BANK no more than BANK_SIZE), part
# i in bank <n> + i. Each part is the longest stretch of the input left
# whose stream fits: one more byte would not. The cost: 4 bytes of end
# marker for each part past the first, at most 3 bytes more where a cut
# splits a run. Part i is an asset named <name>_<i> (<name>_0.c, ...,
# with its symbol <name>_<i>); the one header <name>.h defines
# <NAME>_PARTS, <NAME>_BANK, the totals <NAME>_SIZE and
# <NAME>_UNPACKED_SIZE, each part's <NAME>_<i>_SIZE, _UNPACKED_SIZE,
# _MARGIN and _BANK, and the initializer lists <NAME>_PART_SIZES,
# _PART_UNPACKED_SIZES, _PART_MARGINS, _PART_BANKS and _PART_STREAMS; an
# include-file SYNTAX also makes <name><suffix> with <name>_parts and
# <name>_bank. The parts are known as CMake runs: for an asset with BANK or
# SPLIT (and only for those) it runs zorez-asset -n, which writes nothing,
# and runs again when the input changes. The input of SPLIT must exist
# then; <name>_SOURCES lists every part's files and the header.
#
# zorez_add_assets(FOLDER <dir> FORM <asm|c|bin> [SYNTAX <assembler>] [PATTERN <glob>]
#                  [OUTPUT_DIR <dir>] SOURCES <variable>)
#
# Adds every file of <dir> (taken from the current source folder) that
# matches PATTERN (*.bin when left out) as an asset named after the file
# less its last suffix, packed whole, and sets <variable> to all the files
# made (and <name>_SOURCES for each). Files added to the folder later are
# taken in when CMake runs again (the build checks the folder).

# Sets `out` to `value` in decimal, or stops with an error that names the
# asset and the option.
function(_zorez_asset_offset out name option value)
  if(value MATCHES "^-?[0-9]+$" OR value MATCHES "^0[xX][0-9a-fA-F]+$")
    # Digits past what CMake's arithmetic holds are out of range anyway.
    string(REGEX REPLACE "^(-?)0*([0-9])" "\\1\\2" trimmed "${value}")
    string(REGEX REPLACE "^0[xX]0*([0-9a-fA-F])" "\\1" hex "${value}")
    string(LENGTH "${trimmed}" digits)
    string(LENGTH "${hex}" hexdigits)
    if((value MATCHES "^0[xX]" AND hexdigits LESS_EQUAL 8) OR (NOT value MATCHES "^0[xX]" AND digits LESS_EQUAL 11))
      math(EXPR decimal "${value}" OUTPUT_FORMAT DECIMAL)
      if(decimal GREATER_EQUAL -2147483648 AND decimal LESS_EQUAL 2147483647)
        set(${out} "${decimal}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endif()
  message(FATAL_ERROR "zorez_add_asset(${name}): ${option} ${value} is no offset: "
                      "give a decimal or 0x hexadecimal number from -2147483648 to 2147483647")
endfunction()

# cmake_parse_arguments leaves each keyword it was not given undefined, and
# a function that reads an undefined variable gets the cache entry of that
# name if there is one: a caller's cache entry that happened to share a
# parsed name would pass for an argument. So, in the caller's scope, sets
# given_<keyword> to TRUE or FALSE for each of <keywords> by whether the
# call's arguments (the rest) hold it, and each one not given to empty.
function(_zorez_given prefix keywords)
  foreach(keyword IN LISTS keywords)
    if(keyword IN_LIST ARGN)
      set(given_${keyword} TRUE PARENT_SCOPE)
    else()
      set(given_${keyword} FALSE PARENT_SCOPE)
      set(${prefix}_${keyword} "" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# Adds the asset; the made files are left in _ZOREZ_MADE in the caller's
# scope.
function(_zorez_add_asset name place)
  cmake_parse_arguments(PARSE_ARGV 2 _ZOREZ_ASSET "" "INPUT;FORM;SYNTAX;START;END;OUTPUT_DIR;BANK;BANK_SIZE;SPLIT;SEGMENT" "")
  _zorez_given(_ZOREZ_ASSET "INPUT;FORM;SYNTAX;START;END;OUTPUT_DIR;BANK;BANK_SIZE;SPLIT;SEGMENT" ${ARGN})
  if(_ZOREZ_ASSET_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zorez_add_asset(${name}): unknown arguments: ${_ZOREZ_ASSET_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "zorez_add_asset(${name}): the name must be a C identifier "
                        "(letters, digits and _, not starting with a digit): it names the asset's "
                        "array and its macros")
  endif()
  if(NOT given_INPUT OR _ZOREZ_ASSET_INPUT STREQUAL "")
    message(FATAL_ERROR "zorez_add_asset(${name}): INPUT is missing")
  endif()
  if(NOT _ZOREZ_ASSET_FORM MATCHES "^(asm|c|bin)$")
    message(FATAL_ERROR "zorez_add_asset(${name}): FORM must be asm, c or bin, not '${_ZOREZ_ASSET_FORM}'")
  endif()
  # The file each assembler's asm form makes, by its syntax.
  set(syntaxes sdas ca65 64tass acme dasm xa pasmo z80asm gas)
  set(suffixes .s .ca65.s .64tass.s .acme.a .dasm.s .xa.s .pasmo.z80 .z80asm.z80 .gas.s)
  set(syntax_option "")
  if(given_SYNTAX)
    if(NOT _ZOREZ_ASSET_FORM STREQUAL "asm")
      message(FATAL_ERROR "zorez_add_asset(${name}): SYNTAX names the assembler of FORM asm, "
                          "not of FORM ${_ZOREZ_ASSET_FORM}")
    endif()
    list(FIND syntaxes "${_ZOREZ_ASSET_SYNTAX}" syntax_index)
    if(syntax_index LESS 0)
      list(JOIN syntaxes ", " known)
      message(FATAL_ERROR "zorez_add_asset(${name}): SYNTAX must be one of ${known}, not '${_ZOREZ_ASSET_SYNTAX}'")
    endif()
    set(syntax_option -s "${_ZOREZ_ASSET_SYNTAX}")
  else()
    set(syntax_index 0)
  endif()
  if(NOT TARGET zorez::asset)
    message(FATAL_ERROR "zorez_add_asset(${name}): zorez::asset is not known here; "
                        "call find_package(zorez) in this folder or above it")
  endif()
  set(start "")
  if(given_START)
    _zorez_asset_offset(start ${name} START "${_ZOREZ_ASSET_START}")
  endif()
  set(end "")
  if(given_END)
    _zorez_asset_offset(end ${name} END "${_ZOREZ_ASSET_END}")
    set(first 0)
    if(NOT start STREQUAL "")
      set(first ${start})
    endif()
    if(end LESS_EQUAL first)
      if(given_START)
        set(given "START ${_ZOREZ_ASSET_START}")
      else()
        set(given "START 0 (left out)")
      endif()
      message(FATAL_ERROR "zorez_add_asset(${name}): END ${_ZOREZ_ASSET_END} is not past ${given}, "
                          "so the asset would hold no byte")
    endif()
  endif()

  # The bank's options, as zorez-asset takes them.
  set(bank_options "")
  foreach(option BANK BANK_SIZE SPLIT SEGMENT)
    if(given_${option} AND _ZOREZ_ASSET_${option} STREQUAL "")
      message(FATAL_ERROR "zorez_add_asset(${name}): ${option} is given no value")
    endif()
  endforeach()
  if(NOT given_BANK)
    foreach(option BANK_SIZE SEGMENT)
      if(given_${option})
        message(FATAL_ERROR "zorez_add_asset(${name}): ${option} belongs to the asset's bank: give BANK too")
      endif()
    endforeach()
  else()
    list(APPEND bank_options -b "${_ZOREZ_ASSET_BANK}")
    if(given_BANK_SIZE)
      list(APPEND bank_options -k "${_ZOREZ_ASSET_BANK_SIZE}")
    endif()
    if(given_SEGMENT)
      list(APPEND bank_options -g "${_ZOREZ_ASSET_SEGMENT}")
    endif()
  endif()
  if(given_SPLIT)
    list(APPEND bank_options -p "${_ZOREZ_ASSET_SPLIT}")
  endif()

  # One name for one asset, whatever its case: the header's macros and
  # guard are in capitals.
  string(TOUPPER "${name}" upper)
  get_property(earlier GLOBAL PROPERTY ZOREZ_ASSET_${upper})
  if(earlier)
    message(FATAL_ERROR "zorez_add_asset(${name}): ${place} (INPUT ${_ZOREZ_ASSET_INPUT}) and ${earlier} "
                        "give their assets one name, in capitals ${upper}: name them apart")
  endif()
  set_property(GLOBAL PROPERTY ZOREZ_ASSET_${upper} "${name} in ${place} (INPUT ${_ZOREZ_ASSET_INPUT})")

  if(NOT given_OUTPUT_DIR OR _ZOREZ_ASSET_OUTPUT_DIR STREQUAL "")
    set(_ZOREZ_ASSET_OUTPUT_DIR zorez)
  endif()
  get_filename_component(dir "${_ZOREZ_ASSET_OUTPUT_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(input "${_ZOREZ_ASSET_INPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")

  # The suffixes of each stream's files.
  if(_ZOREZ_ASSET_FORM STREQUAL "c")
    set(stream_suffixes .c)
  elseif(_ZOREZ_ASSET_FORM STREQUAL "asm" AND syntax_index EQUAL 1)
    set(stream_suffixes .zez .ca65.s)
  elseif(_ZOREZ_ASSET_FORM STREQUAL "asm")
    list(GET suffixes ${syntax_index} stream_suffixes)
  else()
    set(stream_suffixes .zez .ca65.s)
  endif()
  get_source_file_property(generated "${input}" GENERATED)

  # Only the offsets given go on the command line (START as 0 when only END
  # is given): an empty argument must be quoted, and a quote makes make run
  # the command through a shell, a second process for each asset. The plan
  # below and the build's run take the same.
  set(offsets "")
  if(NOT end STREQUAL "")
    set(offsets ${start} ${end})
    if(start STREQUAL "")
      set(offsets 0 ${end})
    endif()
  elseif(NOT start STREQUAL "")
    set(offsets ${start})
  endif()

  # An asset with BANK or SPLIT is planned as CMake runs: zorez-asset -n
  # names its streams (the asset's one, or its parts) and refuses what
  # cannot fit, and a change of the input runs CMake again. The other
  # assets cost no process here.
  set(streams "${name}")
  if(given_BANK OR given_SPLIT)
    get_target_property(imported zorez::asset IMPORTED)
    if(imported)
      get_target_property(program zorez::asset LOCATION)
    endif()
    if(NOT imported OR NOT EXISTS "${program}")
      message(FATAL_ERROR "zorez_add_asset(${name}): BANK and SPLIT run zorez-asset as CMake configures, and "
                          "zorez::asset is no program there yet: find an installed or built zorez with "
                          "find_package(zorez)")
    endif()
    if(EXISTS "${input}" AND NOT IS_DIRECTORY "${input}" AND NOT generated)
      execute_process(
        COMMAND "${program}" -n ${bank_options} ${syntax_option} "${input}" "${dir}" "${name}" "${_ZOREZ_ASSET_FORM}"
                ${offsets}
        RESULT_VARIABLE planned OUTPUT_VARIABLE plan ERROR_VARIABLE plan_errors)
      if(NOT planned EQUAL 0)
        string(REGEX REPLACE "^ERROR! :: (${name}: )?" "" reason "${plan}")
        string(STRIP "${reason}${plan_errors}" reason)
        message(FATAL_ERROR "zorez_add_asset(${name}): ${reason}")
      endif()
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${input}")
      string(REGEX MATCHALL "[^\n]+" lines "${plan}")
      set(streams "")
      foreach(line IN LISTS lines)
        string(REGEX MATCH "^[^ ]+" stream "${line}")
        list(APPEND streams "${stream}")
      endforeach()
    elseif(given_SPLIT)
      message(FATAL_ERROR "zorez_add_asset(${name}): INPUT ${_ZOREZ_ASSET_INPUT} is not there as CMake configures, "
                          "and SPLIT cuts the asset then: make the input before, or leave SPLIT out")
    endif()
  endif()

  set(made "")
  if(given_SPLIT AND _ZOREZ_ASSET_FORM STREQUAL "asm" AND syntax_index GREATER 1)
    # The asset's own constants, beside its parts' files.
    list(APPEND made "${dir}/${name}${stream_suffixes}")
  endif()
  foreach(stream IN LISTS streams)
    foreach(suffix IN LISTS stream_suffixes)
      list(APPEND made "${dir}/${stream}${suffix}")
    endforeach()
    if(given_SPLIT)
      # Each part's name is taken too, in capitals, as an asset's.
      string(TOUPPER "${stream}" upper_stream)
      get_property(earlier GLOBAL PROPERTY ZOREZ_ASSET_${upper_stream})
      if(earlier)
        message(FATAL_ERROR "zorez_add_asset(${name}): ${place} (INPUT ${_ZOREZ_ASSET_INPUT}) names its part "
                            "${stream}, and ${earlier} gives its asset that name, in capitals ${upper_stream}: "
                            "name them apart")
      endif()
      set_property(GLOBAL PROPERTY ZOREZ_ASSET_${upper_stream} "${name} in ${place} (INPUT ${_ZOREZ_ASSET_INPUT})")
    endif()
  endforeach()
  list(APPEND made "${dir}/${name}.h")

  # The input may not be one of the files the asset makes, by any name
  # (the case aside where the system ignores it).
  get_filename_component(real_input "${input}" REALPATH)
  foreach(file IN LISTS made ITEMS "${dir}/${name}.log")
    get_filename_component(real_file "${file}" REALPATH)
    if(CMAKE_HOST_WIN32 OR CMAKE_HOST_APPLE)
      string(TOLOWER "${real_file}" real_file)
      string(TOLOWER "${real_input}" real_input)
    endif()
    if(real_file STREQUAL real_input)
      message(FATAL_ERROR "zorez_add_asset(${name}): INPUT ${_ZOREZ_ASSET_INPUT} is ${file}, one of the files "
                          "the asset makes, which packing it would replace: give OUTPUT_DIR another folder")
    endif()
  endforeach()

  # A missing input is no reason to stop here: the build then runs
  # zorez-asset, which names it (what an earlier build made from the file is
  # removed, so that it cannot pass for the asset). Creating the file
  # changes its folder, which makes CMake run again, and from then on the
  # asset follows the file.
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

  # The Makefile generators run a process of CMake for each output of a
  # command past the first, and for each comment, which would cost more
  # than the packing. There the command makes the header, which every form
  # has and which zorez-asset writes last, and each other file has a
  # command of its own without a process that waits on the header (so a
  # file removed by hand comes back when the header is made again); and
  # there is no comment. That command is a recipe line of a lone '@', run
  # from the folder make runs in so that no cd comes before it: make starts
  # no process for it, yet takes the file's date again once it has run. A
  # rule with no recipe at all would keep the date make saw before the
  # packing, and a rule of the user's that waits on that one file alone
  # would take it for unchanged.
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(outputs "${dir}/${name}.h")
    set(comment "")
  else()
    set(outputs ${made})
    set(comment "Packing ${name} (${_ZOREZ_ASSET_FORM}) from ${_ZOREZ_ASSET_INPUT}")
  endif()
  # The log is no output: nothing depends on it, and for the build tool
  # to follow it would cost a look at it in every build. Every path is
  # absolute, so the command runs from the top of the build, where the
  # Makefile generators put no "cd" (and so no shell) in front of it.
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND zorez::asset ${bank_options} ${syntax_option} "${input}" "${dir}" "${name}" "${_ZOREZ_ASSET_FORM}" ${offsets}
    DEPENDS ${depends} zorez::asset
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
    COMMENT "${comment}"
    VERBATIM)
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    foreach(file IN LISTS made)
      if(NOT file STREQUAL "${dir}/${name}.h")
        add_custom_command(OUTPUT "${file}" COMMAND @ DEPENDS "${dir}/${name}.h"
                           WORKING_DIRECTORY "${CMAKE_BINARY_DIR}" COMMENT "" VERBATIM)
      endif()
    endforeach()
  endif()
  # The folder's property grows in place, where a list variable would be
  # copied whole at each asset.
  set_property(DIRECTORY APPEND PROPERTY ZOREZ_ASSET_SOURCES "${made}")
  set(_ZOREZ_MADE "${made}" PARENT_SCOPE)
endfunction()

function(zorez_add_asset name)
  # The arguments reach _zorez_add_asset() as a list, which would part a
  # path at a ';': such a path is refused here, where it is still whole.
  cmake_parse_arguments(PARSE_ARGV 1 _ZOREZ_ASSET "" "INPUT;OUTPUT_DIR" "")
  _zorez_given(_ZOREZ_ASSET "INPUT;OUTPUT_DIR" ${ARGN})
  foreach(option INPUT OUTPUT_DIR)
    if(_ZOREZ_ASSET_${option} MATCHES ";")
      message(FATAL_ERROR "zorez_add_asset(${name}): ${option} ${_ZOREZ_ASSET_${option}} holds a ';', which CMake "
                          "takes for the end of a list item: rename the file or folder without it")
    endif()
  endforeach()
  _zorez_add_asset("${name}" "${CMAKE_CURRENT_LIST_FILE}" ${ARGN})
  set(${name}_SOURCES "${_ZOREZ_MADE}" PARENT_SCOPE)
endfunction()

function(zorez_asset_sources variable)
  get_property(made DIRECTORY PROPERTY ZOREZ_ASSET_SOURCES)
  set(${variable} "${made}" PARENT_SCOPE)
endfunction()

function(zorez_add_assets)
  cmake_parse_arguments(PARSE_ARGV 0 _ZOREZ_ASSETS "" "FOLDER;FORM;SYNTAX;PATTERN;OUTPUT_DIR;SOURCES" "")
  _zorez_given(_ZOREZ_ASSETS "FOLDER;FORM;SYNTAX;PATTERN;OUTPUT_DIR;SOURCES" ${ARGN})
  if(_ZOREZ_ASSETS_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zorez_add_assets(${_ZOREZ_ASSETS_FOLDER}): unknown arguments: ${_ZOREZ_ASSETS_UNPARSED_ARGUMENTS}")
  endif()
  foreach(option FOLDER FORM SOURCES)
    if(NOT _ZOREZ_ASSETS_${option})
      message(FATAL_ERROR "zorez_add_assets(${_ZOREZ_ASSETS_FOLDER}): ${option} is missing")
    endif()
  endforeach()
  if(NOT _ZOREZ_ASSETS_PATTERN)
    set(_ZOREZ_ASSETS_PATTERN "*.bin")
  endif()
  get_filename_component(folder "${_ZOREZ_ASSETS_FOLDER}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT IS_DIRECTORY "${folder}")
    message(FATAL_ERROR "zorez_add_assets(${_ZOREZ_ASSETS_FOLDER}): ${folder} is no folder")
  endif()
  file(GLOB files LIST_DIRECTORIES false CONFIGURE_DEPENDS "${folder}/${_ZOREZ_ASSETS_PATTERN}")
  set(options FORM "${_ZOREZ_ASSETS_FORM}")
  if(_ZOREZ_ASSETS_OUTPUT_DIR)
    list(APPEND options OUTPUT_DIR "${_ZOREZ_ASSETS_OUTPUT_DIR}")
  endif()
  if(given_SYNTAX)
    list(APPEND options SYNTAX "${_ZOREZ_ASSETS_SYNTAX}")
  endif()
  # The files made gather in a property, which grows in place: a list
  # variable would be copied whole at each asset.
  set_property(GLOBAL PROPERTY _ZOREZ_ASSETS_MADE "")
  foreach(file IN LISTS files)
    get_filename_component(name "${file}" NAME_WLE)
    _zorez_add_asset("${name}" "${CMAKE_CURRENT_LIST_FILE}" INPUT "${file}" ${options})
    set(${name}_SOURCES "${_ZOREZ_MADE}" PARENT_SCOPE)
    set_property(GLOBAL APPEND PROPERTY _ZOREZ_ASSETS_MADE "${_ZOREZ_MADE}")
  endforeach()
  get_property(made GLOBAL PROPERTY _ZOREZ_ASSETS_MADE)
  set(${_ZOREZ_ASSETS_SOURCES} "${made}" PARENT_SCOPE)
endfunction()
