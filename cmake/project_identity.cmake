# What names the program wherever it is packaged: the one-line summary, the
# vendor, and the copyright holder line of LICENSE, read from there so that
# packages and the exe's version information never differ from it.
include_guard(DIRECTORY)

set(PROGRESIJA_SUMMARY "Sum of an arithmetic or geometric progression, worked step by step")
set(PROGRESIJA_VENDOR "the progresija authors")

file(READ "${PROJECT_SOURCE_DIR}/LICENSE" PROGRESIJA_LICENCE)
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
if(NOT PROGRESIJA_LICENCE MATCHES "Copyright \\(c\\) ([^\n]+)")
  message(FATAL_ERROR "LICENSE has no \"Copyright (c)\" line")
endif()
# The years and holders, as in "2026 the progresija authors".
set(PROGRESIJA_COPYRIGHT "${CMAKE_MATCH_1}")
