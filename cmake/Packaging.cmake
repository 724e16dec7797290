# What a user gets beside the programs, and the packages made of it.
#
#   cpack -G DEB  (make package)          trelvani_<version>_amd64.deb
#   cpack -G ZIP  (make package-windows)  trelvani-<version>-win64.zip, from
#                                         the Windows cross build
#
# The Debian package holds what `cmake --install` places under /usr; its
# dependencies are read from the programs by dpkg-shlibdeps.
include(GNUInstallDirs)

set(TRELVANI_PACKAGE_MAINTAINER "Trelvani developers <trelvani@users.noreply.github.com>"
    CACHE STRING "Maintainer named in the Debian package")

if(WIN32)
  # One folder to unpack and run from: the program, its readme, its licence
  # and the examples side by side.
  install(FILES README.md DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  install(DIRECTORY examples DESTINATION .)
else()
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(DIRECTORY examples DESTINATION ${CMAKE_INSTALL_DOCDIR})
  include(${CMAKE_CURRENT_LIST_DIR}/DebianDocs.cmake)
endif()

set(CPACK_PACKAGE_NAME trelvani)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${TRELVANI_COPYRIGHT_HOLDER}")
set(CPACK_PACKAGE_CONTACT "${TRELVANI_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "watch and drive a serial port with scripts")
set(CPACK_PACKAGE_DESCRIPTION
    "Trelvani shows every byte sent and received on one serial port in a
hexadecimal log monitor, records what it receives into numbered log files,
and runs scripts that send text and bytes, wait for data, byte counts, times,
the modem lines CTS, DSR, DCD and RI or four operator toggles, drive RTS and
DTR, send a break, loop and run up to eight processes side by side.

It comes as a Qt desktop program, trelvani, and a headless runner for
automation, trelvani-cli, which also reach serial ports on the network
through RFC 2217 and raw TCP port servers.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

# A stripped install (`cmake --install --strip`, and the package: CPack strips)
# also drops the sections a program needs not at run time, the compiler's
# and linker's notes (.comment, .note), as Debian's own packages do.
if(NOT WIN32 AND CMAKE_STRIP)
  set(stripped_programs $<TARGET_FILE_NAME:trelvani-cli>)
  if(TRELVANI_GUI)
    list(APPEND stripped_programs $<TARGET_FILE_NAME:trelvani>)
  endif()
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program IN ITEMS ${stripped_programs})
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TRELVANI_INSTALL_BINDIR}/\${program}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()
  ")
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME trelvani-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
include(CPack)
