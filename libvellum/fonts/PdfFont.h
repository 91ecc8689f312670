#ifndef VELLUM_FONTS_PDFFONT_H
#define VELLUM_FONTS_PDFFONT_H

#include "fonts/PdfCMap.h"

#include <atomic>
#include <new>
#include <stdint.h>

class CPdfArray;
class CPdfDictionary;
class CPdfDocument;
class CPdfIndirectObject;
class CPdfObject;
class CPdfRasterDevice;

// What CPdfFont::GetFontType tells about the concrete font.
enum PdfFontType {
    PDF_FONT_TYPE0 = 0,   // composite font
    PDF_FONT_SIMPLE = 1,  // Type 1, MMType1 or TrueType
    PDF_FONT_TYPE3 = 2,
    PDF_FONT_CID = 3,  // the descendant of a Type 0 font
    PDF_FONT_BASE = 4,
};

// A font as text showing uses it: reads character codes from the bytes of a string, draws and
// measures their glyphs, and turns them into Unicode. Shared by a plain reference count of its
// own: the creator holds the first reference; the last Release deletes the font.
class CPdfFont {
public:
    CPdfFont() = default;
    CPdfFont(const CPdfFont&) = delete;
    CPdfFont& operator=(const CPdfFont&) = delete;
    virtual ~CPdfFont();

    virtual int GetFontType() const { return PDF_FONT_BASE; }
    // The font's ToUnicode map, read from its stream on the first call and kept, also when the
    // stream breaks half way (what was read before stays); null without one. 0, or -1000.
    virtual int GetToUnicodeMap(CPdfDocument* pDocument, CPdfGenericCMap** ppMap);
    // The character code at the start of the bytes (at least one): the pointer past it, or null.
    virtual const unsigned char* ReadCharCode(const unsigned char* pBytes, unsigned nLength, unsigned int* pCode) = 0;
    // Draws the code's glyph on the device and gives the advances asked for (null: not wanted)
    // in text space: scaled by the state's font size and, horizontally, its horizontal scaling.
    virtual int GetGlyph(unsigned int nCode, CPdfRasterDevice* pDevice, float* pAdvanceX, float* pAdvanceY) = 0;
    // For a font size of 1.
    virtual float GetAscent() = 0;
    virtual float GetDescent() = 0;
    // The Unicode of the code at the start of the bytes. A code of several characters gives
    // 0xFFFFFF and, when pSequence is given, puts the characters there. The caller presets
    // *pUnicode and keeps it when the font leaves it; only -1000 is fatal.
    virtual int ToUnicode(CPdfDocument* pDocument, const unsigned char* pBytes, unsigned nLength,
                          unsigned int* pUnicode, CPdfCodePointList* pSequence) = 0;
    virtual bool IsHorizontal() { return true; }
    // Bytes of the embedded program the font keeps.
    virtual uint64_t GetProgramSize() const { return 0; }

    int Retain() { return ++m_nRefCount; }
    // A reference value loaded once into the target; other values come back as they are. A
    // reference that leads to another reference is refused (-999), so "5 0 obj 5 0 R" cannot
    // recurse.
    static int FollowReference(CPdfDocument* pDocument, CPdfObject* pValue, CPdfIndirectObject* pLoaded,
                               CPdfObject** ppValue);
    // Deletes the font when the count reaches zero; returns the count left.
    int Release();

protected:
    // A new font of the class whose Init(args...) succeeded; otherwise Init's status, the
    // half-built font released and *ppFont null. Classes with a private constructor or Init
    // befriend CPdfFont.
    template <class TFont, class... TArgs>
    static int MakeFont(CPdfFont** ppFont, TArgs... args)
    {
        *ppFont = nullptr;
        TFont* pNew = new (std::nothrow) TFont();
        if (!pNew)
            return -1000;
        int status = pNew->Init(args...);
        if (status != 0) {
            pNew->Release();
            return status;
        }
        *ppFont = pNew;
        return 0;
    }
    // /FirstChar and /LastChar kept modulo 256: the getters' errors, -996 for a negative value
    // or a kept last code below the kept first one.
    static int ReadCodeRange(CPdfDocument* pDocument, CPdfDictionary* pFont, unsigned char* pFirst,
                             unsigned char* pLast);
    // The first n numbers of an array in a new buffer (*ppValues, the caller's to free).
    static int ReadWidthValues(CPdfDocument* pDocument, CPdfArray* pArray, unsigned n, float** ppValues);
    // Takes the font dictionary's /ToUnicode when it is an indirect reference.
    void ReadToUnicodeReference(CPdfDictionary* pFont);
    // A map the font made itself (a CID font's collection), owned from now on; only before the
    // first GetToUnicodeMap.
    void SetToUnicodeMap(CPdfGenericCMap* pMap);
    // The ToUnicode map's value for a code: false without a map or a mapping for the code.
    bool LookupToUnicode(CPdfDocument* pDocument, uint32_t nCode, unsigned int* pUnicode,
                         CPdfCodePointList* pSequence);

private:
    // Fonts lent by the document's cache are let go on one thread and taken on another.
    std::atomic<int> m_nRefCount{1};
    int m_nToUnicodeNumber = 0;
    int m_nToUnicodeGeneration = 0;
    CPdfGenericCMap* m_pToUnicode = nullptr;
};

// A new font (one reference, the caller's) for a font dictionary; the resources are the
// fallback resources of a Type 3 font's glyph procedures. On failure *ppFont is null.
int CreateFontFromDictionary(CPdfDocument* pDocument, CPdfDictionary* pResources, CPdfDictionary* pFont,
                             CPdfFont** ppFont);
// The font of an entry of a /Font resources dictionary (a font dictionary or a reference to
// one), created as above.
int CreateFontFromEntry(CPdfDocument* pDocument, CPdfDictionary* pResources, CPdfObject* pEntry, CPdfFont** ppFont);

#endif
