/*
 * Makes test images in two matching forms from one description of colour space name, size, bits
 * and /Decode values. STestImage is the in-memory record, with its row size, decode ranges and
 * lookup table worked out in the constructor. ImageDictionary, AsciiHexData and ImagePagePdf put
 * the same description and samples into a one-page PDF, so another renderer can draw the same
 * picture. NoiseBytes supplies repeatable samples and MaxChannelDifference compares two results.
 */
#include "TestImage.h"

#include "ObjectHelpers.h"
#include "TestPdfBuilder.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfColorSpace.h"

#include <algorithm>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <sstream>

uint32_t STestPixelSource::GetPixel(int x, int y)
{
    // Counts calls of GetPixel alone; GetSample is const and leaves the counter as it is.
    ++reads;
    // With a width of 4, x = -1 reads column 0 and x = 9 reads column 3. The grid must have at
    // least one pixel, or there is nothing to clamp to.
    x = x < 0 ? 0 : (x >= width ? width - 1 : x);
    y = y < 0 ? 0 : (y >= height ? height - 1 : y);
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

int STestPixelSource::GetSample(int x, int y) const
{
    x = x < 0 ? 0 : (x >= width ? width - 1 : x);
    y = y < 0 ? 0 : (y >= height ? height - 1 : y);
    // The sample is bits 16 to 23 of the packed pixel.
    return static_cast<int>((pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] >> 16) & 255);
}

namespace {

// "Indexed N": N grey steps from black to white over DeviceRGB, as a PDF array.
std::string IndexedArray(int n)
{
    std::string palette;
    static const char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < n; ++i) {
        // Three entries give 0, 127 and 255, written as 000000, 7F7F7F and FFFFFF. A single entry
        // is black, which also avoids dividing by zero.
        const int v = n > 1 ? i * 255 / (n - 1) : 0;
        for (int k = 0; k < 3; ++k) {
            palette += kHex[v >> 4];
            palette += kHex[v & 15];
        }
    }
    // The number in the array is the highest index, one less than the count of entries.
    return "[/Indexed /DeviceRGB " + std::to_string(n - 1) + " <" + palette + ">]";
}

int32_t Saturate(double v)
{
    // Only a NaN differs from itself, and it becomes 0. Limits are applied before the cast because
    // converting an out-of-range double to an integer is undefined.
    return v != v ? 0 : static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
}

// A /Decode value on the space's scale: its own range, or 0..255 (saturated for hostile values).
int32_t DecodeValue(float v, bool bOwnRange)
{
    // Without an own range 0.5 becomes trunc(128.0) = 128 and 1.0 becomes 255; with one, 100.7 is
    // cut to 100.
    return Saturate(bOwnRange ? trunc(static_cast<double>(v)) : trunc(static_cast<double>(v) * 255 + 0.5));
}

std::string SpaceObject(const std::string& space)
{
    if (space.compare(0, 8, "Indexed ") == 0)
        return IndexedArray(atoi(space.c_str() + 8));
    return "/" + space;
}

}  // namespace

STestImage::STestImage(const std::string& space, int w, int h, int bpc, const std::vector<uint8_t>& samples,
                       const std::vector<float>& decode)
    : m_nWidth(w), m_nHeight(h), m_nBitsPerComponent(bpc), m_samples(samples)
{
    m_bImageMask = space.empty();
    if (space.compare(0, 8, "Indexed ") != 0) {
        status = CPdfColorSpace::CreateByName(nullptr, nullptr, nullptr, m_bImageMask ? "DeviceGray" : space.c_str(),
                                              &m_pColorSpace);
    } else {
        CPdfObject* pValue = LoadValue(SpaceObject(space), &status);
        if (pValue)
            status = CPdfColorSpace::Create(nullptr, nullptr, nullptr, pValue, &m_pColorSpace);
        if (pValue)
            pValue->Release();
    }
    // A failed colour space leaves the data pointers null and the sizes 0, so status has to be
    // checked before the record is used.
    if (status != PDF_OK)
        return;
    m_nComponents = m_pColorSpace->GetComponentCount();
    const int n = m_nComponents;
    // Rows are padded to whole bytes: 10 pixels of 3 components at 1 bit are 30 bits, so 4 bytes.
    m_nRowSize = (static_cast<size_t>(bpc) * static_cast<size_t>(w) * static_cast<size_t>(n) + 7) / 8;
    // Points into the object's own copy of the samples, so it is valid as long as the object
    // lives.
    m_pData = m_samples.data();
    m_nDataSize = m_nReceived = m_samples.size();
    m_ranges.assign(static_cast<size_t>(2 * n), 0);
    for (int c = 0; c < n; ++c) {
        int lo = 0, hi = 255;
        const bool bRange = m_pColorSpace->HasComponentRange(c) != 0;
        if (bRange)
            m_pColorSpace->GetComponentRange(c, bpc, &lo, &hi);
        // A /Decode array of any other length, the empty default included, leaves the ranges as
        // they are.
        if (decode.size() == static_cast<size_t>(2 * n)) {
            lo = DecodeValue(decode[2 * c], bRange);
            hi = DecodeValue(decode[2 * c + 1], bRange);
        }
        m_ranges[2 * c] = lo;
        m_ranges[2 * c + 1] = hi;
    }
    // A mask's pair is reversed: 0 and 255 become 255 and 0, so sample 0 maps to 255.
    if (m_bImageMask)
        std::swap(m_ranges[0], m_ranges[1]);
    m_pDecodeRanges = reinterpret_cast<int32_t(*)[2]>(m_ranges.data());
    // Deeper samples get no table and m_pDecodeTable stays null. The entries of component c start
    // at c * (m + 1); at 4 bits with the range 0 to 255, sample 5 gives 5 * 255 / 15 = 85. The
    // 64-bit arithmetic keeps the difference of two saturated limits from overflowing.
    if (bpc >= 1 && bpc <= 8) {
        const int m = (1 << bpc) - 1;
        for (int c = 0; c < n; ++c)
            for (int k = 0; k <= m; ++k)
                m_table.push_back(Saturate(static_cast<int64_t>(k) * (static_cast<int64_t>(m_ranges[2 * c + 1]) - m_ranges[2 * c]) / m +
                                           m_ranges[2 * c]));
        // Taken after the last push_back, since growth can move the vector's storage.
        m_pDecodeTable = m_table.data();
    }
}

STestImage::~STestImage()
{
    delete m_pColorSpace;
}

std::string ImageDictionary(const std::string& space, int w, int h, int bpc, const std::vector<float>& decode)
{
    std::ostringstream d;
    d << "/Type /XObject /Subtype /Image /Width " << w << " /Height " << h;
    if (space.empty())
        d << " /ImageMask true";
    else
        d << " /ColorSpace " << SpaceObject(space) << " /BitsPerComponent " << bpc;
    if (!decode.empty()) {
        d << " /Decode [";
        for (float v : decode)
            d << " " << v;
        d << " ]";
    }
    return d.str();
}

std::vector<uint8_t> NoiseBytes(size_t n, unsigned seed)
{
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) {
        // Unsigned overflow wraps, so a seed gives the same bytes on each run. The byte comes from
        // bits 16 to 23 because the low bits of such a generator repeat quickly.
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return v;
}

std::string AsciiHexData(const std::vector<uint8_t>& bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : bytes) {
        s += kHex[b >> 4];
        s += kHex[b & 15];
    }
    return s + ">";
}

std::string ImagePagePdf(int w, int h, const std::string& matrix, const std::string& dictionary,
                         const std::vector<uint8_t>& samples, const std::string& smask, const std::string& filters)
{
    // PDF's y axis points up, so the rectangle fills the lower half. The red set after it is the
    // colour an image mask is painted with.
    const std::string content = "0.2 0.6 0.8 rg 0 0 " + std::to_string(w) + " " + std::to_string(h / 2) +
                                " re f 1 0 0 rg q " + matrix + " cm /Im Do Q";
    const std::string data = AsciiHexData(samples);
    // Position decides the object number: the page refers to 4 for its content and 5 for the
    // image, and the image to 6 for its soft mask, which therefore has to be appended last.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " + std::to_string(h) +
            "] /Resources << /XObject << /Im 5 0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< " + dictionary + (smask.empty() ? "" : " /SMask 6 0 R") + " /Filter " + filters + " /Length " +
            std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream"};
    if (!smask.empty())
        objects.push_back(smask);
    return BuildPdf(objects);
}

int MaxChannelDifference(const SRgbImage& a, const SRgbImage& b)
{
    int worst = 0;
    // Stops at the end of the shorter picture, so a difference in size does not show in the
    // result.
    for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i)
        worst = std::max(worst, abs(a.rgb[i] - b.rgb[i]));
    return worst;
}
