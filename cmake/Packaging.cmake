# What is installed, and the packages CPack makes of it: the program, stripped of what a package
# has no use for; the manual page and the changelog gzipped as Debian policy asks; the copyright
# in Debian's machine-readable form; the bash completion; the README. The .tar.gz and the .deb
# hold that same tree; the source package holds the sources alone.
#
# Everything here is written at configure time from files of the sources (CHANGELOG.md, LICENSE,
# doc/kalomer.1.in), each of which makes CMake configure again when it changes.
include(GNUInstallDirs)
find_program(KALOMER_GZIP gzip REQUIRED)
set(KALOMER_DIST ${CMAKE_BINARY_DIR}/dist)

# "Fri, 25 Dec 2026 00:00:00 +0000" for 2026-12-25, the date form of a Debian changelog.
function(kalomer_rfc2822_date year month day out)
  # Sakamoto's weekday of a Gregorian date, 0 for Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR m "${month} - 1")
  list(GET offsets ${m} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${year} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  list(GET months ${m} month_name)
  math(EXPR day_number "${day}")
  set(${out} "${weekday_name}, ${day_number} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# The Debian changelog made from CHANGELOG.md, whose newest entry must be this version; its date
# goes to `date_variable` (YYYY-MM-DD). An entry is "## VERSION (YYYY-MM-DD)" and items "- text",
# continued by lines indented two blanks: they become "  * text" and "    text".
function(kalomer_debian_changelog source output date_variable)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} whole)
  if(whole MATCHES ";")
    message(FATAL_ERROR "${source}: a semicolon cannot be carried into the Debian changelog")
  endif()
  file(STRINGS ${source} lines)
  set(text "")
  set(trailer "")
  set(newest "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ([0-9][0-9.]*) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
      set(version ${CMAKE_MATCH_1})
      if(newest STREQUAL "")
        set(newest "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}")
        if(NOT version STREQUAL PROJECT_VERSION)
          message(FATAL_ERROR "${source}: the newest entry is ${version}, the project is ${PROJECT_VERSION}")
        endif()
      endif()
      kalomer_rfc2822_date(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} date)
      string(APPEND text "${trailer}${PROJECT_NAME} (${version}) unstable; urgency=medium\n\n")
      set(trailer "\n -- ${KALOMER_MAINTAINER}  ${date}\n\n")
    elseif(NOT newest STREQUAL "" AND line MATCHES "^- (.+)$")
      string(APPEND text "  * ${CMAKE_MATCH_1}\n")
    elseif(NOT newest STREQUAL "" AND line MATCHES "^  ([^ ].*)$")
      string(APPEND text "    ${CMAKE_MATCH_1}\n")
    elseif(NOT newest STREQUAL "" AND NOT line STREQUAL "")
      message(FATAL_ERROR "${source}: not an entry, an item or its continuation: ${line}")
    endif()
  endforeach()
  if(newest STREQUAL "")
    message(FATAL_ERROR "${source}: no entry \"## VERSION (YYYY-MM-DD)\"")
  endif()
  string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
  file(WRITE ${output} "${text}${trailer}")
  set(${date_variable} ${newest} PARENT_SCOPE)
endfunction()

# The copyright file in Debian's machine-readable format: LICENSE's copyright line and terms.
function(kalomer_debian_copyright licence output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${licence})
  file(READ ${licence} text)
  string(FIND "${text}" "Permission is hereby granted" start)
  if(start LESS 0)
    message(FATAL_ERROR "${licence}: not the terms of the MIT licence")
  endif()
  string(SUBSTRING "${text}" ${start} -1 terms)
  string(STRIP "${terms}" terms)
  string(REPLACE "\n\n" "\n.\n" terms "${terms}")
  string(REPLACE "\n" "\n " terms "${terms}")
  file(WRITE ${output}
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${PROJECT_NAME}\n"
    "Upstream-Contact: ${KALOMER_MAINTAINER}\n"
    "\n"
    "Files: *\n"
    "Copyright: ${KALOMER_COPYRIGHT}\n"
    "License: Expat\n"
    " ${terms}\n")
endfunction()

# FILE.gz beside FILE, at the highest compression and without a name or time stamp, so the same
# file always gives the same bytes.
function(kalomer_gzip file)
  execute_process(COMMAND ${KALOMER_GZIP} -9 -n -c ${file} OUTPUT_FILE ${file}.gz RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${file}")
  endif()
endfunction()

kalomer_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${KALOMER_DIST}/changelog KALOMER_RELEASE_DATE)
configure_file(doc/kalomer.1.in ${KALOMER_DIST}/kalomer.1 @ONLY)
kalomer_gzip(${KALOMER_DIST}/kalomer.1)
kalomer_gzip(${KALOMER_DIST}/changelog)
kalomer_debian_copyright(${PROJECT_SOURCE_DIR}/LICENSE ${KALOMER_DIST}/copyright)

install(TARGETS kalomer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cmake --install --strip, and every package) also drops the compiler's
# notes, which a package has no use for, as Debian's own packaging does.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kalomer\" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"objcopy could not remove the notes of bin/kalomer\")
    endif()
  endif()")
install(FILES ${KALOMER_DIST}/kalomer.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES dist/kalomer.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME kalomer)
install(FILES README.md ${KALOMER_DIST}/changelog.gz ${KALOMER_DIST}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen editor for the event schedule of a Wildcat! 4.x node")
# Lines of at most 80 columns, as Debian policy asks of a package description.
set(CPACK_PACKAGE_DESCRIPTION
  "KALOMER edits EVENT.n, the event schedule of node n of a Wildcat! 4.x
bulletin-board system, in any terminal of 80 columns and 24 rows: page
through the events, edit every field, add, delete, sort and review them.
Saves beside a running board merge what it wrote meanwhile. --list,
--export and --import read and write the schedule as text and JSON.")
set(CPACK_PACKAGE_CONTACT "${KALOMER_MAINTAINER}")
set(CPACK_GENERATOR "TGZ;DEB")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The sources alone: no build folder, no demo node, no repository, no editor's leftovers. The
# patterns are anchored at the sources, whose own path may hold any of those names.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_SOURCE_GENERATOR "TGZ")
string(REGEX REPLACE "([][.*+?^$()|\\\\])" "\\\\\\1" kalomer_sources "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "^${kalomer_sources}/(\\.git|build|build-[^/]*|demo|\\.cache)(/|$)" "\\.swp$" "~$")
include(CPack)
