#ifndef VELLUM_TESTS_SUPPORT_TESTHEX_H
#define VELLUM_TESTS_SUPPORT_TESTHEX_H

#include <stddef.h>

#include <string>

// Bytes as lower-case hexadecimal digits, two per byte, as openssl and sha*sum print digests.
inline std::string LowerHex(const void* pData, size_t nLength)
{
    static const char kDigits[] = "0123456789abcdef";
    const unsigned char* p = static_cast<const unsigned char*>(pData);
    std::string out;
    for (size_t i = 0; i < nLength; ++i) {
        out += kDigits[p[i] >> 4];
        out += kDigits[p[i] & 15];
    }
    return out;
}

inline std::string LowerHex(const std::string& bytes) { return LowerHex(bytes.data(), bytes.size()); }

#endif
