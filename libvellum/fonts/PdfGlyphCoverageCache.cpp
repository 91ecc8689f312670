/*
 * Stores coverage bitmaps under a byte budget by emptying the whole map when an addition would
 * exceed it, so entry pointers obtained earlier may dangle after Add.
 */
#include "fonts/PdfGlyphCoverageCache.h"

#include <stdlib.h>

CPdfGlyphCoverageCache::SEntry* CPdfGlyphCoverageCache::Add(const SKey& key, int x, int y, int width, int height)
{
    const size_t nBytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The tree node counts too: a page of tiny glyphs must not grow the cache without bound.
    const size_t nCost = nBytes + sizeof(CPdfMap<SKey, SEntry, SKeyOrder>::Node);
    if (m_nBytes + nCost > kMaxBytes)
        Clear();
    // Asking for at least one byte keeps null meaning failure, even for an empty glyph.
    unsigned char* pRows = static_cast<unsigned char*>(calloc(nBytes ? nBytes : 1, 1));
    if (!pRows)
        return nullptr;
    CPdfMap<SKey, SEntry, SKeyOrder>::Node* pNode = nullptr;
    if (m_entries.Insert(key, SEntry{x, y, width, height, pRows}, &pNode) != PDF_OK) {
        free(pRows);
        return nullptr;
    }
    // Charged only after insertion succeeds.
    m_nBytes += nCost;
    return &pNode->value;
}

void CPdfGlyphCoverageCache::Clear()
{
    m_entries.Clear([](CPdfMap<SKey, SEntry, SKeyOrder>::Node* node) { free(node->value.rows); });
    m_nBytes = 0;
}
