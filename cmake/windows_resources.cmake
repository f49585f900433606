# The Windows exe's resources: an icon drawn from the program's own screen,
# the application manifest, and the version information, compiled by
# windres (CMake's RC language) into the program.
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/project_identity.cmake")

find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(FATAL_ERROR "The Windows exe's icon is drawn by a Python script: install python3 "
                      "('sudo apt-get install python3').")
endif()

set(progresija_windows_dir "${PROJECT_SOURCE_DIR}/packaging/windows")

# Adds the resources to TARGET: the icon is drawn at build time from the
# page's 8x16 font, the manifest and the .rc are written at configure time
# from project() and LICENSE.
function(progresija_add_windows_resources target)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/windows-resources")
  set(font "${PROJECT_SOURCE_DIR}/console/web/page/font-8x16.bin")
  set(PROGRESIJA_ICON "${out}/progresija.ico")
  set(PROGRESIJA_MANIFEST "${out}/progresija.manifest")
  set(PROGRESIJA_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(PROGRESIJA_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")

  add_custom_command(OUTPUT "${PROGRESIJA_ICON}"
    COMMAND "${Python3_EXECUTABLE}" "${progresija_windows_dir}/make_icon.py" "${font}" "${PROGRESIJA_ICON}"
    DEPENDS "${progresija_windows_dir}/make_icon.py" "${font}"
    COMMENT "Drawing the exe's icon")
  configure_file("${progresija_windows_dir}/progresija.manifest.in" "${PROGRESIJA_MANIFEST}" @ONLY)
  configure_file("${progresija_windows_dir}/progresija.rc.in" "${out}/progresija.rc" @ONLY)
  # windres does not see that the .rc takes in the icon and the manifest.
  set_source_files_properties("${out}/progresija.rc" PROPERTIES
    OBJECT_DEPENDS "${PROGRESIJA_ICON};${PROGRESIJA_MANIFEST}")
  target_sources(${target} PRIVATE "${out}/progresija.rc")
endfunction()
