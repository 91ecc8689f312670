#ifndef VELLUM_TESTS_SUPPORT_TESTUTF16_H
#define VELLUM_TESTS_SUPPORT_TESTUTF16_H

#include "core/PdfString.h"

#include <string>

// UTF-16 texts of tests (std::u16string) as engine views and back.
inline CPdfStringT<unsigned short> Utf16View(const std::u16string& text)
{
    return CPdfStringT<unsigned short>(reinterpret_cast<const unsigned short*>(text.data()),
                                       static_cast<unsigned>(text.size()));
}

inline std::u16string Utf16Text(const CPdfStringT<unsigned short>& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.Data()), text.Length());
}

// ASCII bytes widened unit by unit.
inline std::u16string Utf16Ascii(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

#endif
