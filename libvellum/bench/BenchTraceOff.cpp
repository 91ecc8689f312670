// Linked into every benchmark program: the engine's debug trace is off while benchmarks run, so
// that no trace line is formatted, timed or printed.
#include <android/log.h>

namespace {

const int kTraceOff = (__android_log_set_minimum_priority(ANDROID_LOG_INFO), 0);

}  // namespace
