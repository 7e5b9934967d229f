# The platform layer of the Windows tool (filigra.exe): the Win32 files and movable blocks of
# the DLL's layer, the program's own folder, and the drawing sink and question handler that the
# tool installs, as on posix (the tool draws into its own sinks, not into a host's Tessro.dll).
# Included by platform/CMakeLists.txt when FILIGRA_WINDOWS_TOOL is on.
set(FILIGRA_WIN32_PLATFORM_SOURCES
  win32/files_win32.cpp win32/system_names_wide_win32.cpp win32/memory_win32.cpp
  win32/tool/process_tool_win32.cpp win32/environment_win32.cpp
  posix/dialog_posix.cpp posix/drawing_posix.cpp
  win32/tool/tool_system_win32.cpp win32/tool/posix_calls_win32.cpp win32/tool/iconv_win32.cpp
  win32/tool/folder_entries_win32.cpp win32/confinement_win32.cpp)
set(FILIGRA_WIN32_PLATFORM_LIBS kernel32 bcrypt ntdll shell32)

# The few POSIX calls that the tool's files make and the Windows C runtime lacks, with their
# Windows counterparts (posix_calls_win32.h), seen by every C++ source of the build.
# include/ holds the tool's iconv over the system's code pages.
target_compile_options(filigra_options INTERFACE
  "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/posix_calls_win32.h>")
target_include_directories(filigra_options INTERFACE ${CMAKE_CURRENT_LIST_DIR}/include)

# Every program of the tool's build is linked statically, so that it runs where no MinGW
# runtime (nor zlib1.dll) is.
function(filigra_win32_tool_program target)
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
endfunction()
