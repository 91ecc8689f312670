#ifndef VELLUM_FILTERS_PDFWIPE_H
#define VELLUM_FILTERS_PDFWIPE_H

#include <stddef.h>

// Overwrites secret bytes (passwords, keys, key schedules, cipher and digest states) with zeros
// in a way the compiler may not drop as a dead store, so they do not linger in freed memory.
void PdfWipe(void* data, size_t length);

#endif
