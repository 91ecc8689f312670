/*
 * Decodes a halftone region by drawing one dictionary pattern per cell of a slanted grid.
 * DecodeRegion reads the header, finds the pattern dictionary and bounds the work; MakeSkip marks
 * cells that cannot be seen, DecodeGrayValues turns bitplanes into one pattern number per cell,
 * and Render composes the patterns onto the region. The helpers return an error code, which Decode
 * records, and the bitmap is handed on only when it is complete. Bitplanes and drawing are charged
 * to the same work cap.
 */
#include "jbig2/HalftoneRegionSegment.h"

#include "jbig2/ArithmeticDecoder.h"
#include "jbig2/Decoder.h"
#include "jbig2/IntegerReader.h"
#include "jbig2/MMRDecoder.h"
#include "jbig2/PatternDictionarySegment.h"

namespace jbig2 {

namespace {

bool FitsInt32(int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

// Every failure of a halftone region is error 5, except memory.
int HalftoneError(int state)
{
    return state == kErrNoMemory ? kErrNoMemory : kErrHalftone;
}

}  // namespace

void CHalftoneRegionSegment::Decode()
{
    CBitmapRef region;
    if (int error = DecodeRegion(&region)) {
        m_pDecoder->SetError(error);
        return;
    }
    // DecodeRegion returns 0 without a region when the header ran past the data; the reader
    // already holds that error.
    if (!region)
        return;
    if (m_bImmediate && !m_pDecoder->GetPageInformationSegment(m_header->pageAssociation)) {
        m_pDecoder->SetError(kErrHalftone);
        return;
    }
    Deliver(region, m_bImmediate, false);
}

int CHalftoneRegionSegment::DecodeRegion(CBitmapRef* pRegion)
{
    CStreamReader& reader = *m_pDecoder->GetReader();
    const CBudgetRef& budget = m_pDecoder->GetBudget();
    CRegionSegment::Decode();
    // Flags 0xA8 give MMR 0, template 0, skip 1, combination operator 2 and default pixel 1.
    const uint8_t flags = m_pDecoder->ReadByte();
    m_fields.Append(flags & 1);
    m_fields.Append((flags >> 1) & 3);
    m_fields.Append((flags >> 3) & 1);
    m_fields.Append((flags >> 4) & 7);
    m_fields.Append((flags >> 7) & 1);
    SGrid grid;
    grid.width = m_pDecoder->ReadUInt32();
    grid.height = m_pDecoder->ReadUInt32();
    grid.x = (int32_t)m_pDecoder->ReadUInt32();
    grid.y = (int32_t)m_pDecoder->ReadUInt32();
    grid.rx = m_pDecoder->ReadUInt16();
    grid.ry = m_pDecoder->ReadUInt16();
    // One check covers all the reads above, before any of the values is used to size or place
    // something.
    if (reader.GetError() != 0)
        return 0;
    if (m_header->referred.Size() != 1)
        return kErrHalftone;
    CSegmentRef segment = m_pDecoder->FindSegment(m_header->referred[0]);
    // The cast below is unchecked, so the type test is what guarantees that the segment is a
    // pattern dictionary.
    if (!segment || segment->GetHeader()->type != 16)
        return kErrHalftone;
    const CPatternDictionarySegment& patterns = *segment.StaticCast<CPatternDictionarySegment>();
    const CSymbolList& list = patterns.GetPatterns();
    if (list.Size() == 0 || !list[0])
        return kErrHalftone;
    // Also the number of bitplanes. When it is 0 no plane is read and each cell that is drawn uses
    // pattern 0.
    const uint32_t bitsPerPixel = CodeLengthFor(list.Size());
    // Each cell costs a pass per plane before anything is drawn, so the grid counts against
    // the region's work cap too.
    const uint64_t cap = WorkCap(m_nWidth, m_nHeight);
    const uint64_t cells = (uint64_t)grid.width * grid.height;
    // Dividing the cap keeps cells * bitsPerPixel from overflowing. With a cap of 1000 and 5
    // planes, 200 cells pass and 201 are refused.
    if (cells > cap || (bitsPerPixel && cells > cap / bitsPerPixel))
        return kErrHalftone;
    if (!GetField(1)) {
        // Done once for the whole grid: the planes follow each other in one arithmetic-coded run,
        // and the contexts adapted by one plane carry over to the next.
        m_arithmetic->SetGenericContexts(GetField(2), CIntArrayRef());
        if (m_arithmetic->GetError() == kErrNoMemory)
            return kErrNoMemory;
        m_arithmetic->InitDecoder();
    }
    CBitmapRef region = MakeBitmap(m_nWidth, m_nHeight, m_arithmetic, m_huffman, m_mmr, budget);
    if (!region || region->CheckError() == kErrNoMemory)
        return kErrNoMemory;
    region->Fill(GetField(5));
    CBitmapRef skip;
    if (GetField(3)) {
        if (int error = MakeSkip(grid, list[0]->GetWidth(), list[0]->GetHeight(), &skip))
            return error;
    }
    CArray<uint32_t> gray(budget);
    if (int error = DecodeGrayValues(grid, bitsPerPixel, skip.Get(), &gray))
        return error;
    // The bitplane cost is passed in as work already spent, so drawing gets only what is left of
    // the cap.
    if (int error = Render(grid, patterns, bitsPerPixel, skip.Get(), gray, cells * bitsPerPixel, *region))
        return error;
    *pRegion = region;
    return 0;
}

// Sets a mask pixel for each cell whose pattern would lie wholly outside the region. The decoder
// reads no bit for such a cell and Render passes over it. With patterns 8 pixels wide, a cell at x
// = -8 is skipped, while one at x = -7 still shows a column.
int CHalftoneRegionSegment::MakeSkip(const SGrid& grid, int64_t patternWidth, int64_t patternHeight, CBitmapRef* pSkip)
{
    CBitmapRef skip = MakeBitmap(grid.width, grid.height, m_arithmetic, m_huffman, m_mmr, m_pDecoder->GetBudget());
    if (!skip || skip->CheckError() == kErrNoMemory)
        return kErrNoMemory;
    if (skip->IsValid()) {
        for (uint32_t m = 0; m < grid.height; ++m)
            for (uint32_t n = 0; n < grid.width; ++n) {
                // Grid positions and steps are in 1/256 pixel. With x = 0, rx = 2048 and ry = 0,
                // cell n = 3 starts at 6144 >> 8 = 24.
                const int64_t x = grid.CellX(n, m), y = grid.CellY(n, m);
                if (x + patternWidth <= 0 || x >= (int64_t)m_nWidth || y + patternHeight <= 0 || y >= (int64_t)m_nHeight)
                    skip->SetPixel(n, m, 1);
            }
    }
    *pSkip = skip;
    return 0;
}

int CHalftoneRegionSegment::DecodeGrayValues(const SGrid& grid, uint32_t bitsPerPixel, const CBitmap* skip,
                                             CArray<uint32_t>* pGray)
{
    if (bitsPerPixel == 0)
        return 0;
    const uint64_t cells = (uint64_t)grid.width * grid.height;
    // The values must start at 0, since each plane shifts its bit into what is there.
    if (!pGray->Resize((size_t)cells, 0))
        return kErrNoMemory;
    const CBudgetRef& budget = m_pDecoder->GetBudget();
    const int hTemplate = GetField(2);
    const int mmr = GetField(1);
    CIntArray atX(4, budget), atY(4, budget);
    // These are the nominal places of the adaptive pixels, so without a skip mask DecodeMQRows can
    // take its faster path. Templates 1 to 3 use only the first pair.
    const int32_t at[8] = {hTemplate <= 1 ? 3 : 2, -1, -3, -1, 2, -2, -2, -2};
    for (int i = 0; i < 4; ++i) {
        atX[i] = at[2 * i];
        atY[i] = at[2 * i + 1];
    }
    uint32_t* gray = pGray->Data();
    // The most significant plane comes first in the data.
    for (uint32_t j = bitsPerPixel; j-- > 0;) {
        CBitmapRef plane = MakeBitmap(grid.width, grid.height, m_arithmetic, m_huffman, m_mmr, budget);
        if (!plane)
            return kErrNoMemory;
        if (skip)
            plane->DecodeGenericRegionWithSkip(mmr, hTemplate, skip, atX, atY, -1);
        else
            plane->DecodeGenericRegion(mmr, hTemplate, atX, atY, -1);
        // The next plane starts after this one's end-of-block.
        if (mmr)
            m_mmr->EndAfterEndOfBlock();
        // The rows are read directly below, so a damaged plane has to be turned away here.
        if (int state = plane->CheckError())
            return HalftoneError(state);
        // Gray-coded: the bit so far is the previous plane's decoded bit.
        for (uint32_t m = 0; m < grid.height; ++m) {
            const uint8_t* row = plane->Row(m);
            uint32_t* values = gray + (uint64_t)m * grid.width;
            for (uint32_t n = 0; n < grid.width; ++n) {
                const uint32_t bit = (row[n >> 3] >> (n & 7)) & 1;
                // Decoded bits 1, 1, 0 for a cell take its value through 1, 2 and 4: each bit is
                // flipped when the lowest bit so far is 1.
                values[n] = values[n] << 1 | (bit ^ (values[n] & 1));
            }
        }
    }
    return 0;
}

int CHalftoneRegionSegment::Render(const SGrid& grid, const CPatternDictionarySegment& patterns, uint32_t bitsPerPixel,
                                   const CBitmap* skip, const CArray<uint32_t>& gray, uint64_t work, CBitmap& region)
{
    const CSymbolList& list = patterns.GetPatterns();
    const int op = GetField(4);
    // A few bytes could otherwise draw billions of pixels.
    const uint64_t cap = WorkCap(m_nWidth, m_nHeight);
    // Drawing changes no state, so a region that cannot be drawn on fails at its first cell.
    const bool drawable = region.CheckError() == 0;
    for (uint64_t m = 0; m < grid.height; ++m) {
        for (uint64_t n = 0; n < grid.width; ++n) {
            // Skipped cells count too, so a huge grid that draws nothing is still bounded.
            if (++work > cap)
                return kErrHalftone;
            if (skip && skip->GetPixel((int64_t)n, (int64_t)m))
                continue;
            const uint64_t g = bitsPerPixel ? gray[(size_t)(m * grid.width + n)] : 0;
            // The planes can code more numbers than there are patterns: with five patterns and
            // three planes, values 5 to 7 have none.
            if (g >= list.Size() || !list[(size_t)g])
                return kErrHalftone;
            const CBitmap& pattern = *list[(size_t)g];
            const int64_t x = grid.CellX(n, m), y = grid.CellY(n, m);
            if (FitsInt32(x) && FitsInt32(y)) {
                const uint64_t area =
                    ClippedArea(region.GetWidth(), region.GetHeight(), x, y, pattern.GetWidth(), pattern.GetHeight());
                // work is at most cap here because of the check at the top of the loop, so the
                // subtraction cannot wrap.
                if (area > cap - work)
                    return kErrHalftone;
                work += area;
                region.Compose(pattern, x, y, op);
            }
            if (!drawable)
                return kErrHalftone;
        }
    }
    return 0;
}

}  // namespace jbig2
