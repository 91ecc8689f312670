/*
 * Opens a PDF held in memory and counts, by object number, how often each object is loaded, so
 * that a test can tell a repeated load from a reused result. Loads made through Dictionary count
 * too.
 */
#ifndef VELLUM_TESTS_FONTS_COUNTINGDOCUMENT_H
#define VELLUM_TESTS_FONTS_COUNTINGDOCUMENT_H

#include "TestBufferFile.h"

#include "core/PdfDocument.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"

#include <map>
#include <string>

// A document over bytes that counts the loads of each object.
class CCountingDocument : public CPdfDocument {
public:
    explicit CCountingDocument(const std::string& bytes) : CPdfDocument(nullptr, nullptr, 0)
    {
        m_pFile = CTestBufferFile::Create(bytes);
        // The map is already built when the constructor's body runs, so loads that opening makes
        // through LoadObject are counted as well.
        m_nOpen = Open(m_pFile, 0);
    }
    ~CCountingDocument() override
    {
        // Close the document before giving up the file it reads from.
        Close(true);
        m_pFile->Release();
    }
    int LoadObject(int nNumber, int nGeneration, CPdfIndirectObject* pTarget) override
    {
        ++loads[nNumber];
        return CPdfDocument::LoadObject(nNumber, nGeneration, pTarget);
    }
    // The dictionary of object n, retained.
    CPdfDictionary* Dictionary(int nNumber)
    {
        CPdfIndirectObject object(this);
        if (LoadObject(nNumber, 0, &object) != 0 || !object.GetObject() ||
            object.GetObject()->GetType() != PDF_TYPE_DICTIONARY)
            return nullptr;
        object.GetObject()->Retain();
        return static_cast<CPdfDictionary*>(object.GetObject());
    }
    int m_nOpen = -1;
    std::map<int, int> loads;

private:
    CPdfFile* m_pFile = nullptr;
};

#endif
