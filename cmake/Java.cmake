# Java for the engine's bridge: Debian's default JDK (no other JDK on the machine is picked),
# JNI headers, the launcher for the Java tests and libjvm for native tests that start a VM.
set(VELLUM_JAVA_HOME /usr/lib/jvm/default-java CACHE PATH "The JDK that builds and runs the Java side")
set(ENV{JAVA_HOME} ${VELLUM_JAVA_HOME})
set(JAVA_HOME ${VELLUM_JAVA_HOME})
find_package(Java 17 REQUIRED COMPONENTS Development Runtime)
find_package(JNI REQUIRED COMPONENTS JVM)
include(UseJava)

set(CMAKE_JAVA_COMPILE_FLAGS -encoding UTF-8 -Xlint:all -Werror)

if(BUILD_TESTS)
  find_jar(JUNIT4_JAR NAMES junit4 PATHS /usr/share/java REQUIRED)
  find_jar(HAMCREST_JAR NAMES hamcrest-core PATHS /usr/share/java REQUIRED)
  # A real script engine behind the script-engine tests, which skip without it.
  find_jar(RHINO_JAR NAMES rhino PATHS /usr/share/java)
endif()

# The sanitizer runtime that a plain `java` needs in front of the sanitized library.
if(BUILD_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                  OUTPUT_VARIABLE VELLUM_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS "${VELLUM_ASAN_RUNTIME}")
    message(FATAL_ERROR "clang's AddressSanitizer runtime not found (${VELLUM_ASAN_RUNTIME})")
  endif()
endif()
