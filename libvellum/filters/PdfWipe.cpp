#include "filters/PdfWipe.h"

void PdfWipe(void* data, size_t length)
{
    // Stores through a volatile pointer are observable behaviour and cannot be elided.
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    while (length--)
        *p++ = 0;
}
