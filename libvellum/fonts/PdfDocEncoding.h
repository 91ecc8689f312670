#ifndef VELLUM_FONTS_PDFDOCENCODING_H
#define VELLUM_FONTS_PDFDOCENCODING_H

// PDFDocEncoding byte -> Unicode code point; values without a mapping of their own come back
// unchanged. The context is not used.
unsigned int PdfDocEncodingToUnicode(void* pContext, unsigned int nCode);

// Unicode code point -> PDFDocEncoding byte. A result above 255 means the character has no
// byte; that holds too for the code points whose byte values PDFDocEncoding gives to other
// characters (U+0018-001F, U+0080-009E, U+00A0), so they are never written as those bytes.
unsigned int UnicodeToPdfDocEncoding(void* pContext, unsigned int nCodePoint);

#endif
