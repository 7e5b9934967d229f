# The Windows tool for 32-bit Windows (i686); see windows-tool.cmake.
set(FILIGRA_WINDOWS_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/windows-tool.cmake)
