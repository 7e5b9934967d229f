# The Windows tool for 64-bit Windows (x86_64); see windows-tool.cmake.
set(FILIGRA_WINDOWS_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/windows-tool.cmake)
