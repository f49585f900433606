# The pseudo-terminal harness the POSIX tests, the soak, the benchmarks and
# the libvterm driver share. Included from tests/support and, when the
# tests are not built, from bench.
if(UNIX AND NOT EMSCRIPTEN AND NOT TARGET test_support_pty)
  add_library(test_support_pty STATIC ${CMAKE_CURRENT_LIST_DIR}/pty.cpp)
  target_include_directories(test_support_pty PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(test_support_pty PUBLIC util)
endif()
