#ifndef VELLUM_TESTS_SUPPORT_TESTPEERRENDER_H
#define VELLUM_TESTS_SUPPORT_TESTPEERRENDER_H

#include "RasterScript.h"
#include "TestTool.h"

#include <string>

// Page 0 of a PDF file drawn by vellum-tool render (options appended), read back from its PPM;
// the run in *pRun.
SRgbImage RenderPdfWithTool(const std::string& pdf, const std::string& options, SToolRun* pRun = nullptr);
// Page 1 of the file drawn by a peer at the resolution; empty when the peer fails.
// mutool: 8 bits of anti-aliasing, no colour management.
SRgbImage RenderPdfWithMutool(const std::string& pdf, int nDpi);
// pdftoppm over the crop box, without annotations.
SRgbImage RenderPdfWithPdftoppm(const std::string& pdf, int nDpi);
// Ghostscript's 24-bit device with 4 bits of graphics anti-aliasing.
SRgbImage RenderPdfWithGs(const std::string& pdf, int nDpi);

#endif
