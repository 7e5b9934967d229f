# The Windows tool's zip (the win32-tool and win64-tool presets): filigra.exe, the examples,
# the documents, and the licence texts of everything the exe links statically. Included by
# FiligraInstall.cmake in place of the DLL's and the Debian package's rules.

if(NOT TARGET filigra_tool)
  return()
endif()
set(_arch ${FILIGRA_WINDOWS_ARCH})
if(NOT _arch)
  set(_arch ${CMAKE_SYSTEM_PROCESSOR})
endif()

install(TARGETS filigra_tool RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/README-tool.txt
  DESTINATION . RENAME README.txt)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples PATTERN ".git*" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/windows.md
  ${PROJECT_SOURCE_DIR}/docs/formats.md ${PROJECT_SOURCE_DIR}/docs/svg.md
  ${PROJECT_SOURCE_DIR}/docs/studio.md DESTINATION docs)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
endif()

# The licences of what is linked in: the libraries of scripts/windows-deps.sh (their Debian
# copyright files, which it keeps in its prefix), and MinGW-w64's C and C++ runtimes, threads
# and start-up code.
install(DIRECTORY ${FILIGRA_WINDOWS_DEPS}/licenses/ DESTINATION licenses)
foreach(_doc gcc-mingw-w64-base mingw-w64-common)
  if(EXISTS /usr/share/doc/${_doc}/copyright)
    install(FILES /usr/share/doc/${_doc}/copyright DESTINATION licenses
      RENAME ${_doc}.copyright)
  endif()
endforeach()

set(CPACK_PACKAGE_NAME filigra)
set(CPACK_PACKAGE_VENDOR "Filigra")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "The filigra tool and Filigra Studio for Windows")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME filigra-tool-${PROJECT_VERSION}-windows-${_arch})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
