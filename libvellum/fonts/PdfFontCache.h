#ifndef VELLUM_FONTS_PDFFONTCACHE_H
#define VELLUM_FONTS_PDFFONTCACHE_H

#include "core/PdfMap.h"

#include <pthread.h>
#include <stdint.h>

class CPdfDictionary;
class CPdfDocument;
class CPdfFont;
class CPdfObject;
class CPdfDocumentFontCache;

// The fonts of one document by font object, so that pages and forms showing the same font
// make it once. A font is lent to one thread at a time, for as long as any of its content
// runs hold it: faces and glyph caches are not safe to share between threads, and another
// thread makes a font of its own meanwhile. Type 3 fonts are not kept: their procedures may
// draw with the resources of whoever shows them. At most kMaxFonts fonts whose programs
// together stay within kMaxProgramBytes.
class CPdfDocumentFontCache {
public:
    static constexpr unsigned kMaxFonts = 256;
    static constexpr uint64_t kMaxProgramBytes = uint64_t(64) << 20;

    CPdfDocumentFontCache();
    CPdfDocumentFontCache(const CPdfDocumentFontCache&) = delete;
    CPdfDocumentFontCache& operator=(const CPdfDocumentFontCache&) = delete;
    ~CPdfDocumentFontCache();

    // The font of the object, retained and lent to this thread; null when it is not kept or
    // is lent to another thread.
    CPdfFont* Borrow(int nNumber, int nGeneration);
    // Keeps a font just made for the object, lent to this thread (with a reference of the
    // cache's own); false when it is not kept (full, a Type 3 font, another font for the object).
    bool Insert(int nNumber, int nGeneration, CPdfFont* pFont);
    // Ends one loan of the object's font made by Borrow or a true Insert.
    void Return(int nNumber, int nGeneration, CPdfFont* pFont);
    // Drops every font; loans still out keep their own references and return to nothing.
    void Clear();
    unsigned Count() const { return m_fonts.Count(); }

private:
    struct SKey {
        int number;
        int generation;
    };
    struct SKeyOrder {
        static int Compare(const SKey& a, const SKey& b)
        {
            return a.number != b.number ? (a.number > b.number) - (a.number < b.number)
                                        : (a.generation > b.generation) - (a.generation < b.generation);
        }
    };
    struct SEntry {
        CPdfFont* font;
        pthread_t owner;
        unsigned loans;
    };

    pthread_mutex_t m_mutex;
    CPdfMap<SKey, SEntry, SKeyOrder> m_fonts;
    uint64_t m_nProgramBytes = 0;
};

// The fonts of one resources dictionary by resource name, each holding one reference of the
// cache; the content executor clears it whenever its resources change. Fonts of font objects
// come from the document's cache and go back to it when cleared.
class CPdfFontCache {
public:
    CPdfFontCache() = default;
    CPdfFontCache(const CPdfFontCache&) = delete;
    CPdfFontCache& operator=(const CPdfFontCache&) = delete;
    ~CPdfFontCache() { Clear(); }

    // The font of a resource name under /Font of the resources, retained for the caller:
    // cached here, lent by the document's cache, or made.
    int Load(CPdfDocument* pDocument, CPdfDictionary* pResources, const char* name, CPdfFont** ppFont);
    // The font cached under the name (exact bytes), or null; no reference is added.
    CPdfFont* Find(const char* name) const;
    // Adds the name (copied) with a new reference to a font of this cache alone; callers look
    // the name up first.
    int Insert(const char* name, CPdfFont* pFont);
    // Frees the names, gives lent fonts back and drops the fonts (deleting those that reach zero).
    void Clear();
    unsigned Count() const { return m_fonts.Count(); }

private:
    struct SEntry {
        CPdfFont* font;
        // The object the document's cache lent it for; 0 for a font of this cache alone.
        int number;
        int generation;
    };
    int Insert(const char* name, const SEntry& entry);
    // The font of a /Font entry: lent by the document's cache, else made (and offered to it).
    int LoadEntry(CPdfDocument* pDocument, CPdfDictionary* pResources, CPdfObject* pEntry, SEntry* pLoaded);

    CPdfMap<const char*, SEntry, CPdfStrOrder> m_fonts;
    CPdfDocumentFontCache* m_pShared = nullptr;
};

#endif
