# zef_add_folder_library(<target> [PUBLIC_LIBS ...] [PRIVATE_LIBS ...]
#                        [EXCLUDE file ...])
#
# The library of one source folder: every .cpp and .h directly in the
# calling folder (new files are picked up at the next build) except the
# EXCLUDE names (a program's entry, say), the folder itself on the public
# include path.
function(zef_add_folder_library target)
  cmake_parse_arguments(L "" "" "PUBLIC_LIBS;PRIVATE_LIBS;EXTRA_SOURCES;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(name ${L_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  endforeach()
  if(NOT srcs AND NOT L_EXTRA_SOURCES)
    # A folder whose code has not landed yet still gives its target.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${L_PUBLIC_LIBS})
    return()
  endif()
  add_library(${target} STATIC ${srcs} ${L_EXTRA_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
                                              ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(${target} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})
endfunction()

# zef_add_qtest(<name> [SOURCES extra.cpp ...] [LIBS lib ...] [GUI] [TIMEOUT s])
#
# One Qt Test executable <name> built from <name>.cpp in the calling folder
# plus any extra sources, linked with the test support library, and
# registered with CTest. Tests run with the sanitizer options and LSan
# suppressions of the test build; GUI tests need the Xvfb display that
# scripts/test.sh provides, the others run on the offscreen platform.
function(zef_add_qtest name)
  cmake_parse_arguments(T "GUI" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${name}.cpp ${T_SOURCES})
  target_link_libraries(${name} PRIVATE zeftestsupport ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(env
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
      "LSAN_OPTIONS=suppressions=${ZEF_LSAN_SUPPRESSIONS}:print_suppressions=0")
  if(NOT T_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
endfunction()

# zef_add_bench(<name> [SOURCES ...] [LIBS ...]): a benchmark program, never a test.
function(zef_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${name}.cpp ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS})
endfunction()
