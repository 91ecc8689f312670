#ifndef VELLUM_CORE_PDFPAGE_H
#define VELLUM_CORE_PDFPAGE_H

#include "core/PdfGeometry.h"
#include "core/PdfSerializable.h"
#include "core/PdfVector.h"

#include <stddef.h>
#include <stdint.h>

class CPdfAction;
class CPdfAnnotation;
class CPdfArray;
class CPdfDictionary;
class CPdfDocument;
class CPdfObject;
class CPdfOperatorExecutor;
class CPdfRasterDevice;
class CPdfTextBuilder;
class CPdfUpdate;
struct CPdfBitmap;
struct SPdfObjectId;

// One open page: its page object, the attributes that govern its geometry, and its
// annotations; it renders itself onto a drawing device.
class CPdfPage : public CPdfSerializable {
public:
    CPdfPage() = default;

    // The page at a 0-based position of the page tree. -994 when already open, -998 without
    // a catalog or beyond the page count.
    int Open(CPdfDocument* pDocument, int nIndex);
    // Binds the page to a page object without loading it (Reload loads it).
    int OpenObject(CPdfDocument* pDocument, int nNumber, int nGeneration);
    int Close();
    // The document of the last Open (kept after Close: ask IsOpen too); null before one.
    CPdfDocument* GetDocument() const { return m_pDocument; }
    int Reload() override;
    // A modified page writes its annotation list.
    int Serialize() override;
    // Offered every error met while loading; true goes on. This one traces it and stops.
    virtual bool OnWarning(int nStatus);

    bool IsOpen() const { return m_nNumber != 0; }
    int GetObjectNumber() const { return m_nNumber; }
    int GetGeneration() const { return m_nGeneration; }

    // The key's value in the page or its nearest ancestor that has it, retained for the caller.
    int GetInheritedAttribute(const char* pKey, CPdfObject** ppValue);
    // An inherited array of exactly four direct numbers.
    int GetBox(const char* pKey, float* pX1, float* pY1, float* pX2, float* pY2);
    // The crop box clamped into the media box (the media box without, or with an unreadable, crop box).
    int GetCropBox(float* pX1, float* pY1, float* pX2, float* pY2);
    int GetMediaBox(float* pX1, float* pY1, float* pX2, float* pY2);
    int LoadRotation();
    int LoadUserUnit();
    int GetRotation() const { return m_nRotation; }
    float GetUserUnit() const { return m_fUserUnit; }
    const CPdfRect& GetLoadedCropBox() const { return m_cropBox; }
    bool GetRotationMatrix(CPdfMatrix* pMatrix) const;
    int GetContentSize(float* pWidth, float* pHeight);
    // Maps the rotated crop box onto (x, y, width, height) of a y-down device; -999 for a
    // closed page or a crop box without area.
    int MakeTransformMappingContentToRect(CPdfMatrix* pMatrix, float x, float y, float width, float height);
    // The inherited /Resources dictionary, retained; null with 0 when there is none.
    int GetResources(CPdfDictionary** ppResources);

    // Rendering flags.
    enum : unsigned { kRenderContent = 0x1, kRenderAnnotations = 0x2, kRenderClear = 0x4 };
    // Renders onto the bitmap (and text sink, either may be null) through the matrix from page
    // space to pixels.
    int LoadContent(const CPdfMatrix& matrix, CPdfBitmap* pBitmap, CPdfTextBuilder* pTextSink, unsigned nFlags);
    // One pass over the content and then the annotation appearances, every error offered to
    // OnWarning; content left undrawn ends as -989 unless the hook lets it go.
    int Render(CPdfRasterDevice* pDevice, unsigned nFlags);
    // One annotation's appearance for the mode (0 normal, 1 rollover, 2 down) onto a bitmap
    // cleared first (either bitmap or text sink may be null), drawn as on this page, under the
    // document lock. Something left undrawn is offered to OnWarning as -989; -996 for no
    // annotation or another mode, -999 for a page that is not open.
    int LoadAnnotationContent(CPdfAnnotation* pAnnotation, const CPdfMatrix& matrix, CPdfBitmap* pBitmap, int nMode,
                              CPdfTextBuilder* pTextSink);
    // A text or choice widget's scrollable content onto a bitmap filled with the ARGB colour
    // first, its lower-left corner at the origin (the crop box's lower-left corner when null),
    // under the document lock. -996 for an annotation that is no widget or has no scrollable
    // content, -989 when something was left undrawn, -999 for a page that is not open.
    int LoadWidgetScrollableContent(CPdfAnnotation* pAnnotation, const CPdfMatrix& matrix, CPdfBitmap* pBitmap,
                                    uint32_t nFill, const CPdfPoint* pOrigin, CPdfTextBuilder* pTextSink);
    // The streams of a /Contents array through one executor, the final chunk always delivered.
    int RunContentArray(CPdfOperatorExecutor* pExecutor, CPdfArray* pContents);

    // Edits through the pending update. A resource under a category of the page's resources,
    // which the page then has as its own.
    int AddResource(const char* pCategory, const char* pName, CPdfObject* pValue);
    // Several under one category, in one new resources dictionary.
    int AddResources(const char* pCategory, const char* const* ppNames, CPdfObject* const* ppValues, unsigned nCount);
    // A new content stream after the existing content; no bytes do nothing.
    int AppendContent(const void* pData, size_t nLength);
    // A /Contents value as an array of streams the caller owns: a copy of an array (direct or
    // referenced), or an array of the one stream; -996 for anything else.
    int GetContentsArray(CPdfObject* pContents, CPdfArray** ppArray);
    // The page with its annotations rendered strip by strip into images on a new page at the
    // end of the target; the new page's number and generation.
    int ExportAsImage(CPdfDocument* pTarget, int* pNumber, int* pGeneration, uint32_t nResolution, float fScale);
    // How ExportAsImage lays the page out: the new page's size in points, the picture's size in
    // pixels and pixels per point, and the rows of each strip within a budget of nStripPixels.
    struct SExportLayout {
        float fWidth;
        float fHeight;
        double fPixelsPerPoint;
        uint64_t nWidth;
        uint64_t nHeight;
        uint64_t nStripRows;
        uint64_t nStrips;
    };
    // -996 for a scale or resolution that is not finite and above 0 or a picture too large;
    // -999 for a row wider than a strip.
    int GetExportLayout(uint32_t nResolution, float fScale, uint64_t nStripPixels, SExportLayout* pLayout);

    // The annotation list, in /Annots order.
    unsigned GetAnnotationCount() const { return m_annotations.Size(); }
    CPdfAnnotation* GetAnnotation(unsigned nIndex) const
    {
        return nIndex < m_annotations.Size() ? m_annotations[nIndex] : nullptr;
    }
    CPdfAnnotation* FindAnnotation(int nNumber, int nGeneration) const;
    // The topmost shown annotation (popups passed over) whose hit test takes the point; null for none.
    CPdfAnnotation* GetAnnotationByPt(float x, float y, float fTolerance) const;
    // A new annotation of the type in the box of the two corners, appended to the list, which
    // keeps it (the caller gets no reference of its own).
    int AddAnnotation(int nType, const CPdfPoint& a, const CPdfPoint& b, CPdfAnnotation** ppAnnotation);
    // -996 beyond the list, -993 for a Locked annotation.
    int RemoveAnnotation(unsigned nIndex);
    // Under the document lock, every widget follows its field's value, and with bSerialize is
    // written into the pending update after it; the first failure ends it.
    int SyncWidgets(bool bSerialize);
    // The annotation being edited is not drawn by Render.
    void LockAnnotation(CPdfAnnotation* pAnnotation);
    void UnlockAnnotation(CPdfAnnotation* pAnnotation);
    CPdfAnnotation* GetEditedAnnotation() const { return m_pEditedAnnotation; }
    // Turns annotation appearances into page content: selector 1 the listed annotations, 0 all
    // others. Locked annotations and those whose appearance cannot be placed stay; the others
    // leave the list only once the content, resources and page are written.
    int EmbedAnnotations(int nSelector, const SPdfObjectId* pReferences, unsigned nCount);

    // The actions of /AA /O and /C, kept while the page is open; null when absent or broken.
    const CPdfAction* GetOpenAction() const { return m_pOpenAction; }
    const CPdfAction* GetCloseAction() const { return m_pCloseAction; }

protected:
    ~CPdfPage() override;

private:
    struct SInherited;

    int LoadPageDictionary(CPdfDictionary** ppDict);
    // The pending update and the page object to change and write back.
    int BeginPageEdit(CPdfUpdate** ppUpdate, CPdfDictionary** ppPage);
    // Looks for all the keys in one walk up the /Parent chain; -999 for a page that does not load.
    int LoadInherited(SInherited* pInherited);
    void FindInherited(CPdfDictionary* pPage, SInherited* pInherited);
    // Under the document lock: the annotation list read again from /Annots.
    int LoadAnnotations(CPdfDictionary* pPage);
    int AppendAnnotation(CPdfObject* pElement);
    void ReleaseAnnotations();
    bool HasUnsavedDirectAnnotation() const;
    int WriteAnnotationList();
    int AppendListEntry(CPdfArray* pList, CPdfAnnotation* pAnnotation);
    int AppendKeptElements(CPdfArray* pList, unsigned nBefore);
    struct SFlattened;
    // The flattened annotation's placed form: its name, matrix and stream.
    int PlaceAppearance(CPdfAnnotation* pAnnotation, SFlattened* pFlattened);
    int WriteFlattenedContent(const SFlattened* pFlattened, unsigned nCount);
    // The content pass of Render.
    int RenderContent(CPdfRasterDevice* pDevice);
    int RunContents(CPdfOperatorExecutor* pExecutor, CPdfDictionary* pPage);
    // Loads one content stream into the executor; *pFinal tells whether it had its final chunk,
    // *pStream whether the object was a stream at all.
    int RunContentStream(CPdfOperatorExecutor* pExecutor, int nNumber, int nGeneration, bool bLast, bool* pFinal,
                         bool* pStream);
    int RenderAnnotations(CPdfRasterDevice* pDevice);
    // /AA /O and /C; only -1000 fails, a broken action is left out.
    int LoadActions(CPdfDictionary* pPage);
    void DeleteActions();
    // Handled (0) or refused (the status) by the warning hook.
    int Offer(int nStatus) { return nStatus == 0 || OnWarning(nStatus) ? 0 : nStatus; }

    int m_nNumber = 0;
    int m_nGeneration = 0;
    CPdfDocument* m_pDocument = nullptr;
    CPdfRect m_cropBox = {0, 0, 0, 0};
    float m_fUserUnit = 1.0f;
    int m_nRotation = 0;
    CPdfVector<CPdfAnnotation*, 10> m_annotations;
    CPdfAnnotation* m_pEditedAnnotation = nullptr;
    // /Annots elements that did not load, written back where they were: before the list's
    // annotation at nBefore.
    struct SKeptElement {
        CPdfObject* pElement;
        unsigned nBefore;
    };
    CPdfVector<SKeptElement, 4> m_keptElements;
    CPdfAction* m_pOpenAction = nullptr;
    CPdfAction* m_pCloseAction = nullptr;
};

// Pixels one strip of an export into the target may hold: a sixteenth of its memory budget.
uint64_t PdfExportStripPixels(CPdfDocument* pTarget);

#endif
