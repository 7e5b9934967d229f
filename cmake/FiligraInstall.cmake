# Installation and packages: the shared library with the public header, the filigra tool, the
# CMake package (find_package(Filigra) gives Filigra::filigra), the pkg-config file, and CPack:
# a Debian package on posix, a zip of Filigra.dll on win32. Included last by the top
# CMakeLists.txt, when every target exists.

if(FILIGRA_WINDOWS_TOOL)
  include(FiligraWindowsTool)
  return()
endif()

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(FILIGRA_PUBLIC_HEADER ${PROJECT_SOURCE_DIR}/include/filigra/filigra.h)
set(FILIGRA_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Filigra)

# The public header must describe the library's own records: a compile-time comparison of
# the two, built with everything else on every platform.
if(TARGET filigra AND EXISTS ${PROJECT_SOURCE_DIR}/hatch/hatch.h)
  add_library(filigra_public_layout_check OBJECT
    ${PROJECT_SOURCE_DIR}/tests/install/public_layout_check.cpp
    ${PROJECT_SOURCE_DIR}/tests/install/public_header_check.c)
  target_link_libraries(filigra_public_layout_check PRIVATE filigra_options)
  set_target_properties(filigra_public_layout_check PROPERTIES
    C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  target_compile_options(filigra_public_layout_check PRIVATE
    "$<$<COMPILE_LANGUAGE:C>:-pedantic;-Werror>")
  if(FILIGRA_PLATFORM STREQUAL "posix")
    target_compile_definitions(filigra_public_layout_check PRIVATE FILIGRA_CHECK_POSIX_HOST=1)
  endif()
endif()

# The filigra tool (target filigra_tool of tools/), when it is wanted: the tests build it
# either way.
set(FILIGRA_TOOL_TARGET "")
if(FILIGRA_BUILD_TOOLS AND TARGET filigra_tool)
  set(FILIGRA_TOOL_TARGET filigra_tool)
endif()

if(TARGET filigra)
  if(FILIGRA_PLATFORM STREQUAL "posix")
    set_target_properties(filigra PROPERTIES
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    install(TARGETS filigra EXPORT FiligraTargets
      LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
      INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
    install(FILES ${FILIGRA_PUBLIC_HEADER} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/filigra)

    # CMake package, relocatable.
    install(EXPORT FiligraTargets NAMESPACE Filigra:: DESTINATION ${FILIGRA_CMAKE_INSTALL_DIR})
    configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/FiligraConfig.cmake.in
      ${PROJECT_BINARY_DIR}/FiligraConfig.cmake INSTALL_DESTINATION ${FILIGRA_CMAKE_INSTALL_DIR})
    write_basic_package_version_file(${PROJECT_BINARY_DIR}/FiligraConfigVersion.cmake
      VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
    install(FILES ${PROJECT_BINARY_DIR}/FiligraConfig.cmake
      ${PROJECT_BINARY_DIR}/FiligraConfigVersion.cmake DESTINATION ${FILIGRA_CMAKE_INSTALL_DIR})

    # pkg-config, relocatable through ${pcfiledir}.
    file(RELATIVE_PATH FILIGRA_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
    string(REGEX REPLACE "/$" "" FILIGRA_PC_TO_PREFIX "${FILIGRA_PC_TO_PREFIX}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/filigra.pc.in ${PROJECT_BINARY_DIR}/filigra.pc
      @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/filigra.pc
      DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

    if(FILIGRA_TOOL_TARGET)
      # When the tool uses the shared library, it finds it beside itself once installed.
      get_target_property(_tool_libs ${FILIGRA_TOOL_TARGET} LINK_LIBRARIES)
      if("filigra" IN_LIST _tool_libs)
        file(RELATIVE_PATH _bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
        set_target_properties(${FILIGRA_TOOL_TARGET} PROPERTIES
          INSTALL_RPATH "$ORIGIN/${_bin_to_lib}")
      endif()
      install(TARGETS ${FILIGRA_TOOL_TARGET} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

      # The manual page, made from the tool's help texts by help2man, and the bash completion,
      # which reads them from the installed tool.
      find_program(FILIGRA_HELP2MAN help2man)
      if(FILIGRA_HELP2MAN)
        add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/filigra.1
          COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:${FILIGRA_TOOL_TARGET}>
                  -DHELP2MAN=${FILIGRA_HELP2MAN} -DOUT=${PROJECT_BINARY_DIR}/filigra.1
                  -DWORK=${PROJECT_BINARY_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/FiligraManPage.cmake
          DEPENDS ${FILIGRA_TOOL_TARGET} ${PROJECT_SOURCE_DIR}/cmake/FiligraManPage.cmake
          COMMENT "The manual page filigra.1 from the tool's help")
        add_custom_target(filigra_man ALL DEPENDS ${PROJECT_BINARY_DIR}/filigra.1)
        install(FILES ${PROJECT_BINARY_DIR}/filigra.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
      else()
        message(STATUS "help2man not found: no manual page (scripts/install-deps.sh installs it)")
      endif()
      install(FILES ${PROJECT_SOURCE_DIR}/packaging/filigra.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME filigra)
    endif()
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
      DESTINATION ${CMAKE_INSTALL_DATADIR}/filigra/examples
      PATTERN ".git*" EXCLUDE)
    install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/install.md
      ${PROJECT_SOURCE_DIR}/docs/formats.md ${PROJECT_SOURCE_DIR}/docs/svg.md
      ${PROJECT_SOURCE_DIR}/docs/studio.md
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/filigra)
    # The licence, also as the Debian package's copyright file, and the licences of what the
    # package's binaries contain or link.
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/filigra)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/filigra
      RENAME copyright)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/packaging/licenses/
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/filigra/licenses)
  else()
    # The Windows zip: the plug-in, the header and how a host loads it, side by side.
    install(TARGETS filigra RUNTIME DESTINATION .)
    install(FILES ${FILIGRA_PUBLIC_HEADER} DESTINATION include/filigra)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt DESTINATION .)
    # The licence, and the licences of what the DLL contains (the MinGW-w64 runtime; the
    # folder's README says which file covers what).
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/packaging/licenses/ DESTINATION licenses)
  endif()
endif()

set(CPACK_PACKAGE_NAME filigra)
set(CPACK_PACKAGE_VENDOR "Filigra")
set(CPACK_PACKAGE_CONTACT "Filigra developers <filigra@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Hatch fills and decorative lines for a host drawing program")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
if(FILIGRA_PLATFORM STREQUAL "posix")
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The shared library libfiligra with its C header, \
CMake package and pkg-config file, and the filigra tool that traces, renders and checks \
scenes, patterns and decorative-line definitions, and serves them to the browser for \
editing (filigra studio, its page built into the tool).")
  # Dependencies from what the binaries link (libc6, libstdc++6, libcairo2, ...).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  # The studio's page shows the library's Japanese texts (its overwrite question, comments
  # of definitions): a plain desktop needs a font with kana and kanji for them.
  # `man filigra` needs man-db, completion in the shell needs bash-completion.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, man-db, bash-completion")
else()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME filigra-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
include(CPack)

# The tests of installation and packages: a script run by CTest.
if(FILIGRA_BUILD_TESTS AND FILIGRA_PLATFORM STREQUAL "posix" AND TARGET filigra
   AND EXISTS ${PROJECT_SOURCE_DIR}/tests/install/CMakeLists.txt)
  add_subdirectory(tests/install)
endif()
