#ifndef VELLUM_CORE_PDFPAGETREE_H
#define VELLUM_CORE_PDFPAGETREE_H

class CPdfDictionary;
class CPdfDocument;
class CPdfIndirectObject;

// Walks up /Parent chains at most this far; longer chains are malformed trees.
const unsigned kPdfMaxParentChain = 256;

// The dictionary a loaded object holds (else -999), handed out retained.
int PdfTakeDictionary(CPdfIndirectObject* pObject, CPdfDictionary** ppDict);
// Loads object n g, which must be a dictionary (else -999); handed out retained.
int PdfLoadDictionary(CPdfDocument* pDocument, int nNumber, int nGeneration, CPdfDictionary** ppDict);

// One retained dictionary, released at the end of its scope.
class CPdfDictionaryHolder {
public:
    CPdfDictionaryHolder() = default;
    CPdfDictionaryHolder(const CPdfDictionaryHolder&) = delete;
    CPdfDictionaryHolder& operator=(const CPdfDictionaryHolder&) = delete;
    ~CPdfDictionaryHolder() { Reset(nullptr); }

    CPdfDictionary* Get() const { return m_pDict; }
    CPdfDictionary** Out()
    {
        Reset(nullptr);
        return &m_pDict;
    }
    // Takes over one reference.
    void Reset(CPdfDictionary* pDict);

private:
    CPdfDictionary* m_pDict = nullptr;
};

#endif
