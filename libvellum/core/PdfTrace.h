#ifndef VELLUM_CORE_PDFTRACE_H
#define VELLUM_CORE_PDFTRACE_H

// The engine's one diagnostic output: a debug record tagged "PdfTrace" in the Android log.
// Nothing is added to the text; messages carry their own "\n". Warnings begin "WARNING: ".
// Never pass passwords or keys.
void PdfTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif
