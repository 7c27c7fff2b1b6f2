# Helpers that keep the per-subsystem CMake files to a line or two.
#
# Sources are collected from each subsystem folder (and its sub-folders) so that adding a class
# is adding its two files; CONFIGURE_DEPENDS makes the build notice new files.

set(LINTAVO_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

# lintavo_add_library(<name> <folder> [WIDGETS] [EXCLUDE <sub-folders...>] [DEPS <targets...>])
# Makes the static library lintavo_<name> from every .cpp under <folder>, leaving out the
# sub-folders named in EXCLUDE (each of which is a library of its own) and files so named (a
# program's main source). WIDGETS, for a library whose files mostly draw, adds the widget and
# painting headers to its precompiled header; the others keep the smaller Core one.
function(lintavo_add_library name folder)
  cmake_parse_arguments(ARG "WIDGETS" "" "EXCLUDE;DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${folder}/*.cpp" "${folder}/*.h" "${folder}/*.qrc")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/${excluded}(/|$)")
  endforeach()
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.(cpp|qrc)$")
  if(NOT compiled)
    return()  # a subsystem folder that has no class yet
  endif()
  set(target lintavo_${name})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_compile_options(${target} PRIVATE ${LINTAVO_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  if(ARG_WIDGETS)
    lintavo_precompile_header(${target} LintavoWidgetsPch.h)
  else()
    lintavo_precompile_header(${target} LintavoPch.h)
  endif()
  lintavo_rerun_moc_on_new_files(${target} "${sources}")
endfunction()

# lintavo_precompile_header(<target> <header in cmake/pch>)
# Each precompiled header is made once, by the first target that names it, and the others reuse
# it: one takes as long to make as three files do to compile, and fills some 150 MB. GCC takes
# one made for another target as long as every macro that was defined then has the same value
# (a target may add macros of its own); clang demands the same command line, so there each
# target makes its own.
function(lintavo_precompile_header target header)
  get_property(owner GLOBAL PROPERTY LINTAVO_PCH_OWNER_${header})
  if(owner AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/pch/${header}")
    set_property(GLOBAL PROPERTY LINTAVO_PCH_OWNER_${header} ${target})
  endif()
endfunction()

# Automatic moc reruns only when a file it has already seen changes, so a header added to the
# glob would go unmocced (undefined vtable) until something else changed. When the list of
# files differs from the last configure, the moc step's stamp is removed so that it runs again.
function(lintavo_rerun_moc_on_new_files target sources)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt")
  set(previous "")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" previous)
  endif()
  if(NOT previous STREQUAL "${sources}")
    file(WRITE "${list_file}" "${sources}")
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
  endif()
endfunction()

# lintavo_add_tests(<name> <folder> DEPS <targets...>)
# One GoogleTest executable per subsystem; each test case runs as its own CTest test, in its own
# process, so process-wide singletons start fresh in every test.
function(lintavo_add_tests name folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  # Resources (.qrc) of a test folder are compiled into its test program.
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cpp" "${folder}/*.h" "${folder}/*.qrc")
  if(NOT sources)
    return()
  endif()
  set(target lintavo_${name}_tests)
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE "${folder}" "${PROJECT_SOURCE_DIR}/tests")
  target_compile_options(${target} PRIVATE ${LINTAVO_WARNINGS})
  target_compile_definitions(${target} PRIVATE
      LINTAVO_TEST_DATA_DIR="${folder}" LINTAVO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} lintavo_testsupport)
  lintavo_precompile_header(${target} LintavoTestPch.h)
  lintavo_rerun_moc_on_new_files(${target} "${sources}")
  gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()
