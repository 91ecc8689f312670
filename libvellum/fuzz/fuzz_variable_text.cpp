// Variable text from the input: /DA, then width, height, alignment and cell width bytes, then
// UTF-16 text (big-endian pairs). Lays out twice, measures, writes the lines with and without
// an embedded fonts set, and runs the written content.
#include "TestResourceManager.h"

#include "annotations/PdfAnnotation.h"
#include "annotations/PdfAppearanceStream.h"
#include "annotations/PdfEmbeddedFontsSet.h"
#include "annotations/PdfVariableText.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfOperatorExecutor.h"
#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Takes one text from layout to drawn content and checks that the stages agree. The default
// appearance sets up a device, Layout fills the run and line tables using it, and WriteTextLines
// turns those tables into operators that an executor runs on a second device. The order matters:
// the layout needs the font set by the default appearance, and the writer needs the finished
// layout. Input refused in the early stages ends the run quietly, while a failure after a good
// layout aborts, except for the statuses allowed with embedded fonts.
const CPdfMatrix kIdentity = {1, 0, 0, 1, 0, 0};

void Check(bool bHolds)
{
    if (!bHolds)
        abort();
}

// Run bytes add up to the buffer, and every line index has a width.
void CheckTables(const CPdfVariableText& text)
{
    unsigned nBytes = 0;
    for (unsigned i = 0; i < text.GetRuns().Size(); ++i) {
        const CPdfVariableText::SRun& run = text.GetRuns()[i];
        // The sign is tested before the cast, as a negative line would otherwise turn into a huge
        // unsigned number.
        Check(run.nBytes >= 0 && run.nLine >= 0 && static_cast<unsigned>(run.nLine) < text.GetLineCount());
        nBytes += static_cast<unsigned>(run.nBytes);
    }
    Check(nBytes == text.GetCodeLength());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* pEnd = static_cast<const uint8_t*>(memchr(data, 0, size));
    // The count starts at the zero byte itself, so 5 means that byte plus the four parameter
    // bytes; the text after them may be empty.
    if (!pEnd || static_cast<size_t>(data + size - pEnd) < 5)
        return 0;
    std::string da(reinterpret_cast<const char*>(data), static_cast<size_t>(pEnd - data));
    const uint8_t* p = pEnd + 1;
    // Widths run from 0 to 510 and heights from 0 to 63.75: bytes 100 and 50 give 200 by 12.5.
    // Zero sizes are let through on purpose of coverage.
    const float fWidth = static_cast<float>(p[0]) * 2.0f;
    const float fHeight = static_cast<float>(p[1]) / 4.0f;
    const int nAlignment = p[2] % 4;
    const float fCell = static_cast<float>(p[3] % 16);
    std::vector<unsigned short> units;
    // Zero units are left out because a zero ends the text for Layout; the one added after the
    // loop is the terminator. An odd last byte is ignored.
    for (const uint8_t* q = p + 4; q + 1 < data + size; q += 2)
        if (unsigned short c = static_cast<unsigned short>(q[0] << 8 | q[1]))
            units.push_back(c);
    units.push_back(0);

    static CTestResourceManager resources;
    CPdfDocument document(&resources, nullptr, 0);
    CPdfVariableText text(&document);
    if (text.SetDefaultAppearance(da.c_str()) != PDF_OK)
        return 0;
    CPdfRasterDevice device(nullptr, nullptr);
    Check(device.Begin(kIdentity) == PDF_OK);
    if (text.ApplyDefaultAppearance(&device, da.c_str(), fHeight) != PDF_OK)
        return 0;
    for (int nPass = 0; nPass < 2; ++nPass) {
        int status = text.Layout(&device, units.data(), fWidth);
        if (status != PDF_OK) {
            // A failed layout must leave no runs or codes behind, even when an earlier pass had
            // filled them.
            Check(text.GetRuns().Size() == 0 && text.GetCodeLength() == 0);
            return 0;
        }
        CheckTables(text);
    }
    float fWidest = 0, fTotal = 0;
    int nLines = 0;
    text.Measure(fHeight, &fWidest, &fTotal, &nLines);
    Check(nLines >= 0 && (nLines == 0 || static_cast<unsigned>(nLines) <= text.GetLineCount()));

    // Read back from the device, since the size in force is the one left by applying the default
    // appearance.
    const float fSize = device.m_pState->m_fFontSize;
    CPdfAppearanceStream writer;
    Check(writer.BeginText() == PDF_OK);
    Check(CPdfAnnotation::WriteTextLines(&text, &writer, nAlignment, fWidth, fHeight, "Helv", 400, fSize, fCell,
                                         nullptr) == PDF_OK);
    Check(writer.EndText() == PDF_OK && writer.TakeStatus() == PDF_OK);
    // The lines run as content with the text's font resources.
    CPdfRasterDevice target(nullptr, nullptr);
    Check(target.Begin(kIdentity) == PDF_OK);
    CPdfOperatorExecutor executor(&document, &target);
    // Needed before the content runs, so that the font names in it can be looked up.
    executor.SetResources(text.GetFontResources());
    const CPdfAsciiStringBuffer& content = writer.GetContent();
    Check(executor.ProcessData(content.Data(), content.Length(), true) == PDF_OK);

    CPdfAppearanceStream embedded;
    CPdfEmbeddedFontsSet fonts;
    embedded.BeginText();
    // The same layout is written again with a fonts set. Here a font that is not found is an
    // accepted result, and the output is not run.
    int status = CPdfAnnotation::WriteTextLines(&text, &embedded, nAlignment, fWidth, fHeight, "Helv", 400, fSize,
                                                fCell, &fonts);
    Check(status == PDF_OK || status == PDF_ERR_NOT_FOUND || status == PDF_ERR_NO_MEMORY);
    return 0;
}
