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
    set(header LintavoWidgetsPch.h)
  else()
    set(header LintavoPch.h)
  endif()
  lintavo_precompile_header(${target} ${header})
  lintavo_rerun_moc_on_new_files(${target} "${sources}")
  lintavo_check_alone(${target} ${header})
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
  lintavo_check_alone(${target} LintavoTestPch.h)
  # Under the sanitizers every test runs a few times slower; it gets that much more time.
  set(timeout 120)
  if(LINTAVO_SANITIZE)
    math(EXPR timeout "${timeout} * 4")
  endif()
  gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${timeout})
endfunction()

# lintavo_check_alone(<target> [<header in cmake/pch>])
# In unity batches (LINTAVO_LEAN_BUILD) a file may use what an earlier file of its batch included,
# so that a file missing an include builds there and breaks a plain build, as a packager or an IDE
# makes it. With LINTAVO_CHECK_ALONE, every source file of the target is also checked on its own,
# as a plain build compiles it: the target's flags and precompiled header, a syntax check that
# writes no object (cmake/check-alone), in the object library <target>_alone, which nothing links.
# With LINTAVO_CHECK_ALONE=LISTED the checks stay out of the build, and each runs when its object
# is asked for by name (scripts/test). Made at the end of the directory, once the target has all
# its flags.
function(lintavo_check_alone target)
  if(LINTAVO_CHECK_ALONE STREQUAL "OFF")
    return()
  endif()
  cmake_language(EVAL CODE "cmake_language(DEFER CALL lintavo_make_alone_check [[${target}]] [[${ARGN}]])")
endfunction()

function(lintavo_make_alone_check target header)
  get_target_property(listed ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(sources "")
  foreach(source IN LISTS listed)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${folder}")
    # Not the generated ones, which the build folder holds.
    if(source MATCHES "\\.cpp$" AND NOT source MATCHES "^${PROJECT_BINARY_DIR}/")
      list(APPEND sources "${source}")
    endif()
  endforeach()
  list(LENGTH sources count)
  if(count LESS 2)
    return()  # a file alone in its batch is compiled alone already
  endif()
  set(check ${target}_alone)
  add_library(${check} OBJECT ${sources})
  if(LINTAVO_CHECK_ALONE STREQUAL "LISTED")
    set_target_properties(${check} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  set_target_properties(${check} PROPERTIES
      UNITY_BUILD OFF AUTOMOC OFF AUTORCC OFF
      CXX_COMPILER_LAUNCHER "${PROJECT_SOURCE_DIR}/cmake/check-alone")
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    get_target_property(values ${target} ${property})
    if(values)
      set_property(TARGET ${check} PROPERTY ${property} "${values}")
    endif()
  endforeach()
  get_target_property(libraries ${target} LINK_LIBRARIES)
  if(libraries)
    target_link_libraries(${check} PRIVATE ${libraries})
  endif()
  # The target's moc output that its files include ("Name.moc"), made by the target.
  target_include_directories(${check} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/include")
  add_dependencies(${check} ${target}_autogen)
  if(header)
    lintavo_precompile_header(${check} ${header})
  endif()
endfunction()
