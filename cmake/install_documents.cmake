# SPDX-License-Identifier: Zlib
# Run at install time: writes the manual pages with the installed folder
# of the depackers in them (the prefix is only known then: cmake --install
# --prefix, or /usr inside the Debian package) and installs them with the
# changelog, compressed where that is the custom (Debian's rules).
# It also gives the installed examples the prefix as their default one.
#
# Set before including: ZOREZ_SOURCE_DIR, ZOREZ_BUILD_DIR (a scratch
# folder), ZOREZ_MAN_DIR, ZOREZ_DATA_DIR and ZOREZ_DOC_DIR (relative to the
# prefix), ZOREZ_COMPRESS (true to gzip them), ZOREZ_RELOCATABLE (true
# when the tree may be moved, as the Windows zip is).

# Installs `file`, gzipped when ZOREZ_COMPRESS is set, into `destination`
# under the prefix.
function(zorez_install_document file destination)
  if(ZOREZ_COMPRESS)
    # -n: no name or time stamp in the header, so every build gives the
    # same bytes.
    execute_process(COMMAND gzip -9 -n -c "${file}" OUTPUT_FILE "${file}.gz"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip failed on ${file}: ${status}")
    endif()
    set(file "${file}.gz")
  endif()
  file(INSTALL "${file}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${destination}"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

if(ZOREZ_RELOCATABLE)
  # A zip unpacks anywhere: the folder is named from the unpacked tree.
  set(ZOREZ_DEPACKER_DIR "${ZOREZ_DATA_DIR}/zorez")
else()
  set(ZOREZ_DEPACKER_DIR "${CMAKE_INSTALL_PREFIX}/${ZOREZ_DATA_DIR}/zorez")
endif()
# The examples' folder, named the same way.
if(ZOREZ_RELOCATABLE)
  set(ZOREZ_EXAMPLES_DIR "${ZOREZ_DOC_DIR}/examples")
else()
  set(ZOREZ_EXAMPLES_DIR "${CMAKE_INSTALL_PREFIX}/${ZOREZ_DOC_DIR}/examples")
endif()
# The reference pages, beside the examples.
string(REGEX REPLACE "/examples$" "/docs" ZOREZ_PAGES_DIR "${ZOREZ_EXAMPLES_DIR}")
foreach(page zorez zorez-unpack zorez-asset)
  configure_file("${ZOREZ_SOURCE_DIR}/man/${page}.1.in" "${ZOREZ_BUILD_DIR}/${page}.1" @ONLY)
  zorez_install_document("${ZOREZ_BUILD_DIR}/${page}.1" "${ZOREZ_MAN_DIR}/man1")
endforeach()
configure_file("${ZOREZ_SOURCE_DIR}/packaging/changelog" "${ZOREZ_BUILD_DIR}/changelog" COPYONLY)
zorez_install_document("${ZOREZ_BUILD_DIR}/changelog" "${ZOREZ_DOC_DIR}")

# The examples find zorez through ZOREZ_PREFIX, whose default in the
# source tree is /usr/local: the copies installed here default to this
# prefix, so that a plain `make` in a copy of one finds the zorez that
# came with it. A zip unpacks anywhere, so its copies keep /usr/local.
if(NOT ZOREZ_RELOCATABLE)
  set(default_line "\nZOREZ_PREFIX ?= /usr/local\n")
  # --prefix may be relative, to the folder the install runs in.
  get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  file(GLOB makefiles "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${ZOREZ_DOC_DIR}/examples/*/Makefile")
  foreach(makefile IN LISTS makefiles)
    file(READ "${makefile}" text)
    string(FIND "${text}" "${default_line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${makefile} has no line \"ZOREZ_PREFIX ?= /usr/local\" to give the prefix")
    endif()
    string(REPLACE "${default_line}" "\nZOREZ_PREFIX ?= ${prefix}\n" text "${text}")
    file(WRITE "${makefile}" "${text}")
  endforeach()
endif()
