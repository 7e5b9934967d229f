# lib2geom, the peer that bends the benchmarks' patterns along their paths, for the
# benchmarks and for the test that checks the peer draws what the library draws. Its
# pkg-config file names the library alone; its headers also need Boost's.
if(NOT TARGET filigra_peer_2geom)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIB2GEOM REQUIRED IMPORTED_TARGET 2geom)
  find_path(FILIGRA_BOOST_INCLUDE boost/operators.hpp REQUIRED)
  add_library(filigra_peer_2geom INTERFACE)
  target_link_libraries(filigra_peer_2geom INTERFACE PkgConfig::LIB2GEOM)
  target_include_directories(filigra_peer_2geom SYSTEM INTERFACE ${FILIGRA_BOOST_INCLUDE})
endif()
