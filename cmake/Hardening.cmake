# The hardening a Debian package is built with (what dpkg-buildflags gives): calls of the C
# library checked for overflows where the size is known (-D_FORTIFY_SOURCE=2, which needs an
# optimised build), the stack protector, a position-independent executable, and relocations
# made read-only before main (-z relro -z now). Every target gets them, the tests too, so the
# tests run the code as it is shipped. The sanitizers and the fuzzers do their own checking.
option(KALOMER_HARDEN "Build with the distribution's hardening flags" ON)
if(KALOMER_HARDEN AND NOT KALOMER_SANITIZE AND NOT KALOMER_FUZZ)
  # A compiler that fortifies by default is told the level, not warned of a redefinition.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
    -fstack-protector-strong)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
