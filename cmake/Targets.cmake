# Helpers so that each folder only names its sources.

# The short fuzz runs under CTest are seeded and counted, so a run is repeatable.
set(FUZZ_SMOKE_RUNS 50000 CACHE STRING "Inputs each fuzz target runs under CTest")
set(FUZZ_SMOKE_SECONDS 60 CACHE STRING "Time cap of each fuzz target under CTest")

# add_unit_test(NAME SOURCES... LIBS libs...): one GoogleTest executable, each case a CTest test.
function(add_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_TESTS OR NOT T_SOURCES)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  # Test names keep the parameter's index or name: printed values of structures are raw bytes
  # that change from build to build.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES ENVIRONMENT "SHARED_DIR=${PROJECT_SOURCE_DIR}/../shared")
endfunction()

# add_fuzz_target(NAME SOURCE LIBS libs... [TIMEOUT seconds]): fuzz_<what>, plus a short smoke
# run under CTest; with TIMEOUT, one input running longer is a failure (a hang).
function(add_fuzz_target name source)
  cmake_parse_arguments(F "" "TIMEOUT" "LIBS" ${ARGN})
  if(NOT BUILD_FUZZERS)
    return()
  endif()
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(BUILD_TESTS)
    # Seeds live beside the target's source, in seeds/<name>/.
    get_filename_component(source_dir ${source} DIRECTORY)
    set(seeds ${source_dir}/seeds/${name})
    # New inputs go to a corpus folder of the build, made afresh by the run if it is gone.
    set(work ${CMAKE_CURRENT_BINARY_DIR}/corpus/${name})
    set(dirs ${work})
    if(EXISTS ${seeds})
      list(APPEND dirs ${seeds})
    endif()
    set(timeout)
    if(F_TIMEOUT)
      set(timeout -timeout=${F_TIMEOUT})
    endif()
    add_test(NAME ${name}.smoke
             COMMAND sh -c "mkdir -p \"$0\" && exec \"$@\"" ${work}
                     $<TARGET_FILE:${name}> -seed=1 -runs=${FUZZ_SMOKE_RUNS}
                     -max_total_time=${FUZZ_SMOKE_SECONDS} -rss_limit_mb=2048 ${timeout}
                     -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/ ${dirs})
    set_tests_properties(${name}.smoke PROPERTIES LABELS fuzz)
  endif()
endfunction()

# add_bench(NAME SOURCES... LIBS libs...): bench_<what>, a Google Benchmark program.
function(add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_BENCHMARKS)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
