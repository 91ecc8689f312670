/*
 * Restores rows that were stored as differences from neighbouring samples. CPdfPredictor::Init
 * checks the parameters and derives the row and pixel sizes; TakeOutput then passes bytes through
 * or waits for a whole row in the filter's buffer, restores it there and returns a pointer to it.
 * PNG rows also need the row before, which is therefore kept unread in the buffer until the next
 * row is taken. Init must succeed before TakeOutput is called.
 */
#include "filters/PdfPredictor.h"

#include "core/PdfErrors.h"
#include "filters/PdfFilterBuffer.h"

#include <stdint.h>
#include <stdlib.h>

namespace {

bool ValidBitsPerComponent(int bpc)
{
    return bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16;
}

// Picks the neighbour closest to left + up - upLeft, ties going to left, then up. For 10, 20 and
// 15 the estimate is 15, so upLeft wins.
unsigned char Paeth(int left, int up, int upLeft)
{
    int p = left + up - upLeft;
    int pa = abs(p - left);
    int pb = abs(p - up);
    int pc = abs(p - upLeft);
    if (pa <= pb && pa <= pc)
        return static_cast<unsigned char>(left);
    if (pb <= pc)
        return static_cast<unsigned char>(up);
    return static_cast<unsigned char>(upLeft);
}

// Sample `index` of a row packed from the most significant bit down.
unsigned GetPacked(const unsigned char* row, size_t index, int bpc)
{
    // With 2 bits per sample, sample 5 starts at bit 10: byte 1, shifted right by 4. Samples of 1,
    // 2 or 4 bits never cross a byte.
    size_t bit = index * bpc;
    int shift = 8 - bpc - static_cast<int>(bit & 7);
    return (row[bit >> 3] >> shift) & ((1u << bpc) - 1);
}

void SetPacked(unsigned char* row, size_t index, int bpc, unsigned value)
{
    size_t bit = index * bpc;
    int shift = 8 - bpc - static_cast<int>(bit & 7);
    // The mask keeps the byte's other samples and drops any carry, so sums wrap within the sample.
    unsigned mask = ((1u << bpc) - 1) << shift;
    unsigned char& byte = row[bit >> 3];
    byte = static_cast<unsigned char>((byte & ~mask) | ((value << shift) & mask));
}

}  // namespace

int PdfApplyPngPredictor(unsigned char type, unsigned char* row, const unsigned char* prev,
                         size_t rowSize, size_t pixelSize)
{
    switch (type) {
    case 0:
        return PDF_OK;
    case 1:
        // Runs left to right because each byte adds the already restored one a pixel before it.
        // The first pixel has no left neighbour and stays as stored.
        for (size_t i = pixelSize; i < rowSize; ++i)
            row[i] = static_cast<unsigned char>(row[i] + row[i - pixelSize]);
        return PDF_OK;
    case 2:
        // Without a previous row the bytes above count as zero, which leaves the row unchanged.
        if (prev)
            for (size_t i = 0; i < rowSize; ++i)
                row[i] = static_cast<unsigned char>(row[i] + prev[i]);
        return PDF_OK;
    case 3:
        for (size_t i = 0; i < rowSize; ++i) {
            int left = i >= pixelSize ? row[i - pixelSize] : 0;
            int up = prev ? prev[i] : 0;
            // The average is taken in int, so left 200 and up 100 give 150 with no wrap before
            // halving.
            row[i] = static_cast<unsigned char>(row[i] + (left + up) / 2);
        }
        return PDF_OK;
    case 4:
        for (size_t i = 0; i < rowSize; ++i) {
            int left = i >= pixelSize ? row[i - pixelSize] : 0;
            int up = prev ? prev[i] : 0;
            int upLeft = prev && i >= pixelSize ? prev[i - pixelSize] : 0;
            row[i] = static_cast<unsigned char>(row[i] + Paeth(left, up, upLeft));
        }
        return PDF_OK;
    default:
        return PDF_ERR_INVALID;
    }
}

int PdfApplyTiffPredictor(unsigned char* row, int columns, int colors, int bitsPerComponent)
{
    if (colors <= 0 || !ValidBitsPerComponent(bitsPerComponent))
        return PDF_ERR_INVALID;
    // The first pixel is stored as it is, so a single column needs no work.
    if (columns <= 1)
        return PDF_OK;
    size_t samples = static_cast<size_t>(columns) * colors;
    size_t width = static_cast<size_t>(colors);
    switch (bitsPerComponent) {
    case 8:
        // A step back of `colors` samples reaches the same component of the pixel to the left.
        for (size_t s = width; s < samples; ++s)
            row[s] = static_cast<unsigned char>(row[s] + row[s - width]);
        break;
    case 16:
        for (size_t s = width; s < samples; ++s) {
            unsigned char* cur = row + 2 * s;
            const unsigned char* left = cur - 2 * width;
            // Samples are high byte first and added whole, so a carry reaches the high byte:
            // 0x00FF + 0x0001 gives 0x0100.
            unsigned sum = ((cur[0] << 8) | cur[1]) + ((left[0] << 8) | left[1]);
            cur[0] = static_cast<unsigned char>(sum >> 8);
            cur[1] = static_cast<unsigned char>(sum);
        }
        break;
    default:
        for (size_t s = width; s < samples; ++s) {
            unsigned sum = GetPacked(row, s, bitsPerComponent) +
                           GetPacked(row, s - width, bitsPerComponent);
            SetPacked(row, s, bitsPerComponent, sum);
        }
        break;
    }
    return PDF_OK;
}

int CPdfPredictor::Init(const PdfPredictorParams& params)
{
    // Starts from the defaults, so parameters that are ignored or rejected are not kept.
    m_params = PdfPredictorParams();
    m_params.Predictor = params.Predictor;
    m_bFirstRow = true;
    if (params.Predictor <= 1)
        return PDF_OK;
    if (params.Colors <= 0 || !ValidBitsPerComponent(params.BitsPerComponent))
        return PDF_ERR_INVALID;
    // A row must fit the signed 32-bit arithmetic these sizes have always been computed in.
    int64_t pixelBits = static_cast<int64_t>(params.Colors) * params.BitsPerComponent;
    // Dividing the limit keeps Columns * pixelBits + 7 within INT32_MAX without computing an
    // oversized product.
    if (params.Columns < 1 || params.Columns > (INT32_MAX - 7) / pixelBits)
        return PDF_ERR_INVALID;
    m_params = params;
    // Rows are padded to whole bytes: 10 columns of 1 bit take 2 bytes.
    m_nRowSize = static_cast<size_t>((params.Columns * pixelBits + 7) / 8);
    // PNG differences work on bytes, so a pixel smaller than a byte counts as one.
    m_nPixelSize = static_cast<size_t>((pixelBits + 7) / 8);
    return PDF_OK;
}

int CPdfPredictor::TakeOutput(CPdfFilterBuffer& buffer, const unsigned char** data, size_t* length)
{
    *data = nullptr;
    *length = 0;
    if (m_params.Predictor == 1) {
        buffer.TakeAll(data, length);
        return PDF_OK;
    }
    if (m_params.Predictor == 2)
        return TakeTiffRow(buffer, data, length);
    // The values 10 to 15 are treated alike, because each row's own type byte selects the method.
    if (m_params.Predictor >= 10 && m_params.Predictor <= 15)
        return TakePngRow(buffer, data, length);
    // Init does not check the predictor number, so a value such as 0 or 5 is refused here.
    return PDF_ERR_INVALID;
}

int CPdfPredictor::TakeTiffRow(CPdfFilterBuffer& buffer, const unsigned char** data, size_t* length)
{
    // Too few bytes is no error: the length stays 0 and the bytes wait for more input.
    if (buffer.UnreadLength() < m_nRowSize)
        return PDF_OK;
    unsigned char* row = buffer.Unread();
    int status = PdfApplyTiffPredictor(row, m_params.Columns, m_params.Colors, m_params.BitsPerComponent);
    if (status != PDF_OK)
        return status;
    buffer.Skip(m_nRowSize);
    *data = row;
    *length = m_nRowSize;
    return PDF_OK;
}

int CPdfPredictor::TakePngRow(CPdfFilterBuffer& buffer, const unsigned char** data, size_t* length)
{
    // After the first row the previous row stays in front of the type byte.
    size_t prevSize = m_bFirstRow ? 0 : m_nRowSize;
    // With 4-byte rows the first needs 5 unread bytes, later ones 9, as the previous row is still
    // counted.
    if (buffer.UnreadLength() < prevSize + 1 + m_nRowSize)
        return PDF_OK;
    unsigned char* prev = m_bFirstRow ? nullptr : buffer.Unread();
    unsigned char* row = buffer.Unread() + prevSize + 1;
    int status = PdfApplyPngPredictor(row[-1], row, prev, m_nRowSize, m_nPixelSize);
    if (status != PDF_OK)
        return status;
    m_bFirstRow = false;
    // Skips the old row and the type byte but not this row, which the next call uses as prev.
    buffer.Skip(prevSize + 1);
    *data = row;
    *length = m_nRowSize;
    return PDF_OK;
}
