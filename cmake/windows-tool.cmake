# Cross build of the Windows tool (filigra.exe) with Debian's MinGW-w64 -posix compilers (the
# tool's threads and mutexes need the POSIX thread model), included by the two toolchains with
# FILIGRA_WINDOWS_ARCH set. The libraries come from scripts/windows-deps.sh, run here when no
# prefix is given: it builds them once and names its cached prefix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${FILIGRA_WINDOWS_ARCH})
set(_triple ${FILIGRA_WINDOWS_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_DLLTOOL ${_triple}-dlltool)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

if(NOT FILIGRA_WINDOWS_DEPS AND DEFINED ENV{FILIGRA_WINDOWS_DEPS_${FILIGRA_WINDOWS_ARCH}})
  set(FILIGRA_WINDOWS_DEPS "$ENV{FILIGRA_WINDOWS_DEPS_${FILIGRA_WINDOWS_ARCH}}")
endif()
get_property(_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
# The script runs at every configure unless a prefix was given by hand: it only checks its
# inputs when their prefix is built already, and builds a new one when an input changed.
if((NOT FILIGRA_WINDOWS_DEPS OR FILIGRA_WINDOWS_DEPS_FROM_SCRIPT) AND NOT _in_try_compile)
  message(STATUS "Windows libraries: scripts/windows-deps.sh ${FILIGRA_WINDOWS_ARCH}")
  execute_process(
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-deps.sh ${FILIGRA_WINDOWS_ARCH}
    OUTPUT_VARIABLE _deps_out RESULT_VARIABLE _deps_rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _deps_rc EQUAL 0)
    message(FATAL_ERROR "scripts/windows-deps.sh ${FILIGRA_WINDOWS_ARCH} failed")
  endif()
  string(REGEX REPLACE ".*\n" "" _deps_out "${_deps_out}")
  set(FILIGRA_WINDOWS_DEPS "${_deps_out}" CACHE PATH "Prefix of the Windows libraries" FORCE)
  set(FILIGRA_WINDOWS_DEPS_FROM_SCRIPT ON CACHE INTERNAL "")
endif()
# Seen by the compiler checks of try_compile too.
set(ENV{FILIGRA_WINDOWS_DEPS_${FILIGRA_WINDOWS_ARCH}} "${FILIGRA_WINDOWS_DEPS}")

set(CMAKE_FIND_ROOT_PATH ${FILIGRA_WINDOWS_DEPS} /usr/${_triple})
set(CMAKE_PREFIX_PATH ${FILIGRA_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config finds only the prefix's libraries, with what a static link needs.
set(ENV{PKG_CONFIG_LIBDIR} "${FILIGRA_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static CACHE STRING "")
