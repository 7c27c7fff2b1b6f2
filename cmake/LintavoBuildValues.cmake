# Writes the source of LintavoBuild (foundation/system/LintavoBuild.h): the project's version,
# the commit identifier "<commits>-<short commit>" (empty outside a git checkout) and the time
# they were written. Runs on every build:
#   cmake -DOUTPUT=<file> -DVERSION=<version> -DSOURCE_DIR=<checkout> -P LintavoBuildValues.cmake
# The file is replaced only when the version or the commit differs from what it holds, so that
# an unchanged checkout compiles and links nothing (the build tool sees the old time stamp).

execute_process(COMMAND git rev-list --count HEAD WORKING_DIRECTORY "${SOURCE_DIR}"
                OUTPUT_VARIABLE commit_count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
execute_process(COMMAND git rev-parse --short HEAD WORKING_DIRECTORY "${SOURCE_DIR}"
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
set(identifier "")
if(commit_count AND commit)
  set(identifier "${commit_count}-${commit}")
endif()

set(key "// ${VERSION} ${identifier}")
if(EXISTS "${OUTPUT}")
  file(STRINGS "${OUTPUT}" first_line LIMIT_COUNT 1)
  if(first_line STREQUAL key)
    return()
  endif()
endif()

string(TIMESTAMP build_time "%Y-%m-%d %H:%M:%S +0000" UTC)
file(WRITE "${OUTPUT}.new" "${key}
// Written by cmake/LintavoBuildValues.cmake when the version or the commit changes.
#include \"foundation/system/LintavoBuild.h\"

QString LintavoBuild::version()
{
    return QStringLiteral(\"${VERSION}\");
}

QString LintavoBuild::gitCommitIdentifier()
{
    return QStringLiteral(\"${identifier}\");
}

QString LintavoBuild::buildTime()
{
    return QStringLiteral(\"${build_time}\");
}
")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
