#ifndef VELLUM_GRAPHICS_PDFOPERATOREXECUTOR_H
#define VELLUM_GRAPHICS_PDFOPERATOREXECUTOR_H

#include "core/PdfGeometry.h"
#include "core/PdfObjectLoader.h"
#include "core/PdfParser.h"
#include "core/PdfVector.h"
#include "fonts/PdfFontCache.h"
#include "graphics/PdfColorSpaceCache.h"
#include "graphics/PdfRenderBudget.h"
#include "graphics/PdfPatternCache.h"
#include "graphics/PdfShadingCache.h"

#include <stddef.h>

class CPdfDictionary;
class CPdfDocument;
class CPdfInlineImageLoader;
class CPdfObject;
class CPdfRasterDevice;
class CPdfSimpleObject;

// Runs one content stream with one resource dictionary on a drawing device: operands collect
// on a stack as the parser delivers them, and each keyword runs its handler from a fixed
// table. Every non-zero handler status stops the stream; content that cannot be drawn but
// must not stop the page sets the device's incomplete flag instead. A new stream (page, form,
// tile, appearance) takes a new executor; subclasses override OnKeyword and fall back to it.
class CPdfOperatorExecutor : public CPdfParser::IDataHandler, public CPdfObjectLoader::IDelegate {
public:
    typedef CPdfVector<CPdfObject*, 10> COperands;
    // (executor, device, operands in content order, operator name) -> status.
    typedef int (*Handler)(CPdfOperatorExecutor*, CPdfRasterDevice*, COperands&, const char*);
    struct SOperator {
        const char* pName;
        Handler pHandler;
    };
    static const unsigned kOperatorCount = 66;
    // Sorted by strcmp of the names.
    static const SOperator OperatorTable[kOperatorCount];

    // Operands one operator may collect; beyond, the stream stops with -999.
    static const unsigned kMaxOperands = 10000;
    // Saved states one run keeps on the device; further q are only counted (and Q consumes
    // those counts first), since each state may own a page-sized clip mask.
    static const unsigned kMaxSavedStates = 1024;

    // The device's current state's CTM becomes the pattern base matrix.
    CPdfOperatorExecutor(CPdfDocument* pDocument, CPdfRasterDevice* pDevice);
    CPdfOperatorExecutor(const CPdfOperatorExecutor&) = delete;
    CPdfOperatorExecutor& operator=(const CPdfOperatorExecutor&) = delete;
    virtual ~CPdfOperatorExecutor();

    // The resources of the content (not retained; null for none); empties the caches. Answers
    // the fresh resolved-resources dictionary, null when it could not be made.
    CPdfDictionary* SetResources(CPdfDictionary* pResources);
    // One chunk of the content; bLast on the final one. 0 while more is wanted or after a clean
    // end, else the status that stopped the stream; -994 on a device without a state.
    int ProcessData(const void* pData, size_t nLength, bool bLast);
    // A named resource of a category, retained for the caller. ExtGState and Shading entries
    // are loaded once per executor (Shading entries are built once through the shading
    // cache instead, and stay references here). -998 absent, -999 a category that is no dictionary (or an
    // array), -996 a category that is a simple value.
    int GetResource(const char* pCategory, const char* pName, CPdfObject** ppValue);
    int RunOperator(const char* pKeyword);
    void ClearOperands();
    // A recycled simple operand appended for the caller to set; null without memory or room.
    CPdfSimpleObject* PushOperand();

    CPdfDocument* GetDocument() const { return m_pDocument; }
    CPdfRasterDevice* GetDevice() const { return m_pDevice; }
    // A transparency group's executor draws on the group's device.
    void SetDevice(CPdfRasterDevice* pDevice) { m_pDevice = pDevice; }
    CPdfDictionary* GetResources() const { return m_pResources; }
    const CPdfMatrix& GetPatternMatrix() const { return m_patternMatrix; }
    void SetPatternMatrix(const CPdfMatrix& m) { m_patternMatrix = m; }
    CPdfColorSpaceCache* GetColorSpaceCache() { return &m_colorSpaces; }
    CPdfFontCache* GetFontCache() { return &m_fonts; }
    CPdfShadingCache* GetShadingCache() { return &m_shadings; }
    CPdfPatternCache* GetPatternCache() { return &m_patterns; }
    CPdfParser* GetParser() { return &m_parser; }
    int GetCompatibilityDepth() const { return m_nCompatibilityDepth; }
    unsigned GetOperandCount() const { return m_operands.Size(); }
    CPdfRenderScope* GetRenderScope() { return &m_scope; }

    // q and Q within the saved-state bound.
    int SaveState();
    int RestoreState();
    // Content left undrawn: the page reports it once at its end.
    void MarkIncomplete();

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
    void OnObjectLoaded(CPdfObjectLoader* pLoader, CPdfParser* pParser) override;

private:
    // Room for one more operand: -999 at the bound, -1000 without memory. Grows geometrically.
    int ReserveOperand();
    // The operand for a simple event, or null after stopping the parser.
    CPdfSimpleObject* NewOperand(CPdfParser* pParser);
    void StartNested(CPdfParser* pParser, bool bArray);
    // The category dictionary of the resolved resources, copied or loaded on first use.
    int ResolveCategory(const char* pCategory, CPdfDictionary** ppCategory);
    // The rest of the content is skipped: the render budget is spent.
    void Skip(CPdfParser* pParser);
    // BI hands the parser to an inline-image loader until its EI.
    void StartInlineImage(CPdfParser* pParser);
    void EndInlineImage(CPdfParser* pParser);

    CPdfColorSpaceCache m_colorSpaces;
    CPdfFontCache m_fonts;
    CPdfShadingCache m_shadings;
    CPdfPatternCache m_patterns;
    CPdfDocument* m_pDocument;
    CPdfRasterDevice* m_pDevice;
    CPdfParser m_parser;
    COperands m_operands;
    CPdfVector<CPdfSimpleObject*, 10> m_pool;
    int m_nCompatibilityDepth = 0;
    CPdfObjectLoader* m_pNested = nullptr;
    CPdfInlineImageLoader* m_pInlineImage = nullptr;
    CPdfDictionary* m_pResources = nullptr;
    CPdfMatrix m_patternMatrix;
    CPdfDictionary* m_pResolved = nullptr;
    unsigned m_nSavedStates = 0;
    unsigned m_nUncountedSaves = 0;
    CPdfRenderScope m_scope;
    bool m_bSkipping = false;
};

#endif
