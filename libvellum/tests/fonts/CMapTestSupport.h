#ifndef VELLUM_TESTS_FONTS_CMAPTESTSUPPORT_H
#define VELLUM_TESTS_FONTS_CMAPTESTSUPPORT_H

#include "fonts/PdfCMap.h"

#include <string>
#include <vector>

class CPdfDocument;

// Runs a CMap program into the map, in chunks of nChunk bytes; the run's status.
int RunCMapProgram(const std::string& program, CPdfGenericCMap* pCMap, CPdfDocument* pOwner = nullptr,
                   size_t nChunk = 1000);

// The value ReadCode gives for the code of these bytes (-1 when it reads nothing) and how many
// bytes it took.
struct SReadResult {
    long long value = -1;
    unsigned nBytes = 0;
    std::vector<unsigned> sequence;
};
SReadResult ReadOne(const CPdfCMap& cmap, const std::string& bytes);

// Bytes from hex text ("8140").
std::string HexBytes(const std::string& hex);

// The usual frame of a ToUnicode program around its blocks.
std::string ToUnicodeProgram(const std::string& blocks, const std::string& codespace = "<0000> <FFFF>");
// An encoding program: the blocks, and "/WMode N def" unless wmode is empty.
std::string EncodingProgram(const std::string& blocks, const std::string& wmode = "0",
                            const std::string& codespace = "<0000> <FFFF>");

#endif
