// Bytes through the modified UTF-8 check and the one-unit-per-byte widening that Java strings
// of file bytes take, through the text-string decoding of file names, and the same bytes as
// UTF-16 units through the UTF-8 copy that paths and passwords take; each checked against a
// decoder of its own and against ICU.
#include "fonts/PdfDocEncoding.h"
#include "jni/JniStrings.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

// Modified UTF-8 read the long way: the lead's leading one bits give the sequence length.
bool ReferenceIsModifiedUtf8(const uint8_t* data, size_t size)
{
    size_t i = 0;
    while (i < size) {
        int ones = 0;
        while (ones < 8 && (data[i] & (0x80 >> ones)))
            ++ones;
        if (data[i] == 0 || ones == 1 || ones > 3)
            return false;
        size_t length = ones == 0 ? 1 : static_cast<size_t>(ones);
        if (i + length > size)
            return false;
        for (size_t k = 1; k < length; ++k)
            if (data[i + k] < 0x80 || data[i + k] > 0xBF)
                return false;
        i += length;
    }
    return true;
}

void CheckBytes(const uint8_t* data, size_t size)
{
    Check(IsModifiedUtf8(data, size) == ReferenceIsModifiedUtf8(data, size));
    CPdfVector<jchar, 64> units;
    Check(WidenBytes(data, size, units) == 0 && units.Size() == size);
    for (size_t i = 0; i < size; ++i)
        Check(units[static_cast<unsigned>(i)] == data[i]);
}

// ICU's decoding of the bytes in the named charset; false where ICU refuses them (a lone
// surrogate) or substitutes.
bool IcuDecode(const char* charset, const uint8_t* data, size_t size, std::vector<UChar>& units)
{
    units.assign(size + 1, 0);
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset, &error);
    if (U_FAILURE(error))
        abort();
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    int32_t n = ucnv_toUChars(converter, units.data(), static_cast<int32_t>(units.size()),
                              reinterpret_cast<const char*>(data), static_cast<int32_t>(size), &error);
    ucnv_close(converter);
    if (U_FAILURE(error))
        return false;
    units.resize(static_cast<size_t>(n));
    return true;
}

bool IsPdfDocOnlyByte(uint8_t b)
{
    return (b >= 0x18 && b <= 0x1F) || (b >= 0x80 && b <= 0x9E) || b == 0xA0;
}

// After FE FF: big-endian units, an odd last byte dropped, and as ICU reads them where it
// reads them at all. Otherwise Latin-1 as ICU reads it, but for the bytes PDFDocEncoding
// gives other characters.
void CheckPdfText(const uint8_t* data, size_t size)
{
    CPdfVector<jchar, 64> units;
    Check(DecodePdfText(data, size, units) == 0);
    if (size > 1 && data[0] == 0xFE && data[1] == 0xFF) {
        const size_t pairs = (size - 2) / 2;
        Check(units.Size() == pairs);
        for (size_t i = 0; i < pairs; ++i)
            Check(units[static_cast<unsigned>(i)] == (data[2 + 2 * i] << 8 | data[3 + 2 * i]));
        std::vector<UChar> reference;
        if (IcuDecode("UTF-16BE", data + 2, 2 * pairs, reference)) {
            Check(reference.size() == pairs);
            for (size_t i = 0; i < pairs; ++i)
                Check(units[static_cast<unsigned>(i)] == reference[i]);
        }
        return;
    }
    std::vector<UChar> latin1;
    Check(IcuDecode("ISO-8859-1", data, size, latin1));
    Check(units.Size() == size && latin1.size() == size);
    for (size_t i = 0; i < size; ++i) {
        const jchar unit = units[static_cast<unsigned>(i)];
        if (!IsPdfDocOnlyByte(data[i]))
            Check(unit == latin1[i]);
        else
            Check(unit == PdfDocEncodingToUnicode(nullptr, data[i]) && unit >= 0x100);
    }
}

void CheckUnits(const uint8_t* data, size_t size)
{
    std::vector<jchar> units(size / 2);
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<jchar>(data[2 * i] | data[2 * i + 1] << 8);
    CPdfByteVector out;
    int status = Utf16ToUtf8(units.data(), units.size(), out);

    bool hasZero = false;
    for (jchar u : units)
        hasZero |= u == 0;
    UErrorCode error = U_ZERO_ERROR;
    int32_t needed = 0;
    std::vector<char> reference(units.size() * 3 + 1);
    u_strToUTF8(reference.data(), static_cast<int32_t>(reference.size()), &needed,
                reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()), &error);
    if (hasZero || U_FAILURE(error)) {
        Check(status == -999);
        return;
    }
    Check(status == 0);
    Check(out.Size() == static_cast<unsigned>(needed) + 1 && out[out.Size() - 1] == 0);
    for (int32_t i = 0; i < needed; ++i)
        Check(out[static_cast<unsigned>(i)] == static_cast<unsigned char>(reference[static_cast<size_t>(i)]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckBytes(data, size);
    CheckPdfText(data, size);
    CheckUnits(data, size);
    return 0;
}
