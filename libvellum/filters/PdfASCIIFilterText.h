#ifndef VELLUM_FILTERS_PDFASCIIFILTERTEXT_H
#define VELLUM_FILTERS_PDFASCIIFILTERTEXT_H

// Bytes the ASCII85 and ASCIIHex decoders pass over: NUL, backspace, tab, line feed, form
// feed, carriage return, space and DEL.
inline bool PdfIsSkippedInASCIIFilter(unsigned char c)
{
    return c == 0 || c == 8 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == 127;
}

#endif
