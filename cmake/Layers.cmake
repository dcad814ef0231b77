# The layers: one static library per folder, its sources and headers listed by name.
#
# Every library's include root is a folder of the build that holds one link, named as the source
# folder and pointing at it, so `#include "event/EventTable.h"` is found only by a library that
# links kalomer_event (or a library above it). The source root itself is on no include path.
# Each header is also compiled alone with its library's include path (header-check-<name>), so a
# header that reaches upward fails to build even when no source of its own layer includes it; and
# each library's objects are linked alone with the layers below (layer-check-<name>), so a call
# upward is an undefined symbol.

set(KALOMER_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include-roots)
# The sources and include roots of every layer but the terminal, for builds with other flags (the
# fuzzers); kalomer_layer(... OUTSIDE_CORE) keeps a layer out of them.
set(KALOMER_CORE_SOURCES "" CACHE INTERNAL "")
set(KALOMER_CORE_INCLUDE_ROOTS "" CACHE INTERNAL "")

# The include root that makes "<folder>/..." visible, and nothing else.
function(kalomer_include_root folder out)
  set(root ${KALOMER_INCLUDE_ROOTS}/${folder})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# kalomer_layer(NAME name FOLDER folder [OUTSIDE_CORE] SOURCES a.cpp ... HEADERS a.h ...
#               LINKS lib ... PRIVATE_LINKS lib ...)
function(kalomer_layer)
  cmake_parse_arguments(L "OUTSIDE_CORE" "NAME;FOLDER" "SOURCES;HEADERS;LINKS;PRIVATE_LINKS" ${ARGN})
  list(TRANSFORM L_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  list(TRANSFORM L_HEADERS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  add_library(${L_NAME} STATIC ${L_SOURCES} ${L_HEADERS})
  kalomer_include_root(${L_FOLDER} root)
  target_include_directories(${L_NAME} PUBLIC ${root})
  target_link_libraries(${L_NAME} PUBLIC ${L_LINKS} PRIVATE ${L_PRIVATE_LINKS})
  if(NOT L_OUTSIDE_CORE)
    set(KALOMER_CORE_SOURCES ${KALOMER_CORE_SOURCES} ${L_SOURCES} CACHE INTERNAL "")
    set(KALOMER_CORE_INCLUDE_ROOTS ${KALOMER_CORE_INCLUDE_ROOTS} ${root} CACHE INTERNAL "")
  endif()

  # Each header alone, with this library's include path and no other.
  set(checks)
  foreach(header ${L_HEADERS})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${header})
    string(MAKE_C_IDENTIFIER ${rel} id)
    set(check ${CMAKE_CURRENT_BINARY_DIR}/header-check/${id}.cpp)
    file(CONFIGURE OUTPUT ${check} CONTENT "#include \"${rel}\"\n")
    list(APPEND checks ${check})
  endforeach()
  if(checks)
    add_library(header-check-${L_NAME} OBJECT ${checks})
    target_link_libraries(header-check-${L_NAME} PRIVATE ${L_NAME} ${L_PRIVATE_LINKS})
  endif()

  # Every object of the layer linked with the layers below it and nothing else.
  add_executable(layer-check-${L_NAME} ${PROJECT_SOURCE_DIR}/tools/layer_check.cpp)
  target_link_libraries(layer-check-${L_NAME} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${L_NAME}>")
endfunction()
