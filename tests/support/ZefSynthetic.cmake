# The synthetic-frame generator (library zefsynthetic), shared by the tests,
# the fake controller and the benchmarks; the benchmarks build without the
# tests, so both include this file.
if(NOT TARGET zefsynthetic)
  pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET GLOBAL fftw3)
  add_library(zefsynthetic STATIC ${CMAKE_CURRENT_LIST_DIR}/SyntheticFrame.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/SyntheticFrame.h)
  target_include_directories(zefsynthetic PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(zefsynthetic PUBLIC zeflink PRIVATE PkgConfig::FFTW3)
endif()
