# Finds terminfo: term.h and ncurses' libtinfo (or ncurses itself where it was built without a
# separate terminfo library). Sets Terminfo_FOUND, TERMINFO_INCLUDE_DIR and TERMINFO_LIBRARY.
# CMake's own Curses module finds the curses screen library, which the program does not use.
find_path(TERMINFO_INCLUDE_DIR term.h PATH_SUFFIXES ncursesw ncurses)
find_library(TERMINFO_LIBRARY NAMES tinfo tinfow ncursesw ncurses)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Terminfo REQUIRED_VARS TERMINFO_LIBRARY TERMINFO_INCLUDE_DIR)
mark_as_advanced(TERMINFO_INCLUDE_DIR TERMINFO_LIBRARY)
