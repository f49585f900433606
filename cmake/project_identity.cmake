# What names the program wherever it is packaged: the one-line summary, read
# from the Debian package's description, the vendor, and the copyright
# holder line of LICENSE, read from there so that packages and the exe's
# version information never differ from them.
include_guard(DIRECTORY)

set(PROGRESIJA_VENDOR "the progresija authors")

file(READ "${PROJECT_SOURCE_DIR}/debian/control" progresija_control)
if(NOT progresija_control MATCHES "\nDescription: ([^\n]+)")
  message(FATAL_ERROR "debian/control has no Description line")
endif()
set(PROGRESIJA_SUMMARY "${CMAKE_MATCH_1}")

file(READ "${PROJECT_SOURCE_DIR}/LICENSE" PROGRESIJA_LICENCE)
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/debian/control")
if(NOT PROGRESIJA_LICENCE MATCHES "Copyright \\(c\\) ([^\n]+)")
  message(FATAL_ERROR "LICENSE has no \"Copyright (c)\" line")
endif()
# The years and holders, as in "2026 the progresija authors".
set(PROGRESIJA_COPYRIGHT "${CMAKE_MATCH_1}")
