#ifndef VELLUM_ANNOTATIONS_PDFDESTINATION_H
#define VELLUM_ANNOTATIONS_PDFDESTINATION_H

class CPdfArray;
class CPdfDocument;
class CPdfIndirectObject;
class CPdfObject;

// How a destination shows its page; 0 is a cleared record, 1 a name still to be looked up.
enum PdfDestinationKind : int {
    PDF_DEST_EMPTY = 0,
    PDF_DEST_NAMED = 1,
    PDF_DEST_XYZ = 2,
    PDF_DEST_FIT = 3,
    PDF_DEST_FITH = 4,
    PDF_DEST_FITV = 5,
    PDF_DEST_FITR = 6,
    PDF_DEST_FITB = 7,
    PDF_DEST_FITBH = 8,
    PDF_DEST_FITBV = 9,
};

// Bits of the present mask: which view values the destination gave.
enum : int {
    PDF_DEST_HAS_TOP = 1,
    PDF_DEST_HAS_BOTTOM = 2,
    PDF_DEST_HAS_LEFT = 4,
    PDF_DEST_HAS_RIGHT = 8,
    PDF_DEST_HAS_ZOOM = 16,
};

// Where a GoTo, a link or an outline item leads: a name to look up in the document, or a page
// (by reference or by number) with its view. A plain record embedded in its owner; it owns only
// its name bytes.
class CPdfDestination {
public:
    // References followed from one value before it is given up as a loop.
    static const int kMaxReferences = 8;

    CPdfDestination() = default;
    CPdfDestination(const CPdfDestination&) = delete;
    CPdfDestination& operator=(const CPdfDestination&) = delete;
    ~CPdfDestination();

    // Fills the record from a /D or /Dest value; on failure the record is left cleared.
    int Load(CPdfDocument* pDocument, CPdfObject* pValue);
    // Looks the name up in /Names /Dests, then in the catalog's /Dests, and loads the explicit
    // destination found there.
    int LoadNamed(CPdfDocument* pDocument, const char* pName, int nLength);

    // True and the name bytes (no terminator) for a named record.
    bool GetName(const char** ppName, int* pLength) const;
    // True for an explicit destination whose page is given by reference.
    bool GetPageReference(int* pNumber, int* pGeneration) const;
    // True for an explicit destination whose page is given by 0-based number.
    bool GetPageIndex(int* pIndex) const;

    int GetKind() const { return m_nKind; }
    int GetPresentMask() const { return m_nPresentMask; }
    float GetLeft() const { return m_fLeft; }
    float GetTop() const { return m_fTop; }
    float GetRight() const { return m_fRight; }
    float GetBottom() const { return m_fBottom; }
    float GetZoom() const { return m_fZoom; }

    // Back to the state of a new record.
    void Clear();

private:
    int LoadResolved(CPdfObject* pValue, CPdfIndirectObject* pResolver);
    int LoadName(const char* pData, unsigned nLength);
    int LoadExplicit(CPdfArray* pArray, CPdfIndirectObject* pResolver);
    int LoadView(CPdfArray* pArray, const char* pFit, CPdfIndirectObject* pResolver);
    int LoadFromValue(CPdfDocument* pDocument, CPdfObject* pValue);

    int m_nKind = PDF_DEST_EMPTY;
    int m_nPageNumber = 0;
    int m_nPageGeneration = 0;
    int m_nPageIndex = -1;
    char* m_pName = nullptr;
    int m_nNameLength = 0;
    int m_nPresentMask = 0;
    float m_fLeft = 0;
    float m_fTop = 0;
    float m_fRight = 0;
    float m_fBottom = 0;
    float m_fZoom = 0;
};

// Follows references from a value, at most kMaxReferences of them, loading each through the
// resolver: *ppValue gets the first value that is no reference (null for a PDF null). -999 for
// a longer chain, a load failure as it comes.
int PdfFollowReferences(CPdfDocument* pDocument, CPdfObject* pValue, CPdfIndirectObject* pResolver, CPdfObject** ppValue);

#endif
