# SPDX-License-Identifier: Zlib
# Included from the top CMakeLists.txt: what `cmake --install` lays out.
# Folders go in whole, so that a routine or an example added to one is
# installed without a line here.
include(GNUInstallDirs)

# The programs.
install(TARGETS zorez zorez-unpack zorez-asset EXPORT zorezTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# What ships to the target machines: depack/ as it lies (the portable C
# depacker, then z80/, 6502/, sm83/ and any CPU folder to come), into
# share/zorez/, with the Make include beside it. Only the sources go:
# no notes, no editor or build leftovers.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/depack/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zorez
        PATTERN ".*" EXCLUDE
        PATTERN "*~" EXCLUDE
        PATTERN "*.md" EXCLUDE
        PATTERN "*.txt" EXCLUDE
        PATTERN "*.o" EXCLUDE
        PATTERN "*.rel" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/make/zorez.mk DESTINATION ${CMAKE_INSTALL_DATADIR}/zorez)

# The CMake package, find_package(zorez CONFIG): zorez::zorez,
# zorez::unpack, zorez::asset, ZOREZ_DEPACK_DIR and zorez_add_asset(), from the
# installed tree and from this build tree (whose depacker folder is
# depack/, laid out as the installed one).
include(CMakePackageConfigHelpers)
set_target_properties(zorez-unpack PROPERTIES EXPORT_NAME unpack)
set_target_properties(zorez-asset PROPERTIES EXPORT_NAME asset)
set(ZOREZ_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zorez)
set(ZOREZ_DEPACK_DIR ${CMAKE_INSTALL_DATADIR}/zorez)
configure_package_config_file(cmake/zorezConfig.cmake.in ${PROJECT_BINARY_DIR}/package/zorezConfig.cmake
  INSTALL_DESTINATION ${ZOREZ_PACKAGE_DIR} PATH_VARS ZOREZ_DEPACK_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zorezConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(EXPORT zorezTargets NAMESPACE zorez:: DESTINATION ${ZOREZ_PACKAGE_DIR})
install(FILES ${PROJECT_BINARY_DIR}/package/zorezConfig.cmake ${PROJECT_BINARY_DIR}/zorezConfigVersion.cmake
        cmake/zorezAsset.cmake DESTINATION ${ZOREZ_PACKAGE_DIR})
set(ZOREZ_DEPACK_DIR ${PROJECT_SOURCE_DIR}/depack)
configure_package_config_file(cmake/zorezConfig.cmake.in ${PROJECT_BINARY_DIR}/zorezConfig.cmake
  INSTALL_DESTINATION ${PROJECT_BINARY_DIR} INSTALL_PREFIX ${PROJECT_BINARY_DIR} PATH_VARS ZOREZ_DEPACK_DIR)
export(EXPORT zorezTargets NAMESPACE zorez:: FILE ${PROJECT_BINARY_DIR}/zorezTargets.cmake)
configure_file(cmake/zorezAsset.cmake ${PROJECT_BINARY_DIR}/zorezAsset.cmake COPYONLY)

# The examples, each a folder that its users copy (or make from where it
# lies, into a build folder of their own): examples/ as it lies, less the
# files that only serve this source tree.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        PATTERN ".*" EXCLUDE
        PATTERN "*~" EXCLUDE
        PATTERN "build" EXCLUDE)

# The manual pages and the changelog are written at install time, when
# the prefix is known, and so is the examples' default ZOREZ_PREFIX.
if(WIN32)
  set(ZOREZ_COMPRESS_DOCS OFF)
  set(ZOREZ_RELOCATABLE ON)
else()
  set(ZOREZ_COMPRESS_DOCS ON)
  set(ZOREZ_RELOCATABLE OFF)
endif()
install(CODE "
  set(ZOREZ_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(ZOREZ_BUILD_DIR \"${PROJECT_BINARY_DIR}/documents\")
  set(ZOREZ_MAN_DIR \"${CMAKE_INSTALL_MANDIR}\")
  set(ZOREZ_DATA_DIR \"${CMAKE_INSTALL_DATADIR}\")
  set(ZOREZ_DOC_DIR \"${CMAKE_INSTALL_DOCDIR}\")
  set(ZOREZ_COMPRESS ${ZOREZ_COMPRESS_DOCS})
  set(ZOREZ_RELOCATABLE ${ZOREZ_RELOCATABLE})
  include(\"${PROJECT_SOURCE_DIR}/cmake/install_documents.cmake\")")
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The reference pages that the README links to, with their pictures.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
if(WIN32)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  # Debian's place and machine-readable form for the licence.
  install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
