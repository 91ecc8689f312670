#ifndef VELLUM_FUZZ_FUZZFIELDS_H
#define VELLUM_FUZZ_FUZZFIELDS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// The input split at its zero bytes: texts of PDF objects, then the numbers to try.
inline std::vector<std::string> FuzzFields(const uint8_t* data, size_t size)
{
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            fields.emplace_back();
        else
            fields.back() += static_cast<char>(data[i]);
    }
    return fields;
}

// The last field, taken off the list when there are several, else "": the part of an input
// that follows its object texts.
inline std::string FuzzTakeLast(std::vector<std::string>* pFields)
{
    if (pFields->size() < 2)
        return std::string();
    std::string last = pFields->back();
    pFields->pop_back();
    return last;
}

// A byte as a real around the unit range, with values beyond it on both sides.
inline float FuzzReal(unsigned char byte)
{
    return (static_cast<int>(byte) - 32) / 160.0f;
}

#endif
