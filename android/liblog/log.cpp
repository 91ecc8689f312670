// liblog stand-in: one line per record, "P/TAG: text", to stderr or to the file named by
// ANDROID_LOG_FILE. A sink installed by a test receives the records instead. Records below the
// minimum priority go nowhere.

#include <android/log.h>
#include <android_host/log_capture.h>

#include <atomic>
#include <mutex>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Guards the sink and its context as a pair, and is held while a record is written so that lines
// of different threads do not mix.
std::mutex g_lock;
android_log_sink g_sink = nullptr;
void* g_sinkContext = nullptr;
// ANDROID_LOG_DEFAULT means that no minimum is set; each query then falls back on its own
// default_prio.
std::atomic<int32_t> g_minimum{ANDROID_LOG_DEFAULT};

char PriorityLetter(int prio)
{
    // Indexed by priority: 2 gives 'V', 6 gives 'E', and the two values below verbose give '?'.
    static const char kLetters[] = "??VDIWEFS";
    return (prio >= 0 && prio <= ANDROID_LOG_SILENT) ? kLetters[prio] : '?';
}

// Writes the record as one line: a text ending in newlines loses them, one is added.
void WriteLine(FILE* out, int prio, const char* tag, const char* text)
{
    size_t len = strlen(text);
    while (len > 0 && text[len - 1] == '\n')
        --len;
    fprintf(out, "%c/%s: %.*s\n", PriorityLetter(prio), tag, (int)len, text);
    fflush(out);
}

}  // namespace

extern "C" void android_log_set_sink(android_log_sink sink, void* context)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_sink = sink;
    g_sinkContext = context;
}

extern "C" int32_t __android_log_set_minimum_priority(int32_t priority)
{
    return g_minimum.exchange(priority);
}

extern "C" int __android_log_is_loggable(int prio, const char* tag, int default_prio)
{
    (void)tag;
    int32_t minimum = g_minimum.load();
    return prio >= (minimum == ANDROID_LOG_DEFAULT ? default_prio : minimum);
}

extern "C" int __android_log_write(int prio, const char* tag, const char* text)
{
    // With no minimum set, verbose is the limit, so priorities 0 and 1 are dropped. A dropped
    // record returns 0, a delivered one 1.
    if (!__android_log_is_loggable(prio, tag, ANDROID_LOG_VERBOSE))
        return 0;
    if (!tag)
        tag = "";
    if (!text)
        text = "";
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_sink) {
        // Called with g_lock held, so a sink must not log or replace the sink itself: the mutex is
        // not recursive.
        g_sink(g_sinkContext, prio, tag, text);
        return 1;
    }
    const char* path = getenv("ANDROID_LOG_FILE");
    if (path && *path) {
        // Opened for each record, so a changed variable counts from the next one. If the file
        // cannot be opened, the record goes to stderr.
        FILE* f = fopen(path, "a");
        if (f) {
            WriteLine(f, prio, tag, text);
            fclose(f);
            return 1;
        }
    }
    WriteLine(stderr, prio, tag, text);
    return 1;
}

extern "C" int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap)
{
    char small[1024];
    va_list copy;
    // The first vsnprintf uses up its argument list; the copy keeps ap intact for the second pass.
    va_copy(copy, ap);
    int n = vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0)
        return -1;
    // n leaves out the terminator: 1023 characters still fit, 1024 go to the heap.
    if ((size_t)n < sizeof small)
        return __android_log_write(prio, tag, small);
    char* big = (char*)malloc((size_t)n + 1);
    if (!big)
        return -1;
    vsnprintf(big, (size_t)n + 1, fmt, ap);
    int rc = __android_log_write(prio, tag, big);
    free(big);
    return rc;
}

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int rc = __android_log_vprint(prio, tag, fmt, ap);
    va_end(ap);
    return rc;
}
