# SPDX-License-Identifier: Zlib
# Run at build time by zorez_add_asset() (cmake -P): packs one asset and
# writes the sources around it.
#
# Set on the command line: ZOREZ and ZOREZ_UNPACK (the programs), NAME
# (the symbol), INPUT, MODE (1 asm, 2 c, 3 bin), START and END (decimal;
# END empty for the input's size) and DIR (the output folder).
#
# The console text of both runs goes to DIR/NAME.log and reaches the
# build's output only when a run fails. Nothing of an earlier run is left
# behind a failure, so that no stale source is taken for the new one.

string(TOUPPER "${NAME}" upper)
set(log "${DIR}/${NAME}.log")
set(header "${DIR}/${NAME}.h")
set(unpacked "${DIR}/${NAME}.unpacked")
if(MODE EQUAL 3)
  set(packed "${DIR}/${NAME}.zez")
  set(made "${packed}" "${DIR}/${NAME}.ca65.s" "${header}")
else()
  set(packed "${DIR}/${NAME}.listing")
  if(MODE EQUAL 1)
    set(made "${DIR}/${NAME}.s" "${header}")
  else()
    set(made "${DIR}/${NAME}.c" "${header}")
  endif()
endif()
file(REMOVE ${made} "${unpacked}")
file(MAKE_DIRECTORY "${DIR}")

# Stops the build with the console text of the runs, kept in the log.
function(fail text)
  string(REGEX REPLACE "\n+$" "" shown "${text}")
  message("${shown}")
  message(FATAL_ERROR "zorez could not pack ${NAME} from ${INPUT}; the console text above is in ${log}")
endfunction()

set(command "${ZOREZ}" "${INPUT}" "${packed}" "${START}" "${MODE}")
if(NOT END STREQUAL "")
  list(APPEND command "${END}")
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE text)
file(WRITE "${log}" "${text}")
if(NOT status EQUAL 0)
  file(REMOVE "${packed}")
  fail("${text}")
endif()

# zorez-unpack gives the packed and the unpacked size and the margin.
execute_process(COMMAND "${ZOREZ_UNPACK}" "${packed}" "${unpacked}"
                RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE report)
string(APPEND text "${report}")
file(WRITE "${log}" "${text}")
file(REMOVE "${unpacked}")
if(NOT status EQUAL 0)
  file(REMOVE ${made} "${packed}")
  fail("${text}")
endif()
if(NOT report MATCHES "\\((binary stream|ASM listing|C listing), ([0-9]+) bytes\\) into [^\n]* : ([0-9]+) bytes\n")
  file(REMOVE ${made} "${packed}")
  fail("${text}\nThe sizes are missing from zorez-unpack's report.")
endif()
set(size "${CMAKE_MATCH_2}")
set(unpacked_size "${CMAKE_MATCH_3}")
if(NOT report MATCHES "In-place margin: ([0-9]+) bytes")
  file(REMOVE ${made} "${packed}")
  fail("${text}\nThe margin is missing from zorez-unpack's report.")
endif()
set(margin "${CMAKE_MATCH_1}")

if(END STREQUAL "")
  set(range "from byte ${START} to its end")
else()
  set(range "from byte ${START} to byte ${END}")
endif()
# The input by its name alone, so that what is made does not depend on
# where the tree lies.
get_filename_component(input_name "${INPUT}" NAME)
set(origin "packed by zorez from ${input_name}, ${range}")

if(MODE EQUAL 3)
  file(WRITE "${DIR}/${NAME}.ca65.s"
       "; ${NAME}: the ZOR-EZ stream ${origin}. Made by the build: do not edit.\n"
       "        .export         _${NAME}, _${NAME}_end\n"
       "        .segment        \"RODATA\"\n"
       "_${NAME}:\n"
       "        .incbin         \"${NAME}.zez\"\n"
       "_${NAME}_end:\n")
else()
  file(READ "${packed}" body)
  file(REMOVE "${packed}")
  if(MODE EQUAL 1)
    file(WRITE "${DIR}/${NAME}.s"
         "; ${NAME}: the ZOR-EZ stream ${origin}. Made by the build: do not edit.\n"
         "        .area   _CODE\n"
         "_${NAME}::${body}\n"
         "_${NAME}_end::\n")
  else()
    file(WRITE "${DIR}/${NAME}.c"
         "/* ${NAME}: the ZOR-EZ stream ${origin}. Made by the build: do not edit. */\n"
         "const unsigned char ${NAME}[] = {${body}\n};\n")
  endif()
endif()

file(WRITE "${header}"
     "/* ${NAME}: the ZOR-EZ stream ${origin}. Made by the build: do not edit. */\n"
     "#ifndef ZOREZ_ASSET_${upper}_H\n"
     "#define ZOREZ_ASSET_${upper}_H\n"
     "\n"
     "extern const unsigned char ${NAME}[];\n"
     "\n"
     "/* The packed bytes, end marker included. */\n"
     "#define ${upper}_SIZE ${size}\n"
     "/* The bytes a depacker writes. */\n"
     "#define ${upper}_UNPACKED_SIZE ${unpacked_size}\n"
     "/* Unpacking in place: the packed data ends this many bytes past the\n"
     "   end of the unpacked area. */\n"
     "#define ${upper}_MARGIN ${margin}\n"
     "\n"
     "#endif\n")
