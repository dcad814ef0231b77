# The packages the build finds. CMake's own message for a missing package names its
# configuration file, not what to install, so each error here names the Debian and Ubuntu
# package and the line of tools/install-deps that brings it.

# kalomer_require(NAME [VERSION v] DEBIAN package [FLAG --tests]): find_package(NAME) or stop.
# A macro, so that the variables a find module sets (CURSES_LIBRARIES ...) reach the caller.
macro(kalomer_require kalomer_require_name)
  cmake_parse_arguments(KALOMER_REQUIRE "" "VERSION;DEBIAN;FLAG" "" ${ARGN})
  find_package(${kalomer_require_name} ${KALOMER_REQUIRE_VERSION} QUIET)
  if(NOT ${kalomer_require_name}_FOUND)
    kalomer_missing_package(${kalomer_require_name} ${KALOMER_REQUIRE_DEBIAN} "${KALOMER_REQUIRE_FLAG}" FATAL_ERROR)
  endif()
endmacro()

# The message for a package that was not found, as an error or a warning.
function(kalomer_missing_package name package flag kind)
  string(STRIP "tools/install-deps ${flag}" script)
  message(${kind} "${name} was not found: install the package ${package} "
    "(sudo apt-get install ${package} on Debian or Ubuntu), or run ${script}")
endfunction()
