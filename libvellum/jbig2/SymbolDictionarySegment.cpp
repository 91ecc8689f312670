/*
 * Decodes a dictionary of symbol bitmaps: it reads the flags and counts, gathers the symbols of
 * the referred dictionaries, decodes the new ones and reads the export runs. Input and new symbols
 * share one list whose index is the symbol ID, so a refined or aggregate symbol can be built from
 * earlier ones. DecodeSymbols works through classes of equal height and gets the pixels in one of
 * three ways. Export then copies the chosen references to m_exports, and the arithmetic contexts
 * may be kept for a later dictionary.
 */
#include "jbig2/SymbolDictionarySegment.h"

#include "jbig2/ArithmeticDecoder.h"
#include "jbig2/Decoder.h"
#include "jbig2/HuffmanDecoder.h"
#include "jbig2/IntegerReader.h"

namespace jbig2 {

namespace {

typedef CArithmeticDecoder AD;

// A table of the flags, or null for a custom one.
const CHuffmanLine* Pick(int selection, int first, int second)
{
    return selection == 0 ? GetStandardTable(first) : selection == 1 ? GetStandardTable(second) : nullptr;
}

// The error of a symbol bitmap that failed.
int BitmapError(int state)
{
    if (state == kErrNoMemory)
        return kErrNoMemory;
    if (state == kStateBadSymbolId)
        return kErrSymbolRange;
    if (state == kErrUnsupported || state == kErrEndOfData)
        return state;
    // Other states have no decoder error of their own and are reported as a bad region.
    return kErrRegion;
}

}  // namespace

CSymbolDictionarySegment::CSymbolDictionarySegment(CDecoder* decoder)
    : CSegment(decoder),
      m_atX(4, decoder->GetBudget()),
      m_atY(4, decoder->GetBudget()),
      m_ratX(2, decoder->GetBudget()),
      m_ratY(2, decoder->GetBudget()),
      m_exports(decoder->GetBudget())
{
}

CSymbolDictionarySegment::~CSymbolDictionarySegment()
{
    // The exports are released before the charge for their objects is given back to the budget.
    m_exports.Clear();
    if (m_nCharged && m_pDecoder->GetBudget())
        m_pDecoder->GetBudget()->Give(m_nCharged);
}

int CSymbolDictionarySegment::GatherSymbols(CDecoder* decoder, const CSegmentHeader& header, uint64_t extra,
                                            CSymbolList* pSymbols, uint64_t* pInputCount,
                                            CSharedRef<CSymbolDictionarySegment>* pLast)
{
    // The first pass checks that each referred segment exists and adds up the counts; the second
    // copies. The list is therefore sized once, and the second pass can use FindSegment's result
    // without a test.
    uint64_t count = 0;
    pLast->Reset();
    for (size_t i = 0; i < header.referred.Size(); ++i) {
        CSegmentRef segment = decoder->FindSegment(header.referred[i]);
        if (!segment)
            return kErrMissingSegment;
        // The type test is what makes the static cast valid. Referred segments of other types are
        // passed over, but they must still exist.
        if (segment->GetHeader()->type == 0) {
            *pLast = segment.StaticCast<CSymbolDictionarySegment>();
            count += (*pLast)->GetExportCount();
        }
    }
    *pInputCount = count;
    if (!pSymbols->Resize((size_t)(count + extra)))
        return kErrNoMemory;
    uint64_t at = 0;
    for (size_t i = 0; i < header.referred.Size(); ++i) {
        CSegmentRef segment = decoder->FindSegment(header.referred[i]);
        if (segment->GetHeader()->type != 0)
            continue;
        const CSymbolDictionarySegment& dictionary = *segment.StaticCast<CSymbolDictionarySegment>();
        const CSymbolList& exports = dictionary.GetExports();
        // A dictionary whose decoding failed has an empty export list but keeps its declared
        // count. Moving on by the declared count leaves empty entries there and keeps later IDs in
        // place: after a failed dictionary of 5, the next one still starts at 5.
        for (size_t k = 0; k < dictionary.GetExportCount() && k < exports.Size(); ++k)
            (*pSymbols)[(size_t)(at + k)] = exports[k];
        at += dictionary.GetExportCount();
    }
    return 0;
}

void CSymbolDictionarySegment::Decode()
{
    const CBudgetRef& budget = m_pDecoder->GetBudget();
    CStreamReader& reader = *m_pDecoder->GetReader();
    const uint16_t flags = m_pDecoder->ReadUInt16();
    // The order of the Append calls sets the field numbers used by GetField. With flags 0x0805,
    // fields 0 and 2 are 1 and field 8 is 2.
    m_fields.Clear();
    m_fields.Append(flags & 1);
    m_fields.Append((flags >> 1) & 1);
    m_fields.Append((flags >> 2) & 3);
    m_fields.Append((flags >> 4) & 3);
    m_fields.Append((flags >> 6) & 1);
    m_fields.Append((flags >> 7) & 1);
    m_fields.Append((flags >> 8) & 1);
    m_fields.Append((flags >> 9) & 1);
    m_fields.Append((flags >> 10) & 3);
    m_fields.Append((flags >> 12) & 1);
    const bool huffman = GetField(0) != 0;
    const bool refAgg = GetField(1) != 0;
    if (!huffman) {
        // Template 0 has four adaptive pixels and the other templates have one. Huffman
        // dictionaries carry none in their data.
        const int pixels = GetField(8) == 0 ? 4 : 1;
        for (int i = 0; i < pixels; ++i) {
            m_atX[i] = ReadSignedByte();
            m_atY[i] = ReadSignedByte();
        }
    }
    // Only refinement template 0 has adaptive pixels, and it has two.
    if (refAgg && GetField(9) == 0) {
        for (int i = 0; i < 2; ++i) {
            m_ratX[i] = ReadSignedByte();
            m_ratY[i] = ReadSignedByte();
        }
    }
    m_nExported = m_pDecoder->ReadUInt32();
    m_nNew = m_pDecoder->ReadUInt32();
    // The reader's error is sticky, so one test after the header is enough. It must come before
    // the counts are used to size the list.
    if (reader.GetError() != 0)
        return;
    CSymbolList symbols(budget);
    uint64_t inputCount = 0;
    CSharedRef<CSymbolDictionarySegment> last;
    int error = GatherSymbols(m_pDecoder, *m_header, m_nNew, &symbols, &inputCount, &last);
    // Exports are picked from the input and new symbols, so there cannot be more of them than both
    // together. The sum is made in 64 bits and does not wrap.
    if (error == 0 && m_nExported > inputCount + m_nNew)
        error = kErrSymbolRange;
    // The symbol objects themselves, beside their pixel stores.
    if (error == 0) {
        m_nCharged = (uint64_t)m_nNew * sizeof(CBitmap);
        if (!budget->Take(m_nCharged)) {
            // Nothing was taken, so the destructor must not give anything back.
            m_nCharged = 0;
            error = kErrNoMemory;
        }
    }
    if (error != 0) {
        m_pDecoder->SetError(error);
        return;
    }
    // An ID can name an input symbol or a new one, so the code length is derived from both counts.
    const uint32_t codeLength = CodeLengthFor(inputCount + m_nNew);
    // Contexts are inherited from the last referred dictionary only. Without one, the flag has no
    // effect and empty references are passed.
    const bool reuse = GetField(6) && last;
    CArithmeticDecoder& mq = *m_arithmetic;
    if (!huffman) {
        mq.SetGenericContexts(GetField(8), reuse ? last->GetRetainedGeneric() : CIntArrayRef());
        mq.ResetIntegerContexts(codeLength);
        // Starts the coder at the current reader position, so the whole header must have been read
        // by now. A Huffman dictionary starts it later, for each single refinement.
        mq.InitDecoder();
    }
    if (refAgg)
        mq.SetRefinementContexts(GetField(9), reuse ? last->GetRetainedRefinement() : CIntArrayRef());
    if (mq.GetError() == kErrNoMemory) {
        m_pDecoder->SetError(kErrNoMemory);
        return;
    }
    CIntegerReader in(huffman, m_huffman.Get(), &mq, &reader);
    error = DecodeSymbols(in, symbols, inputCount, codeLength);
    // The export runs follow the symbols in the same coded data, so they can only be read once all
    // symbols are decoded.
    if (error == 0)
        error = Export(in, symbols);
    if (error != 0) {
        // A half-filled list must not be used by later segments. m_nExported stays as declared,
        // which GatherSymbols relies on for its numbering.
        m_exports.Clear();
        m_pDecoder->SetError(error);
        return;
    }
    if (GetField(7) && !huffman) {
        // Taken after the export runs, when the coder has finished with this segment. A failed
        // allocation shows either as an empty reference or as the array's own error, so both are
        // tested below.
        m_retainedGeneric = CIntArrayRef::Make(mq.GenericContexts());
        if (refAgg)
            m_retainedRefinement = CIntArrayRef::Make(mq.RefinementContexts());
        if (!m_retainedGeneric || m_retainedGeneric->Error() == kErrNoMemory ||
            (refAgg && (!m_retainedRefinement || m_retainedRefinement->Error() == kErrNoMemory))) {
            m_pDecoder->SetError(kErrNoMemory);
            return;
        }
    }
    reader.AlignToByte();
}

int CSymbolDictionarySegment::DecodeSymbols(CIntegerReader& in, CSymbolList& symbols, uint64_t inputCount,
                                            uint32_t codeLength)
{
    const bool huffman = in.IsHuffman();
    const bool refAgg = GetField(1) != 0;
    // In this mode the loop reads only widths. The pixels of the whole height class follow as one
    // wide bitmap, which is cut up afterwards.
    const bool collective = huffman && !refAgg;
    const CHuffmanLine* tableDH = Pick(GetField(2), 4, 5);
    const CHuffmanLine* tableDW = Pick(GetField(3), 2, 3);
    CArray<int64_t> widths(m_pDecoder->GetBudget());
    int64_t height = 0;
    uint64_t decoded = 0;
    uint64_t classes = 0;
    while (decoded < m_nNew) {
        // Empty height classes would otherwise go on for ever.
        if (++classes > m_nNew)
            return kErrSymbolRange;
        int32_t dh = 0;
        const bool hasHeight = in.Read(tableDH, AD::IADH, &dh);
        if (in.GetError())
            return in.GetError();
        // A height change may not bring the height to 0 or below: at height 10, -9 is accepted and
        // -10 is not.
        if (!hasHeight || (dh < 0 && -(int64_t)dh >= height))
            return kErrSymbolRange;
        height += dh;
        // The width starts again at 0 in each class, while the height carries over from the class
        // before.
        int64_t width = 0;
        int64_t totalWidth = 0;
        const uint64_t first = decoded;
        widths.Clear();
        for (;;) {
            int32_t dw = 0;
            const bool more = in.Read(tableDW, AD::IADW, &dw);
            if (in.GetError())
                return in.GetError();
            // The out-of-band value ends the height class.
            if (!more)
                break;
            // Tested after the read, because the class end is still coded after the last symbol.
            // Only a further width is an error.
            if (decoded >= m_nNew || (dw < 0 && -(int64_t)dw >= width))
                return kErrSymbolRange;
            width += dw;
            if (collective) {
                // Widths are stored as sums, not as differences: changes of 5, 2 and -3 give 5, 7
                // and 4, with a total of 16.
                if (!widths.Append(width))
                    return kErrNoMemory;
                totalWidth += width;
                ++decoded;
                continue;
            }
            CBitmapRef symbol;
            if (refAgg) {
                // Passing inputCount + decoded as the limit lets a symbol refer to the input
                // symbols and the new ones before it, but not to itself.
                int error = DecodeRefinedOrAggregate(in, symbols, inputCount + decoded, codeLength, width, height, &symbol);
                if (error)
                    return error;
            } else {
                symbol = MakeBitmap(width, height, m_arithmetic, m_huffman, m_mmr, m_pDecoder->GetBudget());
                if (!symbol)
                    return kErrNoMemory;
                symbol->DecodeGenericRegion(0, GetField(8), m_atX, m_atY, -1);
            }
            if (int state = symbol->CheckError())
                return BitmapError(state);
            if (!huffman && m_arithmetic->GetError())
                return m_arithmetic->GetError();
            // Valid data ends with the export runs, never inside a symbol.
            if (!huffman && m_arithmetic->IsExhausted())
                return kErrRegion;
            // Stored at once, since the next symbol may already refer to it.
            symbols[(size_t)(inputCount + decoded)] = symbol;
            ++decoded;
        }
        if (collective) {
            int error = DecodeCollective(in, symbols, inputCount + first, decoded - first, widths, totalWidth, height);
            if (error)
                return error;
        }
    }
    return 0;
}

int CSymbolDictionarySegment::DecodeCollective(CIntegerReader& in, CSymbolList& symbols, uint64_t first, uint64_t count,
                                               const CArray<int64_t>& widths, int64_t totalWidth, int64_t height)
{
    CStreamReader& reader = *m_pDecoder->GetReader();
    int32_t bmSize = 0;
    in.Read(Pick(GetField(4), 1, 0), AD::IADH, &bmSize);
    if (in.GetError())
        return in.GetError();
    // The size is a Huffman code that can end inside a byte, but the pixel data starts on a whole
    // byte.
    reader.AlignToByte();
    CBitmapRef collective = MakeBitmap(totalWidth, height, m_arithmetic, m_huffman, m_mmr, m_pDecoder->GetBudget());
    if (!collective)
        return kErrNoMemory;
    if (int state = collective->CheckError())
        return state == kErrNoMemory ? kErrNoMemory : kErrRegion;
    if (bmSize == 0) {
        // Rows of whole bytes, most significant bit first.
        const uint64_t rowBytes = collective->RowBytes();
        if (rowBytes * collective->GetHeight() > reader.GetLimit() - reader.GetPosition()) {
            // Asking for one byte more than is left moves the reader to the limit and sets its end
            // of data error. No row has been written yet.
            reader.Skip((int64_t)(reader.GetLimit() - reader.GetPosition()) + 1);
            return kErrEndOfData;
        }
        const uint32_t tail = collective->GetWidth() & 7;
        for (uint32_t y = 0; y < collective->GetHeight(); ++y) {
            uint8_t* row = collective->Row(y);
            for (uint64_t k = 0; k < rowBytes; ++k) {
                uint32_t b = reader.ReadByte();
                // Reverses the bits of the byte, because rows hold the leftmost pixel in bit 0:
                // 0xD0 becomes 0x0B. The cast below drops the copies above bit 7.
                b = ((b * 0x0802u & 0x22110u) | (b * 0x8020u & 0x88440u)) * 0x10101u >> 16;
                row[k] = (uint8_t)b;
            }
            // Clears the padding after the last pixel: a width of 13 gives a tail of 5 and the
            // mask 0x1F. With a tail of 0 the mask would wipe a full byte, hence the test.
            if (tail)
                row[rowBytes - 1] &= (uint8_t)((1u << tail) - 1);
        }
    } else {
        CByteWindow window(&reader, bmSize < 0 ? 0 : (uint64_t)bmSize);
        // A collective bitmap with a size is MMR coded, so this passes 1 where the arithmetic path
        // in DecodeSymbols passes 0.
        collective->DecodeGenericRegion(1, 0, m_atX, m_atY, bmSize);
    }
    if (int state = collective->CheckError())
        return state == kErrNoMemory ? kErrNoMemory : kErrRegion;
    int64_t x = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const int64_t w = widths[(size_t)i];
        // The symbols lie side by side in decoding order: widths 5, 7 and 4 are cut at x = 0, 5
        // and 12.
        CBitmapRef symbol = collective->GetSubBitmap(x, 0, (uint32_t)w, collective->GetHeight());
        if (!symbol || symbol->CheckError() == kErrNoMemory)
            return kErrNoMemory;
        symbols[(size_t)(first + i)] = symbol;
        x += w;
    }
    return 0;
}

int CSymbolDictionarySegment::DecodeRefinedOrAggregate(CIntegerReader& in, CSymbolList& symbols, uint64_t available,
                                                       uint32_t codeLength, int64_t width, int64_t height,
                                                       CBitmapRef* pSymbol)
{
    const bool huffman = in.IsHuffman();
    CStreamReader& reader = *m_pDecoder->GetReader();
    int32_t instances = 0;
    const bool valid = in.Read(Pick(GetField(5), 1, 0), AD::IAAI, &instances);
    if (in.GetError())
        return in.GetError();
    // Below 1 it would become a huge unsigned count.
    if (!valid || instances < 1)
        return kErrSymbolRange;
    CBitmapRef symbol = MakeBitmap(width, height, m_arithmetic, m_huffman, m_mmr, m_pDecoder->GetBudget());
    if (!symbol)
        return kErrNoMemory;
    *pSymbol = symbol;
    if (instances == 1) {
        // A single instance is coded in short form, as an ID and an offset, without the strips and
        // positions of a text region.
        const uint64_t id = huffman ? in.ReadBits((int)codeLength) : in.ReadIAID(codeLength);
        int32_t rdx = 0, rdy = 0, bmSize = 0;
        in.Read(GetStandardTable(15), AD::IARDX, &rdx);
        in.Read(GetStandardTable(15), AD::IARDY, &rdy);
        if (huffman)
            in.Read(GetStandardTable(1), AD::IADH, &bmSize);
        if (in.GetError())
            return in.GetError();
        // An entry that no dictionary filled counts as out of range.
        if (id >= available || id >= symbols.Size() || !symbols[(size_t)id])
            return kErrSymbolRange;
        const CBitmapRef reference = symbols[(size_t)id];
        if (huffman) {
            CByteWindow window(&reader, bmSize < 0 ? 0 : (uint64_t)bmSize);
            // Refinement pixels are arithmetic coded even in a Huffman dictionary, so the coder is
            // started on their bytes. In the other branch it is already running, and a restart
            // would lose its state.
            m_arithmetic->InitDecoder();
            symbol->DecodeRefinementRegion(GetField(9), 0, reference, rdx, rdy, m_ratX, m_ratY);
        } else {
            symbol->DecodeRefinementRegion(GetField(9), 0, reference, rdx, rdy, m_ratX, m_ratY);
        }
        in.TakeReaderError();
        return in.GetError();
    }
    CTextRegionParams p;
    p.huffman = huffman;
    p.refine = true;
    p.numInstances = (uint32_t)instances;
    // IDs of symbols not decoded yet are kept out by this limit, although the list already has
    // entries for them.
    p.numSymbols = available;
    p.symCodeLength = codeLength;
    p.symbols = &symbols;
    p.referenceCorner = 1;
    p.tableFS = GetStandardTable(6);
    p.tableDS = GetStandardTable(8);
    p.tableDT = GetStandardTable(11);
    p.tableRDW = p.tableRDH = p.tableRDX = p.tableRDY = GetStandardTable(15);
    p.tableRSize = GetStandardTable(1);
    p.refinementTemplate = GetField(9);
    p.ratX = &m_ratX;
    p.ratY = &m_ratY;
    // Failures stay in the bitmap's state. DecodeSymbols checks it after this returns 0 and turns
    // it into a decoder error through BitmapError.
    symbol->DecodeTextRegion(p, reader);
    return 0;
}

int CSymbolDictionarySegment::Export(CIntegerReader& in, const CSymbolList& symbols)
{
    if (!m_exports.Resize(m_nExported))
        return kErrNoMemory;
    const uint64_t total = symbols.Size();
    // With nothing to export, no runs are read.
    if (total == 0 || m_nExported == 0)
        return 0;
    const CHuffmanLine* table = GetStandardTable(1);
    // Runs alternate between skipping and exporting, so this leaves room for one of each per
    // symbol and two more. With 3 symbols, the ninth run fails.
    const uint64_t maxRuns = 2 * total + 2;
    uint64_t index = 0;
    uint64_t count = 0;
    bool exporting = false;
    for (uint64_t runs = 1;; ++runs) {
        // Runs of 0 past the end of the data would otherwise never end.
        if (runs > maxRuns)
            return kErrSymbolRange;
        int32_t run = 0;
        const bool valid = in.Read(table, AD::IAEX, &run);
        if (in.GetError())
            return in.GetError();
        if (!valid || run < 0)
            return kErrSymbolRange;
        if (exporting && run > 0) {
            for (int32_t k = 0; k < run; ++k) {
                m_exports[(size_t)count++] = symbols[(size_t)index++];
                // Ends as soon as either list is used up, even inside a run. With 5 symbols and 3
                // exports, runs of 2 and 3 export symbols 2, 3 and 4.
                if (index >= total || count >= m_nExported)
                    return 0;
            }
            exporting = false;
            continue;
        }
        if (!exporting)
            index += (uint64_t)run;
        if (index >= total || count >= m_nExported)
            return 0;
        // A run of 0 only switches the mode, so a first run of 0 starts the exports at symbol 0.
        exporting = !exporting;
    }
}

}  // namespace jbig2
