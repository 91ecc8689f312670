/*
 * Decodes MMR (T.6) bitmaps row by row, each row described by its colour changes relative to the
 * row above. DecodeBitmap drives the work: mode and run codes are looked up through a bit buffer,
 * turned into ascending change positions and painted as black spans. The buffer fetches whole
 * bytes ahead, so the reader can stand beyond the last code used. Reset therefore has to run where
 * the data starts, and SkipTo or EndAfterEndOfBlock settles the reader's position afterwards.
 */
#include "jbig2/MMRDecoder.h"

#include "filters/PdfFaxCodes.h"
#include "jbig2/Array.h"
#include "jbig2/Bitmap.h"

#include <string.h>

namespace jbig2 {

namespace {

// Two 12-bit EOL codes in a row, each eleven zeros and a one.
const uint32_t kEndOfBlock = 0x001001;

// Sets pixels from .. to - 1 of a row (least significant bit first).
void FillSpan(uint8_t* row, uint64_t from, uint64_t to)
{
    if (from >= to)
        return;
    uint64_t first = from >> 3;
    uint64_t last = (to - 1) >> 3;
    // Bit 0 is the leftmost pixel, so head keeps high bits and tail low ones: from 3 to 10 gives
    // head 0xF8 in byte 0 and tail 0x03 in byte 1.
    uint8_t head = (uint8_t)(0xFFu << (from & 7));
    uint8_t tail = (uint8_t)(0xFFu >> (7 - ((to - 1) & 7)));
    if (first == last) {
        row[first] |= head & tail;
        return;
    }
    row[first] |= head;
    if (last > first + 1)
        memset(row + first + 1, 0xFF, (size_t)(last - first - 1));
    row[last] |= tail;
}

}  // namespace

void CMMRDecoder::Reset()
{
    m_nBits = 0;
    m_nBuffer = 0;
    m_nConsumed = 0;
    m_nStart = m_reader->GetPosition();
}

void CMMRDecoder::EndAfterEndOfBlock()
{
    if (PeekBits24() == kEndOfBlock)
        Consume(24);
    // Unused bits go back to the reader, but a partly used byte counts as used: 5 bytes fetched
    // with 11 bits left means 29 bits taken, so 4 bytes.
    const uint64_t used = (m_nConsumed * 8 - (uint64_t)m_nBits + 7) / 8;
    m_reader->SetPosition((size_t)(m_nStart + used));
    Reset();
}

void CMMRDecoder::SkipTo(uint64_t n)
{
    // m_nConsumed counts bytes fetched into the buffer; a reader already past n is not moved back.
    if (m_nConsumed < n) {
        m_reader->Skip((int64_t)(n - m_nConsumed));
        m_nConsumed = n;
    }
}

int CMMRDecoder::DecodeMode()
{
    const faxcodes::STables* tables = faxcodes::Tables();
    if (!tables)
        return kNoMode;
    const faxcodes::SEntry& e = tables->mode[Peek(faxcodes::kModeBits)];
    if (e.length == 0)
        return kNoMode;
    int mode;
    switch (e.kind) {
    case faxcodes::kPass:
        mode = kPass;
        break;
    case faxcodes::kHorizontal:
        mode = kHorizontal;
        break;
    case faxcodes::kVertical: {
        static const int kByOffset[7] = {kVL3, kVL2, kVL1, kV0, kVR1, kVR2, kVR3};
        // The table value is an offset from -3 to 3, shifted here to index 0 to 6.
        mode = kByOffset[e.value + 3];
        break;
    }
    default:
        return kNoMode;
    }
    Consume(e.length);
    return mode;
}

int32_t CMMRDecoder::DecodeRun(bool white)
{
    const faxcodes::STables* tables = faxcodes::Tables();
    if (!tables)
        return kBadRun;
    int bits = white ? faxcodes::kWhiteBits : faxcodes::kBlackBits;
    uint32_t window = Peek(bits);
    const faxcodes::SEntry& e = (white ? tables->white : tables->black)[window];
    if (e.length == 0) {
        // Twelve zero bits start an EOL or lie past the data: the row cannot go on.
        if (Peek(12) <= 1)
            return kBadRun;
        // Any other unknown code costs one bit and counts as a terminating run of 1, so decoding
        // still advances.
        Consume(1);
        return 1;
    }
    Consume(e.length);
    return e.value;
}

// Sums run codes up to the terminating one; the sum stops growing at `limit`.
int32_t CMMRDecoder::DecodeRunLength(bool white, uint64_t limit)
{
    uint64_t sum = 0;
    for (;;) {
        int32_t run = DecodeRun(white);
        if (run < 0)
            return kBadRun;
        sum += (uint64_t)run;
        // Runs of 64 and more are make-up codes, so 128 then 5 gives 133. Clamping at each step
        // keeps a long chain of them from overflowing.
        if (sum > limit)
            sum = limit;
        if (run < 64)
            return (int32_t)(sum > INT32_MAX ? INT32_MAX : sum);
    }
}

void CMMRDecoder::DecodeBitmap(CBitmap& bitmap, int64_t byteLength)
{
    if (!bitmap.IsValid())
        return;
    bitmap.SetState(0);
    Reset();
    const uint64_t w = bitmap.GetWidth();
    CArray<uint32_t> reference(bitmap.GetBudget());
    CArray<uint32_t> coding(bitmap.GetBudget());
    // Two entries of slack beyond the w + 2 changes a row may hold, for the closing w, w.
    if (!reference.Resize((size_t)(w + 4), 0) || !coding.Resize((size_t)(w + 4), 0)) {
        bitmap.SetState(kErrNoMemory);
        return;
    }
    uint32_t* ref = reference.Data();
    uint32_t* cod = coding.Data();
    const uint64_t entries = w + 2;
    uint64_t codingCount = 0;  // changes of the previous row below w
    for (uint32_t y = 0; y < bitmap.GetHeight(); ++y) {
        for (uint64_t k = 0; k < codingCount; ++k)
            ref[k] = cod[k];
        // Two closing entries let b, which moves by up to two, stop at w. For the first row they
        // are the whole reference: an all-white row.
        ref[codingCount] = (uint32_t)w;
        ref[codingCount + 1] = (uint32_t)w;
        uint64_t a0 = 0;
        uint64_t i = 0;
        // Even entries turn white to black, odd ones back. b keeps the parity of i while the row
        // goes on, so ref[b] changes colour in the same direction as the change being coded.
        uint64_t b = 0;
        while (a0 < w) {
            int mode = DecodeMode();
            if (mode == kNoMode) {
                bitmap.SetState(kErrMMRCode);
                return;
            }
            if (mode == kPass) {
                // Pass moves a0 to the end of the run above without recording a change, so the
                // current colour continues.
                if (ref[b] < w) {
                    if (ref[b + 1] > a0)
                        a0 = ref[b + 1];
                    b += 2;
                }
                continue;
            }
            // Changes may repeat at one position without moving a0, so the count needs its own
            // bound to stay inside cod.
            if (i + 2 > entries) {
                bitmap.SetState(kErrIndex);
                return;
            }
            if (mode == kHorizontal) {
                bool white = (i & 1) == 0;
                int32_t run1 = DecodeRunLength(white, w);
                int32_t run2 = run1 < 0 ? kBadRun : DecodeRunLength(!white, w);
                if (run1 < 0 || run2 < 0) {
                    bitmap.SetState(kErrMMRCode);
                    return;
                }
                if (run1 <= 0 && run2 <= 0)
                    continue;
                // From a0 = 10, runs of 4 and 6 give changes at 14 and 20, both cut at w.
                uint64_t c1 = a0 + (uint64_t)run1;
                if (c1 > w)
                    c1 = w;
                uint64_t c2 = c1 + (uint64_t)run2;
                if (c2 > w)
                    c2 = w;
                cod[i] = (uint32_t)c1;
                cod[i + 1] = (uint32_t)c2;
                i += 2;
                a0 = c2;
                while (ref[b] <= a0 && ref[b] < w)
                    b += 2;
                continue;
            }
            static const int kOffset[9] = {0, 0, 0, 1, -1, 2, -2, 3, -3};
            int d = kOffset[mode];
            // The mode indexes the offset: with ref[b] = 20, kVL2 (6) gives -2 and a change at 18.
            // The clamps keep changes ascending and inside the row.
            int64_t a1 = (int64_t)ref[b] + d;
            if (a1 < (int64_t)a0)
                a1 = (int64_t)a0;
            if (a1 > (int64_t)w)
                a1 = (int64_t)w;
            cod[i++] = (uint32_t)a1;
            if (d == 0) {
                if (ref[b] < w)
                    ++b;
            } else {
                if (d > 0) {
                    if (ref[b] < w)
                        ++b;
                } else {
                    // After a move left, the change before ref[b] may still lie right of a1, so
                    // the search steps back one before going on in twos.
                    b = b == 0 ? 1 : b - 1;
                }
                while (ref[b] <= (uint64_t)a1 && ref[b] < w)
                    b += 2;
            }
            a0 = (uint64_t)a1;
        }
        // Closes a last black span that has no end of its own: w = 8 with a single change at 3
        // paints pixels 3 to 7.
        cod[i] = (uint32_t)w;
        uint8_t* row = bitmap.Row(y);
        for (uint64_t k = 0; k < i && cod[k] < w; k += 2)
            FillSpan(row, cod[k], cod[k + 1]);
        codingCount = 0;
        while (codingCount < i && cod[codingCount] < w)
            ++codingCount;
    }
    if (byteLength < 0) {
        // The code is only peeked at here; EndAfterEndOfBlock takes it.
        if (PeekBits24() != kEndOfBlock)
            bitmap.SetState(kErrMMREndOfBlock);
    } else {
        SkipTo((uint64_t)byteLength);
    }
}

}  // namespace jbig2
