# SPDX-License-Identifier: Zlib
# Included from the top CMakeLists.txt, after cmake/install.cmake: CPack
# packs what is installed.
# Packages: a Debian package on Linux, a zip for Windows.
set(CPACK_PACKAGE_NAME zorez)
set(CPACK_PACKAGE_VENDOR "the zorez developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "run-length packer for 8-bit machines")
set(CPACK_PACKAGE_DESCRIPTION "ZOR-EZ run-length packer for Z80 and other 8-bit machines.
zorez packs a stretch of a file into a ZOR-EZ stream and writes it as raw
bytes, as data lines for the asxxxx assemblers or as the body of a C
initializer list, so that graphics and data drop straight into a build.
zorez-unpack gives the bytes back, zorez-asset packs assets for CMake and
make builds; depackers for the target machines, in
portable C and for the Z80, the 6502 and the Game Boy, come as sources.")
# Whoever builds a package for others to install sets a real address.
set(ZOREZ_CONTACT "zorez developers <zorez@zorez.invalid>" CACHE STRING "The packages' maintainer")
set(CPACK_PACKAGE_CONTACT "${ZOREZ_CONTACT}")
set(CPACK_PACKAGE_FILE_NAME "zorez-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # zorez-asset is linked statically where the toolchain can
  # (src/CMakeLists.txt): a position-independent executable that needs no
  # library, which lintian takes for a shared library that lacks its own.
  if(ZOREZ_STATIC_ASSET)
    set(override ${PROJECT_BINARY_DIR}/package/lintian/zorez)
    file(WRITE ${override} "zorez: shared-library-lacks-prerequisites [usr/bin/zorez-asset]\n")
    install(FILES ${override} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)
  endif()
endif()
include(CPack)
