#ifndef VELLUM_TESTS_SUPPORT_TESTJPX_H
#define VELLUM_TESTS_SUPPORT_TESTJPX_H

#include "TestPnm.h"

#include <string>

// Whether opj_compress and opj_decompress can be run.
bool OpenJpegToolsAvailable();
// The picture compressed by opj_compress with the options (the extension, jp2 or j2k, chooses
// the format); the raw input (-F) for four components. Empty when the tool fails.
std::string CompressWithOpenJpeg(const SPnmImage& p, const std::string& extension, const std::string& options);

// opj_decompress's picture of the codestream at the reduce factor; four components come as raw
// planes of the reduced size of full (the tool writes no PAM). Empty when the tool fails.
SPnmImage DecompressWithOpenJpeg(const std::string& codestream, const std::string& extension, int nFactor,
                                 const SPnmImage& full);

#endif
