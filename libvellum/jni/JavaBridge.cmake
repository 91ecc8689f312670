# The Java side of the bridge and its tests. Included from libvellum/CMakeLists.txt after the
# engine's targets.

# The Java API. Its natives' headers are generated, and every jni source includes its class
# header: with missing-declaration warnings as errors, a misspelt native or a wrong type fails
# the build.
file(GLOB_RECURSE VELLUM_JAVA_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/jni/java/*.java)
add_jar(vellum_java SOURCES ${VELLUM_JAVA_SOURCES} INCLUDE_JARS android_stubs
        GENERATE_NATIVE_HEADERS vellum_java_headers DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/jni-headers)
# Path drawing locks Java bitmaps through jnigraphics.
target_link_libraries(vellum_objects PUBLIC JNI::JNI jnigraphics PRIVATE vellum_java_headers)
file(GLOB_RECURSE VELLUM_JNI_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/jni/*.cpp)
set_source_files_properties(${VELLUM_JNI_SOURCES} PROPERTIES COMPILE_OPTIONS
  "$<$<CXX_COMPILER_ID:GNU>:-Wmissing-declarations>;$<$<CXX_COMPILER_ID:Clang>:-Wmissing-prototypes>")

if(NOT BUILD_TESTS)
  return()
endif()

# Test classes in the packages they test, and the test-only package com.quiverdocs.pdf.testing.
set(java_test_roots ${CMAKE_CURRENT_SOURCE_DIR}/tests/java ${PROJECT_SOURCE_DIR}/android/tests/java)
set(java_test_sources)
foreach(root ${java_test_roots})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${root}/*.java)
  list(APPEND java_test_sources ${sources})
endforeach()
add_jar(vellum_java_tests SOURCES ${java_test_sources}
        INCLUDE_JARS vellum_java android_stubs ${JUNIT4_JAR} ${HAMCREST_JAR}
        GENERATE_NATIVE_HEADERS vellum_java_test_headers DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/jni-test-headers)

# The Java tests' own natives, over libvellum.so and never in it: they drive the engine's
# services the way its signer and verifier do. The test PKI comes with its helpers.
file(GLOB java_shim_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/java/native/*.cpp)
set(java_shim_support TestPki TestSignedRevisions TestTool TestCorpus TestPdfBuilder TestBufferFile TestDiskFile)
list(TRANSFORM java_shim_support PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/)
list(TRANSFORM java_shim_support APPEND .cpp)
add_library(vellum_java_shim SHARED ${java_shim_sources} ${java_shim_support})
target_include_directories(vellum_java_shim PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/support)
target_link_libraries(vellum_java_shim PRIVATE vellum vellum_java_test_headers)

get_target_property(vellum_java_jar vellum_java JAR_FILE)
get_target_property(vellum_java_tests_jar vellum_java_tests JAR_FILE)
get_target_property(android_stubs_jar android_stubs JAR_FILE)
set(VELLUM_JAVA_CLASSPATH ${vellum_java_jar}:${android_stubs_jar}:${vellum_java_tests_jar})
set(VELLUM_JVM_FLAGS -Xcheck:jni -Xmx512m -XX:+UseSerialGC)
# The tests' run-time jars; Rhino only when installed: the script-engine tests reach it by
# reflection, so they build without it and skip.
set(java_test_runtime_jars ${JUNIT4_JAR}:${HAMCREST_JAR})
if(RHINO_JAR)
  string(APPEND java_test_runtime_jars :${RHINO_JAR})
endif()

# The ink benchmark calls its native on a Java VM in the process, started as the tests start theirs.
if(TARGET bench_ink)
  target_sources(bench_ink PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/jni/TestJavaVm.cpp)
  target_include_directories(bench_ink PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/jni)
  target_link_libraries(bench_ink PRIVATE vellum_java_headers JNI::JVM)
  target_compile_definitions(bench_ink PRIVATE VELLUM_JAVA_CLASSPATH="${VELLUM_JAVA_CLASSPATH}")
  add_dependencies(bench_ink vellum_java android_stubs)
endif()
# Checked JNI reports misuse as warnings and goes on; any of these fails the test.
set(VELLUM_JNI_FAIL_REGEX "WARNING in native method|WARNING: JNI local refs|FATAL ERROR in native method")

# The java launcher is not sanitized: the sanitized library needs the runtime preloaded. The JVM
# handles SIGSEGV itself, and LeakSanitizer's tracer crashes in the launcher, so no leak check.
set(java_env)
if(BUILD_SANITIZE)
  list(APPEND java_env "LD_PRELOAD=${VELLUM_ASAN_RUNTIME}"
                       "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1:suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tests/java/asan.supp")
endif()

# One CTest entry per test class, java.<Class>, each with its own device log.
set(java_log_dir ${CMAKE_CURRENT_BINARY_DIR}/java-logs)
file(MAKE_DIRECTORY ${java_log_dir})
foreach(source ${java_test_sources})
  get_filename_component(name ${source} NAME_WE)
  if(NOT name MATCHES "Test$")
    continue()
  endif()
  foreach(root ${java_test_roots})
    file(RELATIVE_PATH relative ${root} ${source})
    if(NOT relative MATCHES "^\\.\\.")
      break()
    endif()
  endforeach()
  string(REGEX REPLACE "\\.java$" "" class ${relative})
  string(REPLACE "/" "." class ${class})
  add_test(NAME java.${name}
           COMMAND ${Java_JAVA_EXECUTABLE} ${VELLUM_JVM_FLAGS} -Dvellum.library=$<TARGET_FILE:vellum>
                   -Dvellum.shim=$<TARGET_FILE:vellum_java_shim>
                   -cp ${VELLUM_JAVA_CLASSPATH}:${java_test_runtime_jars} org.junit.runner.JUnitCore ${class})
  set_tests_properties(java.${name} PROPERTIES
    LABELS java TIMEOUT 120
    ENVIRONMENT "${java_env};ANDROID_LOG_FILE=${java_log_dir}/${name}.log;SHARED_DIR=${PROJECT_SOURCE_DIR}/../shared"
    FAIL_REGULAR_EXPRESSION "${VELLUM_JNI_FAIL_REGEX}")
endforeach()

# Native tests with a Java VM in the process, for what no native reaches from Java.
file(GLOB jni_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/jni/*.cpp)
add_executable(vellum_tests_jni ${jni_tests})
target_link_libraries(vellum_tests_jni PRIVATE vellum_test_support vellum_java_headers jnigraphics JNI::JVM
                      GTest::gmock GTest::gtest GTest::gtest_main)
target_compile_definitions(vellum_tests_jni PRIVATE VELLUM_JAVA_CLASSPATH="${VELLUM_JAVA_CLASSPATH}")
add_dependencies(vellum_tests_jni vellum_java vellum_java_tests android_stubs)
# The VM's signal handling comes from the sanitizer defaults built into the test (TestJvm.cpp);
# LeakSanitizer stays on, without the VM's own allocations.
gtest_discover_tests(vellum_tests_jni DISCOVERY_TIMEOUT 60
                     PROPERTIES ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tests/jni/lsan.supp"
                                LABELS jni
                                FAIL_REGULAR_EXPRESSION "${VELLUM_JNI_FAIL_REGEX}")
