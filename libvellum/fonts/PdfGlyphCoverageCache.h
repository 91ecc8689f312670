#ifndef VELLUM_FONTS_PDFGLYPHCOVERAGECACHE_H
#define VELLUM_FONTS_PDFGLYPHCOVERAGECACHE_H

#include "core/PdfMap.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

// Rendered glyph coverage of one font by glyph, device matrix and quarter-pixel position, so
// that text repeating a glyph at one size rasterises it once. Bounded in bytes: a cache that
// would grow beyond kMaxBytes is emptied first.
class CPdfGlyphCoverageCache {
public:
    static constexpr size_t kMaxBytes = size_t(1) << 20;
    // Glyphs wider or taller than this many pixels are rendered at every draw.
    static constexpr int kMaxSide = 256;
    // Positions are kept to a quarter of a pixel in each direction.
    static constexpr int kSteps = 4;

    struct SKey {
        const void* glyph;  // the font's loaded glyph, alive as long as the font
        float a, b, c, d;
        int step;  // x step + kSteps * y step
    };
    // Coverage rows in increasing device y, placed relative to the whole pixel of the origin.
    struct SEntry {
        int x;
        int y;
        int width;
        int height;
        unsigned char* rows;
    };

    CPdfGlyphCoverageCache() = default;
    CPdfGlyphCoverageCache(const CPdfGlyphCoverageCache&) = delete;
    CPdfGlyphCoverageCache& operator=(const CPdfGlyphCoverageCache&) = delete;
    ~CPdfGlyphCoverageCache() { Clear(); }

    const SEntry* Find(const SKey& key) const
    {
        auto* node = m_entries.Find(key);
        return node ? &node->value : nullptr;
    }
    // Zeroed rows of width x height for the key, owned by the cache; null when they cannot be
    // allocated. The key must not be cached yet.
    SEntry* Add(const SKey& key, int x, int y, int width, int height);
    void Clear();
    unsigned Count() const { return m_entries.Count(); }

private:
    struct SKeyOrder {
        static int Compare(const SKey& p, const SKey& q)
        {
            if (p.glyph != q.glyph)
                return p.glyph < q.glyph ? -1 : 1;
            if (p.step != q.step)
                return p.step < q.step ? -1 : 1;
            // Bit patterns: the matrices are finite, and equal bits are equal placements.
            return memcmp(&p.a, &q.a, 4 * sizeof(float));
        }
    };

    CPdfMap<SKey, SEntry, SKeyOrder> m_entries;
    size_t m_nBytes = 0;
};

#endif
