#include "core/PdfTrace.h"

#include <android/log.h>
#include <stdarg.h>

void PdfTrace(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    __android_log_vprint(ANDROID_LOG_DEBUG, "PdfTrace", format, ap);
    va_end(ap);
}
