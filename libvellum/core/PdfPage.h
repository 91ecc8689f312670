#ifndef VELLUM_CORE_PDFPAGE_H
#define VELLUM_CORE_PDFPAGE_H

#include "core/PdfGeometry.h"
#include "core/PdfSerializable.h"

class CPdfDictionary;
class CPdfDocument;
class CPdfObject;

// One open page: its page object and the attributes that govern its geometry.
class CPdfPage : public CPdfSerializable {
public:
    CPdfPage() = default;

    // The page at a 0-based position of the page tree. -994 when already open, -998 without
    // a catalog or beyond the page count.
    int Open(CPdfDocument* pDocument, int nIndex);
    // Binds the page to a page object without loading it (Reload loads it).
    int OpenObject(CPdfDocument* pDocument, int nNumber, int nGeneration);
    int Close();
    int Reload() override;
    // Pages change nothing yet: 0.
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

protected:
    ~CPdfPage() override;

private:
    struct SInherited;

    int LoadPageDictionary(CPdfDictionary** ppDict);
    // Looks for all the keys in one walk up the /Parent chain; -999 for a page that does not load.
    int LoadInherited(SInherited* pInherited);
    void FindInherited(CPdfDictionary* pPage, SInherited* pInherited);

    int m_nNumber = 0;
    int m_nGeneration = 0;
    CPdfDocument* m_pDocument = nullptr;
    CPdfRect m_cropBox = {0, 0, 0, 0};
    float m_fUserUnit = 1.0f;
    int m_nRotation = 0;
};

#endif
