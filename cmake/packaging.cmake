# Installing: the program, its manual page, Debian's copyright file and
# changelog in the documentation folder, and the desktop entry and AppStream
# metainfo that menus and software centres read. The Debian package
# (debian/, built with debhelper) is what this installs.
#
# The generated files are made at configure time into
# ${PROJECT_BINARY_DIR}/doc, compressed where Debian wants them compressed.

include(GNUInstallDirs)
include("${CMAKE_CURRENT_LIST_DIR}/project_identity.cmake")

set(progresija_doc_dir "${PROJECT_BINARY_DIR}/doc")
set(progresija_debian_dir "${PROJECT_SOURCE_DIR}/debian")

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

# Checks that debian/copyright gives the program's licence exactly as
# LICENSE does, holder and permission notice, so that the two never differ.
function(progresija_check_copyright copyright_file)
  file(READ "${copyright_file}" copyright)
  string(FIND "${PROGRESIJA_LICENCE}" "Permission is hereby granted" body_start)
  if(body_start EQUAL -1)
    message(FATAL_ERROR "LICENSE does not hold the MIT permission notice")
  endif()
  string(SUBSTRING "${PROGRESIJA_LICENCE}" ${body_start} -1 body)
  string(STRIP "${body}" body)
  # In the copyright file continuation lines start with a blank and an empty
  # line is written ".".
  string(REPLACE "\n\n" "\n.\n" body "${body}")
  string(REPLACE "\n" "\n " body "${body}")
  string(FIND "${copyright}" "\nLicense: Expat\n ${body}\n" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "debian/copyright's Expat licence text is not LICENSE's")
  endif()
  string(FIND "${copyright}" "\nFiles: *\nCopyright: ${PROGRESIJA_COPYRIGHT}\nLicense: Expat\n" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "debian/copyright does not give \"${PROGRESIJA_COPYRIGHT}\" for Files: *, as LICENSE does")
  endif()
endfunction()

# The version and date, YYYY-MM-DD, of the newest entry in the Debian
# changelog, which must be this project's version.
function(progresija_changelog_release changelog_file out_date)
  file(STRINGS "${changelog_file}" lines)
  list(GET lines 0 first)
  if(NOT first MATCHES "^progresija \\(([^)]+)\\)")
    message(FATAL_ERROR "debian/changelog does not start with an entry for progresija")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "debian/changelog's newest entry is ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}")
  endif()
  foreach(line IN LISTS lines)
    if(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
      set(day "${CMAKE_MATCH_1}")
      set(year "${CMAKE_MATCH_3}")
      set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
      list(FIND months "${CMAKE_MATCH_2}" month)
      math(EXPR month "${month} + 1")
      if(month LESS 10)
        set(month "0${month}")
      endif()
      if(day LESS 10)
        set(day "0${day}")
      endif()
      set(${out_date} "${year}-${month}-${day}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "debian/changelog's newest entry has no trailer line with its date")
endfunction()

set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${progresija_debian_dir}/copyright" "${progresija_debian_dir}/changelog")
progresija_check_copyright("${progresija_debian_dir}/copyright")
progresija_changelog_release("${progresija_debian_dir}/changelog" PROGRESIJA_RELEASE_DATE)

progresija_source_epoch(progresija_epoch)
progresija_format_date("${progresija_epoch}" PROGRESIJA_MANUAL_DATE)
configure_file(doc/progresija.1.in "${progresija_doc_dir}/progresija.1" @ONLY)
progresija_gzip("${progresija_doc_dir}/progresija.1" "${progresija_doc_dir}/progresija.1.gz")
progresija_gzip("${progresija_debian_dir}/changelog" "${progresija_doc_dir}/changelog.gz")

# The desktop entry starts the program in a terminal; its name, the
# metainfo's and the icon's are the AppStream id, as software centres
# expect.
set(progresija_app_id org.example.progresija)
configure_file(packaging/linux/${progresija_app_id}.desktop.in "${progresija_doc_dir}/${progresija_app_id}.desktop" @ONLY)
configure_file(packaging/linux/${progresija_app_id}.metainfo.xml.in
               "${progresija_doc_dir}/${progresija_app_id}.metainfo.xml" @ONLY)

if(TARGET progresija)
  install(TARGETS progresija RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES "${progresija_doc_dir}/progresija.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${progresija_debian_dir}/copyright" "${progresija_doc_dir}/changelog.gz"
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES "${progresija_doc_dir}/${progresija_app_id}.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${progresija_doc_dir}/${progresija_app_id}.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The icon is the Windows icon's largest picture, drawn by
# packaging/windows/make_icon.py and kept in the tree.
install(FILES packaging/linux/${progresija_app_id}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
