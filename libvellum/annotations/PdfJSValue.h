#ifndef VELLUM_ANNOTATIONS_PDFJSVALUE_H
#define VELLUM_ANNOTATIONS_PDFJSVALUE_H

#include "core/PdfString.h"

// Script literals as the engine reports them.

// The text a literal stands for: a double-quoted string with its escapes undone, anything else
// copied as it is. -999 (traced) for an escape no engine writes.
int ParseJSValue(const CPdfStringT<unsigned short>& literal, CPdfStringBuffer* pText);
// Script truthiness of a result code.
bool IsJSValueTrue(const CPdfStringT<unsigned short>& literal);
// A decimal number with optional fraction and exponent, or null, false, true; -999 otherwise.
int ParseJSNumber(const CPdfStringT<unsigned short>& literal, double* pValue);

#endif
