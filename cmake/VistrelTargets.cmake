# Helpers shared by the folders' CMakeLists.

# Import libraries every Windows part of the application library may need.
set(VL_WINDOWS_LIBS
  ole32 uuid oleaut32 bcrypt ws2_32 wintrust crypt32 shell32 shlwapi comctl32 dwmapi uxtheme gdiplus
  mfplat mfreadwrite mf mfuuid wmcodecdspuuid strmiids windowscodecs advapi32 user32 gdi32)

# vl_sources(PORTABLE a.cpp ... WINDOWS b.cpp ...): adds a folder's files to the application
# library; portable files also build natively for the host tests, fuzzers and benchmarks.
function(vl_sources)
  cmake_parse_arguments(ARG "" "" "PORTABLE;WINDOWS" ${ARGN})
  foreach(f IN LISTS ARG_PORTABLE)
    target_sources(vl_portable PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  if(WIN32)
    foreach(f IN LISTS ARG_WINDOWS)
      target_sources(vl_windows PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    endforeach()
  endif()
endfunction()

# vl_test(NAME n SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [HOST] [WINDOWS] [NO_MAIN] [GUI])
#   HOST: also builds natively (portable code only, under the sanitizers).
#   GUI: finds or waits for windows by class or title, so never runs beside another GUI test.
#   WINDOWS: builds only for Windows (the default is Windows as well, when not HOST-only is asked).
# Every test program is one ctest entry; Windows ones run under Wine through the emulator.
function(vl_test)
  cmake_parse_arguments(ARG "HOST;HOST_ONLY;NO_MAIN;GUI" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(VL_FUZZ)
    return()
  endif()
  if(WIN32 AND ARG_HOST_ONLY)
    return()
  endif()
  if(NOT WIN32 AND NOT ARG_HOST AND NOT ARG_HOST_ONLY)
    return()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  if(ARG_NO_MAIN)
    target_link_libraries(${ARG_NAME} PRIVATE gtest gmock)
  else()
    target_link_libraries(${ARG_NAME} PRIVATE gtest_main gmock)
  endif()
  target_include_directories(${ARG_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  if(WIN32)
    target_link_libraries(${ARG_NAME} PRIVATE vl_windows ${ARG_LIBS})
  else()
    target_link_libraries(${ARG_NAME} PRIVATE vl_portable ${ARG_LIBS})
  endif()
  if(WIN32)
    add_test(NAME ${ARG_NAME} COMMAND ${CMAKE_SOURCE_DIR}/tools/wine-run.sh $<TARGET_FILE:${ARG_NAME}>
      WORKING_DIRECTORY $<TARGET_FILE_DIR:${ARG_NAME}>)
  else()
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME} WORKING_DIRECTORY $<TARGET_FILE_DIR:${ARG_NAME}>)
  endif()
  set(timeout 300)
  if(ARG_TIMEOUT)
    set(timeout ${ARG_TIMEOUT})
  endif()
  set(labels ${ARG_LABELS})
  if(WIN32)
    list(APPEND labels wine)
  else()
    list(APPEND labels host)
  endif()
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${timeout} LABELS "${labels}"
    ENVIRONMENT "${VL_TEST_ENV};VL_SOURCE_DIR=${CMAKE_SOURCE_DIR};VL_BINARY_DIR=${CMAKE_BINARY_DIR};${ARG_ENV}")
  if(ARG_GUI)
    # One Wine desktop serves the whole run. Deferred, so a later set_tests_properties(RESOURCE_LOCK)
    # of the folder adds to this lock instead of replacing it (EVAL: the name is read now).
    cmake_language(EVAL CODE
      "cmake_language(DEFER CALL set_property TEST [[${ARG_NAME}]] APPEND PROPERTY RESOURCE_LOCK vistrel_desktop)")
  endif()
endfunction()

# The Wine environment every Windows test runs in (prepared by tools/wine-bench.sh).
if(WIN32)
  set(VL_TEST_ENV
    "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix"
    "WINEDEBUG=-all"
    "WINEDLLOVERRIDES=mscoree,mshtml="
    "GST_PLUGIN_FEATURE_RANK=avdec_h264:NONE")
endif()

# vl_fuzzer(NAME n SOURCES ...): a libFuzzer target over the portable code (fuzz preset only).
function(vl_fuzzer)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES" ${ARGN})
  if(NOT VL_FUZZ)
    return()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_compile_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${ARG_NAME} PRIVATE vl_portable)
endfunction()

# vl_benchmark(NAME n SOURCES ... [LIBS ...]): a Google Benchmark over the portable code (native builds).
function(vl_benchmark)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(WIN32 OR VL_FUZZ)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE vl_portable benchmark::benchmark ${ARG_LIBS})
endfunction()
