#include "core/PdfTrace.h"

#include <android/log.h>
#include <stdarg.h>

void PdfTrace(const char* format, ...)
{
    // Formatting is the cost of a trace line: none when the record would be dropped.
    if (!__android_log_is_loggable(ANDROID_LOG_DEBUG, "PdfTrace", ANDROID_LOG_VERBOSE))
        return;
    va_list ap;
    va_start(ap, format);
    __android_log_vprint(ANDROID_LOG_DEBUG, "PdfTrace", format, ap);
    va_end(ap);
}
