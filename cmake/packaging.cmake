# Installing and packaging: the program, its manual page, the licence and
# the notices of third-party material, and the copyright file and changelog
# that Debian's tools look for in a package's documentation folder.
#
# Everything here is generated at configure time into ${PROJECT_BINARY_DIR}/doc,
# compressed where Debian wants it compressed, so that `cmake --install` and
# `cpack -G DEB` ship the same files.

include(GNUInstallDirs)
include("${CMAKE_CURRENT_LIST_DIR}/project_identity.cmake")

# There is no personal maintainer: this address stands for the project and
# lies in a domain reserved for examples, so mail to it reaches nobody.
set(PROGRESIJA_CONTACT "The progresija authors <progresija@example.org>")

set(progresija_doc_dir "${PROJECT_BINARY_DIR}/doc")
set(progresija_notices_dir "${PROJECT_SOURCE_DIR}/LICENSES")

find_program(PROGRESIJA_GZIP gzip REQUIRED)

# Whether this source tree is the top of a git checkout of its own (a
# tarball unpacked inside some other checkout is not).
function(progresija_git_checkout out_is_checkout)
  set(${out_is_checkout} FALSE PARENT_SCOPE)
  find_package(Git QUIET)
  if(NOT Git_FOUND)
    return()
  endif()
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" rev-parse --show-toplevel
    OUTPUT_VARIABLE top RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT status EQUAL 0)
    return()
  endif()
  file(REAL_PATH "${top}" top)
  file(REAL_PATH "${PROJECT_SOURCE_DIR}" source)
  if(top STREQUAL source)
    set(${out_is_checkout} TRUE PARENT_SCOPE)
  endif()
endfunction()

# The time the sources were last changed, in seconds since 1970, taken so
# that the same sources always give the same answer: SOURCE_DATE_EPOCH when
# it is set; else the last commit of this tree's git checkout, and a commit
# makes CMake run again so the date follows it; else the time of the manual
# page's source file, which git archive and tar set to the commit's time.
function(progresija_source_epoch out_epoch)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(${out_epoch} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
    return()
  endif()
  progresija_git_checkout(is_checkout)
  if(is_checkout)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" log -1 --format=%ct HEAD
      OUTPUT_VARIABLE epoch RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" rev-parse --absolute-git-dir
      OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(EXISTS "${git_dir}/logs/HEAD")
      set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${git_dir}/logs/HEAD")
    endif()
    if(status EQUAL 0 AND epoch MATCHES "^[0-9]+$")
      set(${out_epoch} "${epoch}" PARENT_SCOPE)
      return()
    endif()
  endif()
  file(TIMESTAMP "${PROJECT_SOURCE_DIR}/doc/progresija.1.in" epoch "%s" UTC)
  set(${out_epoch} "${epoch}" PARENT_SCOPE)
endfunction()

# EPOCH as a calendar date, YYYY-MM-DD in UTC. string(TIMESTAMP) formats the
# time SOURCE_DATE_EPOCH names, so it is set just for this call.
function(progresija_format_date epoch out_date)
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  string(TIMESTAMP date "%Y-%m-%d" UTC)
  if(saved STREQUAL "")
    unset(ENV{SOURCE_DATE_EPOCH})
  else()
    set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  endif()
  set(${out_date} "${date}" PARENT_SCOPE)
endfunction()

# Writes INPUT compressed to OUTPUT with no name or time inside, so the same
# input always gives the same bytes.
function(progresija_gzip input output)
  execute_process(COMMAND "${PROGRESIJA_GZIP}" -9 -n -c "${input}"
    OUTPUT_FILE "${output}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Could not compress ${input}: ${status}")
  endif()
endfunction()

# The copyright file in Debian's machine-readable form, its licence text
# taken from LICENSE so that the two never differ.
function(progresija_write_copyright notice_files output)
  string(FIND "${PROGRESIJA_LICENCE}" "Permission is hereby granted" body_start)
  if(body_start EQUAL -1)
    message(FATAL_ERROR "LICENSE does not hold the MIT permission notice")
  endif()
  string(SUBSTRING "${PROGRESIJA_LICENCE}" ${body_start} -1 body)
  string(STRIP "${body}" body)
  # Continuation lines start with a blank; an empty line is written ".".
  string(REPLACE "\n\n" "\n.\n" body "${body}")
  string(REPLACE "\n" "\n " body "${body}")
  set(PROGRESIJA_LICENCE_TEXT " ${body}")

  set(PROGRESIJA_NOTICES_COMMENT "")
  if(notice_files)
    set(names "")
    foreach(file IN LISTS notice_files)
      get_filename_component(name "${file}" NAME)
      list(APPEND names "${name}")
    endforeach()
    list(JOIN names ", " names)
    string(CONCAT PROGRESIJA_NOTICES_COMMENT
      "\nComment: The folder LICENSES beside this file holds the notices of"
      "\n third-party material used by editions of progresija: ${names}.")
  endif()
  configure_file("${PROJECT_SOURCE_DIR}/doc/copyright.in" "${output}" @ONLY)
endfunction()

# Whatever LICENSES/ holds, but the README that explains the folder, ships
# beside LICENSE; a notice added there is picked up at the next build.
file(GLOB progresija_notices LIST_DIRECTORIES false CONFIGURE_DEPENDS "${progresija_notices_dir}/*")
list(FILTER progresija_notices EXCLUDE REGEX "/README\\.md$")
list(SORT progresija_notices)

progresija_source_epoch(progresija_epoch)
progresija_format_date("${progresija_epoch}" PROGRESIJA_MANUAL_DATE)
configure_file(doc/progresija.1.in "${progresija_doc_dir}/progresija.1" @ONLY)
progresija_gzip("${progresija_doc_dir}/progresija.1" "${progresija_doc_dir}/progresija.1.gz")
configure_file(doc/changelog "${progresija_doc_dir}/changelog" COPYONLY)
progresija_gzip("${progresija_doc_dir}/changelog" "${progresija_doc_dir}/changelog.gz")
progresija_write_copyright("${progresija_notices}" "${progresija_doc_dir}/copyright")

if(TARGET progresija)
  install(TARGETS progresija RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES "${progresija_doc_dir}/progresija.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES
  LICENSE
  "${progresija_doc_dir}/copyright"
  "${progresija_doc_dir}/changelog.gz"
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(progresija_notices)
  install(FILES ${progresija_notices} DESTINATION ${CMAKE_INSTALL_DOCDIR}/LICENSES)
endif()

set(CPACK_PACKAGE_NAME progresija)
set(CPACK_PACKAGE_VENDOR "${PROGRESIJA_VENDOR}")
set(CPACK_PACKAGE_CONTACT "${PROGRESIJA_CONTACT}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROGRESIJA_SUMMARY}")
# CPack starts each line of this with a blank and writes empty lines as ".".
set(CPACK_PACKAGE_DESCRIPTION
"progresija computes the sum Sn of the first n terms of an arithmetic or a
geometric progression and writes out its working, line by line, ending in
the sum. It draws an 80x25 colour text screen in the manner of a PC
console: a menu with one key per formula, prompts for the first term, the
difference or ratio and the number of terms, and the working.

Its texts are Latvian written without diacritics, with English key hints.
Numbers are held in single precision and written with six digits after the
point.")
set(CPACK_DEBIAN_PACKAGE_SECTION math)
# A cross build is packaged for the machine it was built for, by Debian's
# name for it (CPack otherwise names the building machine's).
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Folders staged under a strict umask would reach the package unreadable to
# others (CPack runs this from CMake 3.19 on).
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/package_permissions.cmake")
include(CPack)
