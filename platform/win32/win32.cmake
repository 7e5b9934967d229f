# The win32 platform layer: the real Win32 calls, and the host's drawing library Tessro.dll.
# Included by platform/CMakeLists.txt when FILIGRA_PLATFORM is win32.

# The calling convention of Tessro.dll's four functions: the one place to change it. It
# sets FILIGRA_TESSRO_CALL for the code and decorates the import list to match.
set(FILIGRA_TESSRO_CONVENTION stdcall CACHE STRING
    "Calling convention of the host's Tessro.dll: stdcall or cdecl")
set_property(CACHE FILIGRA_TESSRO_CONVENTION PROPERTY STRINGS stdcall cdecl)

if(FILIGRA_TESSRO_CONVENTION STREQUAL "stdcall")
  set(_tessro_call "__attribute__((stdcall))")
elseif(FILIGRA_TESSRO_CONVENTION STREQUAL "cdecl")
  set(_tessro_call "__attribute__((cdecl))")
else()
  message(FATAL_ERROR "FILIGRA_TESSRO_CONVENTION must be stdcall or cdecl")
endif()
target_compile_definitions(filigra_options INTERFACE "FILIGRA_TESSRO_CALL=${_tessro_call}")

# filigra_tessro_symbol(OUT name argument-bytes): the linker's name of a Tessro function
# (without the leading underscore) under the chosen convention.
function(filigra_tessro_symbol out name bytes)
  if(FILIGRA_TESSRO_CONVENTION STREQUAL "stdcall")
    set(${out} "${name}@${bytes}" PARENT_SCOPE)
  else()
    set(${out} "${name}" PARENT_SCOPE)
  endif()
endfunction()

# What the library imports from Tessro.dll: two functions by name, two by ordinal.
filigra_tessro_symbol(FILIGRA_TESSRO_CLIP_START TessroClipStart 16)
set(FILIGRA_TESSRO_CLIP_START ${FILIGRA_TESSRO_CLIP_START} CACHE INTERNAL "")
filigra_tessro_symbol(FILIGRA_TESSRO_CLIP_END TessroClipEnd 0)
set(FILIGRA_TESSRO_CLIP_END ${FILIGRA_TESSRO_CLIP_END} CACHE INTERNAL "")
filigra_tessro_symbol(FILIGRA_TESSRO_FILL_RECTANGLE FillRectangle 32)
set(FILIGRA_TESSRO_FILL_RECTANGLE ${FILIGRA_TESSRO_FILL_RECTANGLE} CACHE INTERNAL "")
filigra_tessro_symbol(FILIGRA_TESSRO_DRAW_LINE_SEGMENT DrawLineSegment 20)
set(FILIGRA_TESSRO_DRAW_LINE_SEGMENT ${FILIGRA_TESSRO_DRAW_LINE_SEGMENT} CACHE INTERNAL "")
set(FILIGRA_TESSRO_FILL_RECTANGLE_ORDINAL 4 CACHE INTERNAL "")
set(FILIGRA_TESSRO_DRAW_LINE_SEGMENT_ORDINAL 7 CACHE INTERNAL "")

set(_tessro_def ${CMAKE_CURRENT_BINARY_DIR}/tessro_imports.def)
file(CONFIGURE OUTPUT ${_tessro_def} CONTENT [[
LIBRARY Tessro.dll
EXPORTS
    @FILIGRA_TESSRO_CLIP_START@
    @FILIGRA_TESSRO_CLIP_END@
    @FILIGRA_TESSRO_FILL_RECTANGLE@ @@FILIGRA_TESSRO_FILL_RECTANGLE_ORDINAL@ NONAME
    @FILIGRA_TESSRO_DRAW_LINE_SEGMENT@ @@FILIGRA_TESSRO_DRAW_LINE_SEGMENT_ORDINAL@ NONAME
]] @ONLY)

# The import library, made with the toolchain's dlltool. --kill-at imports the named
# functions by their plain names, without the @bytes of the symbols.
if(NOT CMAKE_DLLTOOL)
  find_program(CMAKE_DLLTOOL NAMES i686-w64-mingw32-dlltool dlltool REQUIRED)
endif()
set(_tessro_implib ${CMAKE_CURRENT_BINARY_DIR}/libtessro_imports.a)
add_custom_command(OUTPUT ${_tessro_implib}
  COMMAND ${CMAKE_DLLTOOL} --machine i386 --kill-at --input-def ${_tessro_def}
          --output-lib ${_tessro_implib}
  DEPENDS ${_tessro_def}
  COMMENT "Import library for Tessro.dll"
  VERBATIM)
add_custom_target(filigra_tessro_implib DEPENDS ${_tessro_implib})
add_library(filigra_tessro_imports INTERFACE)
target_link_libraries(filigra_tessro_imports INTERFACE ${_tessro_implib})
add_dependencies(filigra_tessro_imports filigra_tessro_implib)

set(FILIGRA_WIN32_PLATFORM_SOURCES
  win32/files_win32.cpp win32/system_names_ansi_win32.cpp win32/memory_win32.cpp win32/process_win32.cpp win32/environment_win32.cpp
  win32/dialog_win32.cpp win32/drawing_win32.cpp)
set(FILIGRA_WIN32_PLATFORM_LIBS filigra_tessro_imports user32 kernel32)

# Filigra.dll: the two exports of Filigra.def and nothing else, the load notification,
# and the C and C++ runtimes linked in, so that it needs only system DLLs and Tessro.dll.
function(filigra_win32_dll_settings target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/win32/dllmain_win32.cpp)
  target_link_options(${target} PRIVATE
    ${PROJECT_SOURCE_DIR}/Filigra.def
    -static -static-libgcc -static-libstdc++
    -Wl,--exclude-all-symbols)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/Filigra.def)
endfunction()

# -static for every program of the win32 build, so that it runs where no MinGW runtime is.
function(filigra_win32_static_runtime target)
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
endfunction()
