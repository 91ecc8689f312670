#ifndef VELLUM_TESTS_SUPPORT_OBJECTHELPERS_H
#define VELLUM_TESTS_SUPPORT_OBJECTHELPERS_H

#include "core/PdfObject.h"

#include <string>

// Loads one array or dictionary from PDF syntax with a stand-alone loader; null (and the
// parse status in *pStatus) when that fails.
CPdfObject* LoadValue(const std::string& text, int* pStatus = nullptr);

// Structural equality: same types, values, element order and entries.
bool SameValue(const CPdfObject* a, const CPdfObject* b);

// What CPdfObject::Dump writes, captured from the trace log.
std::string DumpText(const CPdfObject* pObject);

#endif
