/*
 * Feeds CMap programs to the parser and reads single codes back in a form that tests can compare.
 * The two program builders wrap a test's blocks in a CMap frame, RunCMapProgram parses such text
 * into a map, and ReadOne decodes one code from bytes that HexBytes can supply. No state is kept
 * between calls.
 */
#include "CMapTestSupport.h"

#include "fonts/PdfCMapParser.h"

#include <stdlib.h>

// Stops at the first non-zero status, or after the chunk marked as last. With nChunk 1000, 2500
// bytes go in as 1000, 1000 and 500. An empty program still makes one call, with length 0 and
// bLast set. nChunk must be above 0, or a non-empty program never advances.
int RunCMapProgram(const std::string& program, CPdfGenericCMap* pCMap, CPdfDocument* pOwner, size_t nChunk)
{
    CPdfCMapParser parser(pOwner, pCMap);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(program.data());
    size_t nLeft = program.size();
    for (;;) {
        size_t n = nLeft < nChunk ? nLeft : nChunk;
        bool bLast = n == nLeft;
        int status = parser.Feed(p, n, bLast);
        if (status != 0 || bLast)
            return status;
        p += n;
        nLeft -= n;
    }
}

SReadResult ReadOne(const CPdfCMap& cmap, const std::string& bytes)
{
    SReadResult result;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // A recognisable start value exposes a ReadCode that returns a position without storing a
    // value.
    unsigned int value = 0xDEADBEEF;
    const unsigned char* next = nullptr;
    CPdfCodePointList sequence;
    // Only the generic map's ReadCode takes a list for several characters, so the dynamic type
    // selects the call.
    if (const auto* generic = dynamic_cast<const CPdfGenericCMap*>(&cmap))
        next = generic->ReadCode(p, static_cast<unsigned>(bytes.size()), &value, &sequence);
    else
        next = cmap.ReadCode(p, static_cast<unsigned>(bytes.size()), &value);
    if (!next)
        return result;
    result.value = value;
    result.nBytes = static_cast<unsigned>(next - p);
    if (value == CPdfGenericCMap::kSeveralCharacters)
        result.sequence.assign(sequence.Data(), sequence.Data() + sequence.Size());
    return result;
}

std::string HexBytes(const std::string& hex)
{
    std::string out;
    // Digits are taken in pairs, so a trailing odd digit is dropped and a space would shift the
    // pairs.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

std::string ToUnicodeProgram(const std::string& blocks, const std::string& codespace)
{
    // The range count is fixed at 1, so codespace should hold a single pair of bounds.
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
           "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
           "1 begincodespacerange\n" +
           codespace + "\nendcodespacerange\n" + blocks +
           "\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

std::string EncodingProgram(const std::string& blocks, const std::string& wmode, const std::string& codespace)
{
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "/CMapName /Test-H def\n" +
           (wmode.empty() ? std::string() : "/WMode " + wmode + " def\n") + "1 begincodespacerange\n" + codespace +
           "\nendcodespacerange\n" + blocks + "\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}
