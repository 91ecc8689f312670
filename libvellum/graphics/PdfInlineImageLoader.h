#ifndef VELLUM_GRAPHICS_PDFINLINEIMAGELOADER_H
#define VELLUM_GRAPHICS_PDFINLINEIMAGELOADER_H

#include "core/PdfObjectLoader.h"
#include "core/PdfVector.h"

#include <stddef.h>

class CPdfFilter;
class CPdfOperatorExecutor;
class CPdfRasterDevice;
class CPdfXObjectImage;

// BI ... ID data EI inside content: takes the executor's parser at BI, reads the abbreviated
// dictionary, then the raw data up to EI through the image's filters into an image record,
// draws it and hands the parser back (through its delegate, the executor). Data that fail to
// decode or draw leave the image undrawn without stopping the content.
class CPdfInlineImageLoader : public CPdfObjectLoader, public CPdfObjectLoader::IDelegate {
public:
    // -1000 when it cannot be made.
    static int Create(CPdfOperatorExecutor* pExecutor, CPdfRasterDevice* pDevice, CPdfInlineImageLoader** ppLoader);
    ~CPdfInlineImageLoader() override;

    // Decoding or drawing the data failed: the content goes on, the page is incomplete.
    bool Failed() const { return m_bFailed; }
    CPdfDictionary* GetDictionary() const { return m_pDictionary; }
    // The image record made at ID, or null before.
    const CPdfXObjectImage* GetImage() const { return m_pImage; }

    void OnKeyword(CPdfParser* pParser, const char* pKeyword) override;
    void OnName(CPdfParser* pParser, const char* pName) override;
    void OnInteger(CPdfParser* pParser, int nValue) override;
    void OnReal(CPdfParser* pParser, float fValue) override;
    void OnBoolean(CPdfParser* pParser, int bValue) override;
    void OnNull(CPdfParser* pParser) override;
    void OnString(CPdfParser* pParser, const char* pData, unsigned nLength) override;
    void OnArrayBegin(CPdfParser* pParser) override;
    void OnArrayEnd(CPdfParser* pParser) override;
    void OnDictionaryBegin(CPdfParser* pParser) override;
    void OnDictionaryEnd(CPdfParser* pParser) override;
    void OnData(CPdfParser* pParser, const unsigned char* pData, unsigned nLength, int bLast) override;
    void OnProcedureBegin(CPdfParser* pParser) override;
    void OnProcedureEnd(CPdfParser* pParser) override;
    CPdfObject* TakeObject() override { return nullptr; }
    void OnObjectLoaded(CPdfObjectLoader* pLoader, CPdfParser* pParser) override;

    // Bytes collected before they go to the filters together.
    static const size_t kPieceSize = 4096;
    // Colour-space arrays inside arrays expanded at most this deep.
    static const int kMaxColorSpaceDepth = 8;

private:
    enum State { kKey, kValue, kAfterID, kData, kAfterE, kDone };

    CPdfInlineImageLoader(CPdfOperatorExecutor* pExecutor, CPdfRasterDevice* pDevice, CPdfDictionary* pDictionary);
    // Stores the value under the full name of the pending key (dropped for unknown keys).
    void StoreValue(CPdfParser* pParser, CPdfObject* pValue);
    void BeginData(CPdfParser* pParser);
    int CreateFilters();
    int AddFilter(CPdfObject* pName, CPdfObject* pParams);
    int ExpandColorSpace(CPdfObject* pValue, int nDepth);
    void DataByte(CPdfParser* pParser, unsigned char c);
    void Push(CPdfParser* pParser, unsigned char c);
    // The collected piece through the chain; with bLast the end of the data.
    void Flush(CPdfParser* pParser, bool bLast);
    int RunChain(const unsigned char* pData, size_t nLength, bool bLast);

    State m_nState = kKey;
    char m_key[20] = {0};
    CPdfDictionary* m_pDictionary;
    CPdfObjectLoader* m_pNested = nullptr;
    CPdfOperatorExecutor* m_pExecutor;
    CPdfRasterDevice* m_pDevice;
    CPdfXObjectImage* m_pImage = nullptr;
    bool m_bWhiteSpace = false;
    bool m_bFailed = false;
    // Filters in /Filter order; a drained stage is released and its slot cleared.
    CPdfVector<CPdfFilter*, 4> m_filters;
    unsigned char m_piece[kPieceSize];
    size_t m_nPiece = 0;
};

#endif
