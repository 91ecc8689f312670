// Random bytes through the text conversions and name escaping, whose outputs must decode back
// to the input, and as keys into a set checked against a model.
#include "core/PdfMap.h"
#include "core/PdfString.h"
#include "fonts/PdfDocEncoding.h"

#include <set>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <vector>

namespace {

// Turns the same input into UTF-16 units, a name and a series of integer keys, and checks each use
// on its own. The two encodings are undone by small decoders written here, so an error in the
// library's writing shows up as a difference from the input. The set is compared with std::set at
// each lookup and again in a final walk.
void Check(bool ok)
{
    if (!ok)
        abort();
}

// Takes lowercase digits only: 'c' gives 12, but 'A' would give -22, so uppercase escapes would
// fail the comparison.
int HexValue(unsigned char c)
{
    return c <= '9' ? c - '0' : c - 'a' + 10;
}

void CheckTextString(const std::vector<unsigned short>& units)
{
    CPdfStringT<unsigned short> text(units.data(), static_cast<unsigned>(units.size()));
    CPdfByteVector bytes;
    Check(text.ToTextString(bytes) == PDF_OK);
    std::vector<unsigned short> back;
    // FE FF marks big-endian UTF-16; without it each byte is one character. One-byte output that
    // happened to start with FE FF would be misread here and fail.
    if (bytes.Size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        Check(bytes.Size() % 2 == 0);
        for (unsigned i = 2; i + 1 < bytes.Size(); i += 2)
            back.push_back(static_cast<unsigned short>(bytes[i] << 8 | bytes[i + 1]));
    } else {
        for (unsigned i = 0; i < bytes.Size(); ++i)
            back.push_back(static_cast<unsigned short>(PdfDocEncodingToUnicode(nullptr, bytes[i])));
    }
    Check(back == units);
    Check(text.ToUtf8(bytes) == PDF_OK);
    Check(text.ToAscii(bytes) == PDF_OK && bytes.Size() == units.size());
}

void CheckEscapedName(const uint8_t* data, size_t size)
{
    CPdfStringT<char> name(reinterpret_cast<const char*>(data), static_cast<unsigned>(size));
    CPdfByteVector syntax;
    Check(name.ToEscapedName(syntax, false) == PDF_OK);
    std::vector<unsigned char> back;
    for (unsigned i = 0; i < syntax.Size(); ++i) {
        unsigned char c = syntax[i];
        Check(c > 0x20 && c < 0x7F);
        // A bare # always opens an escape, so a literal one must itself be written as #23.
        if (c == '#') {
            Check(i + 2 < syntax.Size());
            back.push_back(static_cast<unsigned char>(HexValue(syntax[i + 1]) << 4 | HexValue(syntax[i + 2])));
            i += 2;
        } else {
            back.push_back(c);
        }
    }
    // The name is expected to end at the first zero byte, so only the input before it has to come
    // back.
    size_t end = 0;
    while (end < size && data[end] != 0)
        ++end;
    Check(back == std::vector<unsigned char>(data, data + end));
}

void CheckSet(const uint8_t* data, size_t size)
{
    CPdfSet<int, CPdfIntOrder> set;
    std::set<int> model;
    for (size_t i = 0; i + 1 < size; i += 2) {
        // Keys run from 0 to 65535; 01 02 gives 258. Repeated keys must be found and are not
        // inserted again.
        int key = data[i] << 8 | data[i + 1];
        bool present = set.Find(key) != nullptr;
        Check(present == (model.count(key) == 1));
        if (!present) {
            Check(set.Insert(key) == PDF_OK);
            model.insert(key);
        }
    }
    auto it = model.begin();
    // The walk must give ascending keys, as the model does, with none missing or left over.
    for (auto* node = set.First(); node; node = set.Next(node), ++it)
        Check(it != model.end() && node->key == *it);
    Check(it == model.end() && set.Count() == model.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned short> units;
    for (size_t i = 0; i + 1 < size; i += 2)
        units.push_back(static_cast<unsigned short>(data[i] | data[i + 1] << 8));
    CheckTextString(units);
    CheckEscapedName(data, size);
    CheckSet(data, size);
    return 0;
}
