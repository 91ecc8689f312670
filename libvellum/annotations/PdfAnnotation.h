#ifndef VELLUM_ANNOTATIONS_PDFANNOTATION_H
#define VELLUM_ANNOTATIONS_PDFANNOTATION_H

#include "core/PdfGeometry.h"
#include "core/PdfSerializable.h"

class CPdfDictionary;
class CPdfDocument;
class CPdfObject;
class CPdfRasterDevice;

// Annotation type numbers, shared with the Java side; -1 for a subtype without a class.
enum PdfAnnotationType : int {
    PDF_ANNOT_UNSUPPORTED = -1,
    PDF_ANNOT_TEXT = 0,
    PDF_ANNOT_LINK = 1,
    PDF_ANNOT_FREETEXT = 2,
    PDF_ANNOT_LINE = 3,
    PDF_ANNOT_SQUARE = 4,
    PDF_ANNOT_CIRCLE = 5,
    PDF_ANNOT_POLYGON = 6,
    PDF_ANNOT_POLYLINE = 7,
    PDF_ANNOT_HIGHLIGHT = 8,
    PDF_ANNOT_UNDERLINE = 9,
    PDF_ANNOT_STRIKEOUT = 10,
    PDF_ANNOT_STAMP = 11,
    PDF_ANNOT_CARET = 12,
    PDF_ANNOT_INK = 13,
    PDF_ANNOT_POPUP = 14,
    PDF_ANNOT_FILEATTACHMENT = 15,
    PDF_ANNOT_SOUND = 16,
    PDF_ANNOT_MOVIE = 17,
    PDF_ANNOT_WIDGET = 18,
    PDF_ANNOT_PRINTERMARK = 19,
    PDF_ANNOT_TRAPNET = 20,
    PDF_ANNOT_WATERMARK = 21,
    PDF_ANNOT_3D = 22,
    PDF_ANNOT_REDACT = 23,
    PDF_ANNOT_NONE = 24,
};

// /F bits the engine reads.
enum : int {
    PDF_ANNOT_FLAG_INVISIBLE = 0x1,
    PDF_ANNOT_FLAG_HIDDEN = 0x2,
    PDF_ANNOT_FLAG_PRINT = 0x4,
    PDF_ANNOT_FLAG_NOROTATE = 0x10,
    PDF_ANNOT_FLAG_NOVIEW = 0x20,
    PDF_ANNOT_FLAG_LOCKED = 0x80,
};

// One annotation of a page: its box, flags and stored appearance (/Rect, /F, /AP, /AS), which is
// what drawing a stored appearance needs. Every /Subtype loads as this class with its type
// number; the classes of the annotation types derive from it.
class CPdfAnnotation : public CPdfSerializable {
public:
    // The annotation object n g; on failure nothing is handed out.
    static int CreateFromObject(CPdfDocument* pDocument, int nNumber, int nGeneration, CPdfAnnotation** ppAnnotation);
    // An annotation dictionary, also one written directly into /Annots (object number 0: it
    // has no object of its own yet).
    static int CreateFromDictionary(CPdfDocument* pDocument, CPdfDictionary* pDictionary, int nNumber, int nGeneration,
                                    CPdfAnnotation** ppAnnotation);
    // The type number of a /Subtype name (exact comparison), -1 for any other.
    static int TypeOfSubtype(const char* pSubtype);
    // The /Subtype name of a type number, null outside 0..23.
    static const char* SubtypeName(int nType);

    CPdfAnnotation(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration);

    int Serialize() override;
    int Reload() override;
    // Reads the members from the annotation dictionary; the first failure ends it.
    virtual int OnLoad(CPdfDictionary* pDictionary);
    // Frees what was loaded; the rectangle, object number and editing lock stay.
    virtual void Clear();
    // An unmodified annotation draws its stored appearance.
    virtual bool UsesOriginalAppearance() const;
    // Inside the box for the page rotation, edges included.
    virtual bool HitTest(const CPdfPoint& point, float fTolerance, int nRotation) const;
    // Draws the appearance for the mode (0 normal, 1 rollover, 2 down) onto the device.
    virtual int GenerateAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation);
    int DrawAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation)
    {
        return GenerateAppearance(pDevice, nMode, nRotation);
    }
    int DrawOriginalAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation);

    // The box as seen on a page of that rotation: NoRotate annotations turn about their
    // upper-left corner.
    void GetBoundingBox(int nRotation, CPdfPoint* pLowerLeft, CPdfPoint* pUpperRight) const;
    // The /AP entry for the mode (R and D fall back to N), unresolved; null when the stored
    // appearance is not used.
    CPdfObject* GetAppearanceEntry(int nMode) const;
    // The matrix placing the appearance stream's form space onto the box; a /BBox without area
    // leaves *pMatrix as the caller set it.
    int GetAppearanceMatrix(int nNumber, int nGeneration, int nRotation, CPdfMatrix* pMatrix) const;

    int GetType() const { return m_nType; }
    int GetFlags() const { return m_nFlags; }
    int GetObjectNumber() const { return m_nNumber; }
    int GetGeneration() const { return m_nGeneration; }
    const CPdfRect& GetRect() const { return m_rect; }
    const char* GetAppearanceState() const { return m_pAppearanceState; }
    void SetPage(int nNumber, int nGeneration)
    {
        m_nPageNumber = nNumber;
        m_nPageGeneration = nGeneration;
    }
    int GetPageNumber() const { return m_nPageNumber; }
    int GetPageGeneration() const { return m_nPageGeneration; }
    // Set while the annotation is the one being edited on its page.
    bool m_bEditing = false;

protected:
    ~CPdfAnnotation() override;
    CPdfDocument* m_pDocument;

private:
    int LoadRect(CPdfDictionary* pDictionary);
    int LoadAppearance(CPdfDictionary* pDictionary);
    int StoreAppearanceEntry(const char* pKey, CPdfObject* pEntry);
    int LoadAppearanceState(CPdfDictionary* pDictionary);

    char* m_pAppearanceState = nullptr;
    int m_nType;
    int m_nNumber;
    int m_nGeneration;
    CPdfRect m_rect = {0, 0, 0, 0};
    // N, D and R of /AP: references, or dictionaries of state references.
    CPdfDictionary* m_pAppearance = nullptr;
    int m_nFlags = 0;
    int m_nPageNumber = 0;
    int m_nPageGeneration = 0;
};

#endif
