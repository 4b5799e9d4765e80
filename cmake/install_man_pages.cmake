# SPDX-License-Identifier: Zlib
# Run at install time: writes the manual pages with the installed folder
# of the depackers in them (the prefix is only known then: cmake --install
# --prefix, or /usr inside the Debian package), compressed where man reads
# compressed pages, and installs them.
#
# Set before including: ZOREZ_MAN_SOURCE (folder of the *.1.in pages),
# ZOREZ_MAN_BUILD (scratch folder), ZOREZ_MAN_DIR and ZOREZ_DATA_DIR
# (relative to the prefix), ZOREZ_MAN_COMPRESS (true to gzip).
set(ZOREZ_DEPACKER_DIR "${CMAKE_INSTALL_PREFIX}/${ZOREZ_DATA_DIR}/zorez")
foreach(page zorez zorez-unpack)
  set(written "${ZOREZ_MAN_BUILD}/${page}.1")
  configure_file("${ZOREZ_MAN_SOURCE}/${page}.1.in" "${written}" @ONLY)
  if(ZOREZ_MAN_COMPRESS)
    # -n: no name or time stamp in the header, so the bytes are the same
    # at every build.
    execute_process(COMMAND gzip -9 -n -c "${written}" OUTPUT_FILE "${written}.gz"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip failed on ${written}: ${status}")
    endif()
    set(written "${written}.gz")
  endif()
  file(INSTALL "${written}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${ZOREZ_MAN_DIR}/man1"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
