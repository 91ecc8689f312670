/*
 * Opens a PDF held in a string through an in-memory file, takes object 4 as the resources and runs
 * the given content string on a raster device. FuzzCheck turns each broken expectation into an
 * abort, which a fuzzer reports as a crash. A file that does not open is skipped, but once it
 * opens object 4 must load, so the caller has to build the PDF around a dictionary there.
 */
#ifndef VELLUM_FUZZ_FUZZXOBJECTPAGE_H
#define VELLUM_FUZZ_FUZZXOBJECTPAGE_H

// A page whose resources (object 4) name random XObjects, its content run on a 32x32 bitmap:
// every input ends with a status and leaves the device's states as it found them.
#include "TestBufferFile.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "graphics/PdfOperatorExecutor.h"
#include "raster/PdfRasterDevice.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

inline void FuzzCheck(bool ok)
{
    if (!ok)
        abort();
}

inline void FuzzRunXObjectPage(const std::string& pdf, const char* pContent)
{
    CTestBufferFile* pFile = CTestBufferFile::Create(pdf);
    if (!pFile)
        return;
    CPdfDocument document(nullptr, nullptr, 16u << 20);
    if (document.Open(pFile, 0) == PDF_OK) {
        CPdfIndirectObject object(&document);
        FuzzCheck(document.LoadObject(4, 0, &object) == PDF_OK);
        std::vector<uint32_t> pixels(32 * 32, 0);
        CPdfBitmap bitmap = {pixels.data(), 32, 32};
        CPdfRasterDevice device(&bitmap, nullptr);
        FuzzCheck(device.Begin({1, 0, 0, -1, 0, 32}) == PDF_OK);
        CPdfGraphicsState* pBase = device.m_pState;
        FuzzCheck(device.BeginContent() == PDF_OK);
        {
            CPdfOperatorExecutor executor(&document, &device);
            executor.SetResources(static_cast<CPdfDictionary*>(object.GetObject()));
            // Zero and negative results pass, so failing content is accepted; a positive one
            // aborts.
            FuzzCheck(executor.ProcessData(pContent, strlen(pContent), true) <= 0);
            CPdfGraphicsState* pTop = device.m_pState;
            // Content may leave saved states open, yet only the one BeginContent added may remain
            // above pBase here.
            FuzzCheck(pTop && pTop->m_pPrevious == pBase);
        }
        device.EndContent();
        FuzzCheck(device.m_pState == pBase);
    }
    pFile->Release();
}

#endif
