# Project-wide build helpers: warnings, sanitizers, test and fuzz registration.

add_compile_options(-Wall -Wextra)

if(ZEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(ZEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZEL_FUZZ needs clang (use the fuzz preset)")
  endif()
  # Everything is instrumented for coverage; only the fuzz executables link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(ZEL_TESTS AND NOT ZEL_FUZZ)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# zel_test(NAME <name> LABEL <module> SOURCES <files...> LIBS <targets...> [TIMEOUT <seconds>])
# One GoogleTest executable per module folder, registered with ctest under the module's label.
# TIMEOUT (default 300) is each test's limit, for the few that run a long bounded loop.
function(zel_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(NOT ZEL_TESTS OR ZEL_FUZZ)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${T_NAME}
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
endfunction()

# zel_fuzz(NAME <name> LABEL <module> SOURCES <files...> LIBS <targets...> CORPUS <dir>)
# The target defines LLVMFuzzerTestOneInput. With ZEL_FUZZ it becomes a libFuzzer binary;
# otherwise it links a replay main and ctest runs it over its seed corpus, so the sanitizer
# build exercises every decoder on its seeds.
function(zel_fuzz)
  cmake_parse_arguments(F "" "NAME;LABEL;CORPUS" "SOURCES;LIBS" ${ARGN})
  set(exe fuzz_${F_NAME})
  if(ZEL_FUZZ)
    add_executable(${exe} ${F_SOURCES})
    target_link_libraries(${exe} PRIVATE ${F_LIBS})
    target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
  elseif(ZEL_TESTS)
    add_executable(${exe} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(${exe} PRIVATE ${F_LIBS})
    add_test(NAME fuzz_replay.${F_NAME} COMMAND ${exe} ${F_CORPUS})
    set_tests_properties(fuzz_replay.${F_NAME} PROPERTIES LABELS "${F_LABEL};fuzz" TIMEOUT 300)
  endif()
endfunction()
