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
  # Moc runs again when the folder gains or loses a file: with Ninja it
  # otherwise waits for a change to a file it already read, and a new
  # header's class goes unlinked in an existing build folder.
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(previous "")
  if(EXISTS ${list_file})
    file(READ ${list_file} previous)
  endif()
  if(NOT previous STREQUAL "${srcs}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    file(WRITE ${list_file} "${srcs}")
  endif()
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
                                              ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(${target} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})
endfunction()

# zef_add_qtest(<name> [SOURCES extra.cpp ...] [LIBS lib ...] [GUI] [ISOLATED] [TIMEOUT s]
#               [PARTS n])
#
# One Qt Test executable <name> built from <name>.cpp in the calling folder
# plus any extra sources, linked with the test support library, and
# registered with CTest. Tests run with the sanitizer options and LSan
# suppressions of the test build; GUI tests need the Xvfb display that
# scripts/test.sh provides, the others run on the offscreen platform.
#
# ISOLATED (implies GUI): the test runs under its own `xvfb-run -a` and
# `dbus-run-session --`. Every test that registers the automation service,
# starts the program or depends on the focus window or keyboard focus needs
# it: on the display and bus that all suites share, the fixed service name
# would collide and parallel windows take the focus from each other.
#
# Each test finds its own output folder (images kept on failure and the
# like) in the environment variable ZEF_TEST_OUTPUT_DIR.
#
# Each test carries one CTest label, its tier: `program` when it drives a
# process of ours over the bus (it links zefprogramharness or
# zefguiharness), else `unit` on the offscreen platform and `scene` on a
# display. `ctest -L unit` runs the fast tier.
#
# Every suite's QTest::qExec goes through the log check of
# tests/support/SuiteLogCheck.h: a warning no capture took fails the test.
#
# PARTS n: n CTest entries <name>_1 ... <name>_n instead of one, part k
# running every n-th test function from the k-th (each on its own display
# and bus if ISOLATED), so that a long suite runs in parallel; a part left
# without a function fails with the reason. The names of the entries are
# left in <name>_TESTS in the caller's scope.
#
# A program-tier suite counts for two processors: its program runs beside it.
function(zef_add_qtest name)
  cmake_parse_arguments(T "GUI;ISOLATED" "TIMEOUT;PARTS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${name}.cpp ${T_SOURCES})
  target_link_libraries(${name} PRIVATE zeftestsupport ${T_LIBS})
  target_link_options(${name} PRIVATE "LINKER:--wrap=_ZN5QTest5qExecEP7QObjectiPPc")
  if(ZEF_SANITIZE)
    # Mesa's GL driver stays loaded to exit in every suite (GlDriverPin.h).
    target_link_libraries(${name} PRIVATE zefgldriverpin)
  endif()
  set(mode SHARED_DISPLAY)
  if(T_ISOLATED)
    set(mode ISOLATED)
  elseif(NOT T_GUI)
    set(mode OFFSCREEN)
  endif()
  set(tier)
  if("zefprogramharness" IN_LIST T_LIBS OR "zefguiharness" IN_LIST T_LIBS)
    set(tier program)
  endif()
  if(NOT T_PARTS)
    zef_add_qtest_entry(${name} ${name} ${mode} TIMEOUT "${T_TIMEOUT}" LABEL "${tier}")
    set(tests ${name})
  else()
    set(tests)
    foreach(k RANGE 1 ${T_PARTS})
      zef_add_qtest_entry(${name}_${k} ${name} ${mode} TIMEOUT "${T_TIMEOUT}" LABEL "${tier}"
                          ENV "ZEF_TEST_PART=${k}/${T_PARTS}")
      list(APPEND tests ${name}_${k})
    endforeach()
  endif()
  if(tier STREQUAL "program")
    set_tests_properties(${tests} PROPERTIES PROCESSORS 2)
  endif()
  set(${name}_TESTS ${tests} PARENT_SCOPE)
endfunction()

# zef_add_qtest_entry(<test name> <program target> OFFSCREEN|SHARED_DISPLAY|ISOLATED|OWN_BUS
#                     [TIMEOUT s] [LABEL tier] [ENV VAR=value ...] [UNSET VAR ...])
#
# One CTest entry running a test program, for a second run of a program
# under other settings. OWN_BUS runs it under its own `dbus-run-session --`
# only (no X server of its own); UNSET removes variables from the
# environment the test inherits (for example DISPLAY).
function(zef_add_qtest_entry test target mode)
  cmake_parse_arguments(E "" "TIMEOUT;LABEL" "ENV;UNSET" ${ARGN})
  if(mode STREQUAL "ISOLATED")
    add_test(NAME ${test}
             COMMAND xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp"
                     dbus-run-session -- $<TARGET_FILE:${target}>)
  elseif(mode STREQUAL "OWN_BUS")
    add_test(NAME ${test} COMMAND dbus-run-session -- $<TARGET_FILE:${target}>)
  else()
    add_test(NAME ${test} COMMAND ${target})
  endif()
  if(NOT E_TIMEOUT)
    set(E_TIMEOUT 300)
  endif()
  set(env
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
      "LSAN_OPTIONS=suppressions=${ZEF_LSAN_SUPPRESSIONS}:print_suppressions=0"
      "ZEF_TEST_OUTPUT_DIR=${CMAKE_CURRENT_BINARY_DIR}/${test}_output")
  if(mode STREQUAL "OFFSCREEN")
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  list(APPEND env ${E_ENV})
  if(NOT E_LABEL)
    set(E_LABEL scene)
    if(mode STREQUAL "OFFSCREEN")
      set(E_LABEL unit)
    endif()
  endif()
  set_tests_properties(${test} PROPERTIES TIMEOUT ${E_TIMEOUT} ENVIRONMENT "${env}" LABELS ${E_LABEL})
  if(E_UNSET)
    set(mods)
    foreach(var IN LISTS E_UNSET)
      list(APPEND mods "${var}=unset:")
    endforeach()
    set_tests_properties(${test} PROPERTIES ENVIRONMENT_MODIFICATION "${mods}")
  endif()
endfunction()

# zef_add_bench(<name> [DISPLAY] [SOURCES ...] [LIBS ...]): a benchmark program, never a test.
# DISPLAY: it needs an X display; scripts/bench.sh runs it under xvfb-run,
# as told by the file <name>.display beside the program.
function(zef_add_bench name)
  cmake_parse_arguments(B "DISPLAY" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${name}.cpp ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS})
  set(marker ${CMAKE_CURRENT_BINARY_DIR}/${name}.display)
  if(B_DISPLAY)
    file(WRITE ${marker} "")
  else()
    file(REMOVE ${marker})
  endif()
endfunction()
