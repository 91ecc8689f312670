#ifndef VELLUM_ANNOTATIONS_PDFANNOTATION_H
#define VELLUM_ANNOTATIONS_PDFANNOTATION_H

#include "core/PdfGeometry.h"
#include "core/PdfSerializable.h"
#include "core/PdfVector.h"

#include <stddef.h>
#include <stdint.h>

class CPdfAppearanceStream;
class CPdfArray;
class CPdfContentPage;
class CPdfDictionary;
class CPdfDocument;
class CPdfMarkupAnnotation;
class CPdfObject;
class CPdfRasterDevice;
class CPdfEmbeddedFontsSet;
class CPdfVariableText;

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
    PDF_ANNOT_FLAG_LOCKEDCONTENTS = 0x200,
};

// /BS /S styles.
enum : int {
    PDF_BORDER_SOLID = 0,
    PDF_BORDER_DASHED = 1,
    PDF_BORDER_BEVELED = 2,
    PDF_BORDER_INSET = 3,
    PDF_BORDER_UNDERLINE = 4,
};

class CPdfAnnotation;
// Makes the class of one factory row, with the row's type number.
typedef CPdfAnnotation* (*PdfAnnotationCreator)(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration);

// Zero-terminated UTF-16 texts as the annotation keeps them; null for none.
typedef unsigned short PdfAnnotationChar;

// One annotation of a page: the entries every annotation dictionary shares, its stored
// appearance and the date stamp of its edits. The classes of the annotation types derive from it.
class CPdfAnnotation : public CPdfSerializable {
public:
    // ---- factory ----
    // The annotation object n g, of the class its /Subtype names; on failure nothing is handed out.
    static int CreateFromObject(CPdfDocument* pDocument, int nNumber, int nGeneration, CPdfAnnotation** ppAnnotation);
    // An annotation dictionary, also one written directly into /Annots (object number 0: it
    // has no object of its own yet).
    static int CreateFromDictionary(CPdfDocument* pDocument, CPdfDictionary* pDictionary, int nNumber, int nGeneration,
                                    CPdfAnnotation** ppAnnotation);
    // A new, empty annotation of the type with a reserved object number: -993 without an edit
    // state, -996 for the Java side's "no class" number, -997 for a type that cannot be made.
    static int CreateNew(int nType, CPdfDocument* pDocument, CPdfAnnotation** ppAnnotation);
    static int CreateNewInRect(int nType, CPdfDocument* pDocument, const CPdfPoint& a, const CPdfPoint& b,
                               CPdfAnnotation** ppAnnotation);
    // The class of a factory row, installed by the class's own code (and by tests); the row's
    // previous creator. Rows without one make unsupported annotations. -996 for no such row.
    static int InstallCreator(int nType, PdfAnnotationCreator pCreator, PdfAnnotationCreator* pPrevious);
    // The type number of a /Subtype name (exact comparison), -1 for a name without a row.
    static int TypeOfSubtype(const char* pSubtype);
    // The /Subtype name of a type number, null outside 0..23.
    static const char* SubtypeName(int nType);

    CPdfAnnotation(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration);

    // ---- virtual slots ----
    // Writes a modified annotation into the pending update; 0 when unmodified.
    int Serialize() override;
    // Discards the edits and reads the stored object again (a never-saved one keeps its box).
    int Reload() override;
    // true stamps /M with the local time, unless tracking is suppressed.
    void SetModified(bool bModified) override;
    // Frees what was loaded; the rectangle, object number and both byte flags stay.
    virtual void Clear();
    // Reads the members from the annotation dictionary; the first failure ends it.
    virtual int OnLoad(CPdfDictionary* pDictionary);
    // The rectangle of the two points; marks modified. -996 for a corner that is not finite.
    virtual int InitFromPoints(const CPdfPoint& a, const CPdfPoint& b);
    // Writes the annotation's keys into a copy of its stored dictionary (empty when new).
    virtual int OnSerialize(CPdfDictionary* pDictionary);
    // After SetRect changed the rectangle; the old corners.
    virtual int OnBoxChanged(const CPdfPoint& oldLowerLeft, const CPdfPoint& oldUpperRight);
    // An unmodified annotation with /AP and no appearance content draws its stored appearance.
    virtual bool UsesOriginalAppearance() const;
    // Loading reads /BS before /Border.
    virtual bool SupportsBorderStyle() const { return false; }
    virtual int WriteModificationDate(CPdfDictionary* pDictionary);
    // Inside the box for the page rotation, edges included.
    virtual bool HitTest(const CPdfPoint& point, float fTolerance, int nRotation) const;
    virtual CPdfMarkupAnnotation* AsMarkup() { return nullptr; }
    virtual int SetColorRGB(uint8_t r, uint8_t g, uint8_t b);
    virtual int SetContents(const PdfAnnotationChar* pText);
    // -996 for a width or radius that is negative or not finite; nothing changes then.
    virtual int SetBorder(float fHorizontalRadius, float fVerticalRadius, float fWidth);
    // The border's dash array (none: solid); -996 for a value that is negative or not finite.
    int SetBorderDash(const float* pValues, unsigned nCount);
    // Draws the appearance for the mode (0 normal, 1 rollover, 2 down) onto the device.
    virtual int GenerateAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation);
    virtual CPdfVariableText* GetVariableText() { return nullptr; }

    // ---- texts, flags, colour ----
    int SetAppearanceState(const char* pName);
    // Replaces a text member (contents, the markup title); marks modified only on a change.
    int AssignText(const PdfAnnotationChar* pText, PdfAnnotationChar** ppMember);
    // All of /F at once; marks modified only on a change.
    void SetFlags(int nFlags);
    void SetHidden(bool b) { SetFlag(PDF_ANNOT_FLAG_HIDDEN, b); }
    void SetPrint(bool b) { SetFlag(PDF_ANNOT_FLAG_PRINT, b); }
    void SetNoView(bool b) { SetFlag(PDF_ANNOT_FLAG_NOVIEW, b); }
    void SetLocked(bool b) { SetFlag(PDF_ANNOT_FLAG_LOCKED, b); }
    void SetLockedContents(bool b) { SetFlag(PDF_ANNOT_FLAG_LOCKEDCONTENTS, b); }
    bool IsVisible() const;
    // 0xAARRGGBB of /C; 0 without a colour of 1, 3 or 4 components.
    uint32_t GetColorRGB() const { return ColorToARGB(m_color); }
    // 0xAARRGGBB of colour components (gray, RGB, CMYK) clamped to 0..1; 0 for another count.
    static uint32_t ColorToARGB(const CPdfVector<float, 4>& color);
    static void ARGBToComponents(uint32_t nRGB, float* pComponents);
    const char* GetColorSpaceName() const { return GetColorSpaceNameForCount(m_color.Size()); }
    static const char* GetColorSpaceNameForCount(unsigned nCount);
    // The page index of the page reference; -1 (logged) when it cannot be found.
    int GetPageNumber() const;
    int GetPageRotation(int* pRotation) const;

    // ---- writing helpers for the classes ----
    // A new compressed stream in the update, recorded as /N of the appearance dictionary.
    int AddAppearanceStream(CPdfDictionary* pStreamDictionary, const void* pData, size_t nLength, int* pNumber,
                            int* pGeneration);
    static int WriteNormalAppearance(CPdfDictionary* pDictionary, int nNumber, int nGeneration);
    // FE FF and the code units high byte first.
    static int SetTextString(CPdfDictionary* pDictionary, const char* pKey, const PdfAnnotationChar* pText);
    // UTF-16 after FE FF, else PDFDocEncoding; null without memory.
    static PdfAnnotationChar* DecodeTextString(const char* pBytes, size_t nLength);
    static int ReadRealArray(CPdfDocument* pDocument, CPdfArray* pArray, CPdfVector<float, 4>* pValues);
    // /QuadPoints, whole quadrilaterals only (entries after the last multiple of 8 are passed
    // over); absent or not an array: none. -996 for an entry that is not a number.
    int ReadQuadPoints(CPdfDictionary* pDictionary, CPdfVector<CPdfQuadrilateral, 10>* pQuads) const;
    static int WriteQuadPoints(CPdfDictionary* pDictionary, const CPdfVector<CPdfQuadrilateral, 10>& quads);
    // Line endings shared by lines and free text.
    static const char* LineEndingName(int nEnding);
    static int ParseLineEnding(const char* pName);
    // The path of a line ending of size s, origin at the line's end and x pointing away from the
    // line; filling or stroking it is the caller's.
    static int WriteLineEndingPath(CPdfAppearanceStream* pStream, int nEnding, float s);
    // Writes the laid-out lines into the writer's open text object, which the caller has moved
    // to the first line's start: alignment 0 left, 1 centred, 2 right in the available width;
    // lines fLineHeight apart; with a cell width each code centred in its cell; the codes as
    // glyphs of the fonts set when one is given, else for the variable text's font resource.
    static int WriteTextLines(CPdfVariableText* pText, CPdfAppearanceStream* pWriter, int nAlignment,
                              float fAvailableWidth, float fLineHeight, const char* fontName, int nWeight, float fSize,
                              float fCellWidth, CPdfEmbeddedFontsSet* pFonts);

    // ---- geometry and appearance placement ----
    int SetRect(float x1, float y1, float x2, float y2);
    // The box as seen on a page of that rotation: NoRotate annotations turn about their
    // upper-left corner.
    void GetBoundingBox(int nRotation, CPdfPoint* pLowerLeft, CPdfPoint* pUpperRight) const;
    // The inverse of GetBoundingBox.
    int SetBoundingBox(int nRotation, const CPdfPoint& a, const CPdfPoint& b);
    int DrawAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation)
    {
        return GenerateAppearance(pDevice, nMode, nRotation);
    }
    int DrawOriginalAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation);
    // The /AP entry for the mode (R and D fall back to N), unresolved; null when the stored
    // appearance is not used.
    CPdfObject* GetAppearanceEntry(int nMode) const;
    // The stream an entry draws: a reference, or the current state's of a dictionary of states
    // (direct or referred to). 0 with *pNumber 0 when it names none for the state; -999 for a
    // dictionary of states without a state, or an entry that is neither.
    int ResolveAppearanceStream(CPdfObject* pEntry, int* pNumber, int* pGeneration) const;
    // The matrix placing the appearance stream's form space onto the box; a /BBox without area
    // leaves *pMatrix as the caller set it; -999 for a placement that is not finite.
    int GetAppearanceMatrix(int nNumber, int nGeneration, int nRotation, CPdfMatrix* pMatrix) const;

    // Replaces the stored appearance by a content tree fitted into the box (fit mode 0 stretch,
    // 1 uniform from the lower-left, 2 uniform centred, 3 uniform to the upper or right edge),
    // drawn for a page of that rotation; null removes it. Marks modified.
    int SetAppearanceContent(CPdfContentPage* pContent, int nRotation, int nFitMode);
    CPdfContentPage* GetAppearanceContent() const { return m_pAppearanceContent; }
    int GetAppearanceContentRotation() const { return m_nContentRotation; }
    // Maps the content's root box into the rectangle; false for a root box (or rectangle) that
    // cannot be fitted, which then draws and writes nothing.
    bool GetAppearanceContentMatrix(int nRotation, CPdfMatrix* pMatrix) const;
    int DrawAppearanceContent(CPdfRasterDevice* pDevice, int nRotation);
    // Narrows the device's clip to the rectangle in the current user space, as a generated
    // form's /BBox clips it when saved.
    int ClipToRect(CPdfRasterDevice* pDevice) const;
    // The content as an appearance stream over the rectangle.
    int WriteAppearanceContent(CPdfAppearanceStream* pStream, int nRotation);

    int GetType() const { return m_nType; }
    int GetFlags() const { return m_nFlags; }
    int GetObjectNumber() const { return m_nNumber; }
    int GetGeneration() const { return m_nGeneration; }
    CPdfDocument* GetDocument() const { return m_pDocument; }
    const CPdfRect& GetRect() const { return m_rect; }
    const char* GetAppearanceState() const { return m_pAppearanceState; }
    const PdfAnnotationChar* GetContents() const { return m_pContents; }
    const PdfAnnotationChar* GetName() const { return m_pName; }
    const PdfAnnotationChar* GetModificationDate() const { return m_pModificationDate; }
    float GetBorderWidth() const { return m_fBorderWidth; }
    int GetBorderStyle() const { return m_nBorderStyle; }
    const CPdfVector<float, 4>& GetColor() const { return m_color; }
    const CPdfVector<float, 10>& GetDash() const { return m_dash; }
    // The dictionary as loaded (a deep copy), null for a new annotation.
    CPdfDictionary* GetLoadedDictionary() const { return m_pLoaded; }
    bool HasAppearance() const { return m_pAppearance != nullptr; }
    void SetPage(int nNumber, int nGeneration)
    {
        m_nPageNumber = nNumber;
        m_nPageGeneration = nGeneration;
    }
    int GetPageObjectNumber() const { return m_nPageNumber; }
    int GetPageGeneration() const { return m_nPageGeneration; }
    void SetTrackingSuppressed(bool b) { m_bTrackingSuppressed = b; }
    bool IsTrackingSuppressed() const { return m_bTrackingSuppressed; }
    // Set while the annotation is the one being edited on its page.
    bool m_bEditing = false;

protected:
    ~CPdfAnnotation() override;
    void SetFlag(int nBit, bool bOn);
    // Loads without counting as an edit, whatever the class's OnLoad marks.
    int LoadUntracked(CPdfDictionary* pDictionary);
    // Three components byte / 255.
    static int AssignRGB(CPdfVector<float, 4>* pColor, uint8_t r, uint8_t g, uint8_t b);
    // Sets /Rect as it is, without OnBoxChanged: for classes whose box follows their points.
    void StoreRect(const CPdfRect& rect) { m_rect = rect; }
    // N, D and R of /AP as loaded (references or dictionaries of state references), or null.
    CPdfDictionary* GetAppearanceDictionary() const { return m_pAppearance; }
    // A string entry decoded into the member (replacing it); absent or not a string: untouched.
    int LoadTextEntry(CPdfDictionary* pDictionary, const char* pKey, PdfAnnotationChar** ppMember);

    CPdfDocument* m_pDocument;
    PdfAnnotationChar* m_pContents = nullptr;

private:
    int LoadRect(CPdfDictionary* pDictionary);
    int LoadColor(CPdfDictionary* pDictionary);
    int LoadAppearance(CPdfDictionary* pDictionary);
    int StoreAppearanceEntry(const char* pKey, CPdfObject* pEntry);
    int LoadAppearanceState(CPdfDictionary* pDictionary);
    int LoadTexts(CPdfDictionary* pDictionary);
    int LoadBorder(CPdfDictionary* pDictionary);
    void ReadBorderStyle(CPdfDictionary* pBorderStyle);
    int LoadPage(CPdfDictionary* pDictionary);
    int WriteBorder(CPdfDictionary* pDictionary) const;
    int WriteObject(CPdfDictionary* pDictionary);

    char* m_pAppearanceState = nullptr;
    int m_nType;
    int m_nNumber;
    int m_nGeneration;
    CPdfRect m_rect = {0, 0, 0, 0};
    CPdfVector<float, 4> m_color;
    // /AP as loaded.
    CPdfDictionary* m_pStoredAppearance = nullptr;
    // N, D and R of /AP: references, or dictionaries of state references.
    CPdfDictionary* m_pAppearance = nullptr;
    // The whole dictionary as loaded: saving starts from it, so keys no class knows survive.
    CPdfDictionary* m_pLoaded = nullptr;
    PdfAnnotationChar* m_pName = nullptr;
    PdfAnnotationChar* m_pModificationDate = nullptr;
    int m_nFlags = 0;
    float m_fHorizontalRadius = 0;
    float m_fVerticalRadius = 0;
    float m_fBorderWidth = 1.0f;
    int m_nBorderStyle = PDF_BORDER_SOLID;
    CPdfVector<float, 10> m_dash;
    int m_nPageNumber = 0;
    int m_nPageGeneration = 0;
    bool m_bTrackingSuppressed = false;
    CPdfContentPage* m_pAppearanceContent = nullptr;
    int m_nContentRotation = 0;
    int m_nFitMode = 0;
};

#endif
