# Build settings shared by every target of the project.

# Warnings, number rules and sanitizers for our own code.
add_library(filigra_options INTERFACE)
target_compile_options(filigra_options INTERFACE
  -Wall -Wextra
  # The same scene must give the same integers on every build: no contraction into
  # fused multiply-adds and no excess x87 precision.
  -ffp-contract=off
  -fno-fast-math)
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "i.86|x86|X86")
  target_compile_options(filigra_options INTERFACE -msse2 -mfpmath=sse)
endif()
if(FILIGRA_SANITIZE)
  # GCC leaves the conversion of a real that no integer holds out of "undefined".
  target_compile_options(filigra_options INTERFACE
    -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  target_link_options(filigra_options INTERFACE -fsanitize=address,undefined,float-cast-overflow)
endif()
target_include_directories(filigra_options INTERFACE ${PROJECT_SOURCE_DIR})

# The calling convention of the two exports, and their visibility. Kept here so that the
# core carries no platform conditionals.
if(FILIGRA_PLATFORM STREQUAL "win32")
  target_compile_definitions(filigra_options INTERFACE
    "FILIGRA_CALL=__attribute__((stdcall))"
    "FILIGRA_EXPORT="
    __USE_MINGW_ANSI_STDIO=1)
else()
  target_compile_definitions(filigra_options INTERFACE
    "FILIGRA_CALL="
    "FILIGRA_EXPORT=__attribute__((visibility(\"default\")))")
endif()

set_property(GLOBAL PROPERTY FILIGRA_ALL_SOURCES "")
set_property(GLOBAL PROPERTY FILIGRA_MODULES "")

# filigra_add_module(NAME SOURCES ... [DEPENDS module ...])
# One static library per folder, for the tests and the tool; the sources are also
# gathered for the shared library.
function(filigra_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LIBS" ${ARGN})
  add_library(filigra_${name} STATIC ${ARG_SOURCES})
  target_link_libraries(filigra_${name} PUBLIC filigra_options ${ARG_LIBS})
  foreach(dep IN LISTS ARG_DEPENDS)
    target_link_libraries(filigra_${name} PUBLIC filigra_${dep})
  endforeach()
  set(abs "")
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(p ${src} ABSOLUTE)
    list(APPEND abs ${p})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY FILIGRA_ALL_SOURCES ${abs})
  set_property(GLOBAL APPEND PROPERTY FILIGRA_MODULES filigra_${name})
  set_property(GLOBAL APPEND PROPERTY FILIGRA_ALL_LIBS ${ARG_LIBS})
endfunction()

# The shared library (libfiligra.so, or Filigra.dll) and the interface target
# filigra_static that links every module.
function(filigra_add_library_targets)
  get_property(sources GLOBAL PROPERTY FILIGRA_ALL_SOURCES)
  get_property(modules GLOBAL PROPERTY FILIGRA_MODULES)
  get_property(libs GLOBAL PROPERTY FILIGRA_ALL_LIBS)
  if(NOT sources)
    return()
  endif()
  add_library(filigra SHARED ${sources})
  target_link_libraries(filigra PRIVATE filigra_options ${libs})
  set_target_properties(filigra PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(NOT FILIGRA_PLATFORM STREQUAL "win32")
    target_link_options(filigra PRIVATE
      "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/libfiligra.map")
    set_property(TARGET filigra APPEND PROPERTY LINK_DEPENDS
      "${PROJECT_SOURCE_DIR}/cmake/libfiligra.map")
  endif()
  if(FILIGRA_PLATFORM STREQUAL "win32")
    set_target_properties(filigra PROPERTIES OUTPUT_NAME Filigra PREFIX "")
    if(COMMAND filigra_win32_dll_settings)
      filigra_win32_dll_settings(filigra)
    endif()
  endif()
  add_library(filigra_static INTERFACE)
  target_link_libraries(filigra_static INTERFACE ${modules})
endfunction()

# The library opens files shared with nobody, so tests that read the same checked-in files
# (examples/, tests/data/) through it must not run at the same time: they take this lock.
set(FILIGRA_SHARED_FILES_LOCK filigra_shared_files)

# filigra_add_test(NAME SOURCES ... LIBS ... [SHARED_FILES]): a GoogleTest executable
# registered with CTest; SHARED_FILES when its tests open checked-in files.
function(filigra_add_test name)
  cmake_parse_arguments(ARG "SHARED_FILES" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE filigra_options ${ARG_LIBS} GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    FILIGRA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    FILIGRA_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  # Parameterized cases are named by index: their values may hold addresses.
  set(properties "")
  if(ARG_SHARED_FILES)
    set(properties PROPERTIES RESOURCE_LOCK ${FILIGRA_SHARED_FILES_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES ${properties})
endfunction()
