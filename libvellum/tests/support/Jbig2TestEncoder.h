#ifndef VELLUM_TESTS_JBIG2_JBIG2TESTENCODER_H
#define VELLUM_TESTS_JBIG2_JBIG2TESTENCODER_H

// A test-only JBIG2 encoder: the MQ coder, generic and refinement region coding, MMR coding
// and a segment writer, so the decoder's fixtures are made in the tests. Pictures are checked
// three ways: the source, jbig2dec's decode and ours.

#include <stdint.h>

#include <string>
#include <vector>

namespace jbig2test {

using Bytes = std::vector<uint8_t>;

// One byte per pixel, 1 = black.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;

    Picture() = default;
    Picture(uint32_t w, uint32_t h) : width(w), height(h), pixels((size_t)w * h, 0) {}
    int Get(int64_t x, int64_t y) const
    {
        if (x < 0 || y < 0 || x >= (int64_t)width || y >= (int64_t)height)
            return 0;
        return pixels[(size_t)y * width + (size_t)x];
    }
    void Set(uint32_t x, uint32_t y, int v) { pixels[(size_t)y * width + x] = (uint8_t)(v ? 1 : 0); }
    bool operator==(const Picture& o) const { return width == o.width && height == o.height && pixels == o.pixels; }
};

// Pixels black with the given probability (0 to 1000 per mille).
Picture RandomPicture(uint32_t w, uint32_t h, int perMille, uint32_t seed);
// Lines of glyph-like blobs on white, as a scanned text page looks.
Picture TextLikePicture(uint32_t w, uint32_t h, uint32_t seed);

// T.88 E.2 with one context state per entry.
class MQEncoder {
public:
    MQEncoder();
    void Encode(int bit, uint8_t* context);
    // Ends the data with the 0xFF 0xAC marker.
    Bytes Finish();

private:
    void ByteOut();
    void Renormalize();

    uint32_t m_a;
    uint32_t m_c;
    int m_ct;
    Bytes m_out;  // starts with a dummy byte before the data
};

struct GenericOptions {
    int gbTemplate = 0;
    bool tpgdon = false;
    int at[8] = {3, -1, -3, -1, 2, -2, -2, -2};  // x1, y1, ... x4, y4
};

// MQ-coded generic region data (no header fields), ending with 0xFF 0xAC.
Bytes EncodeGeneric(const Picture& p, const GenericOptions& o);
// The same pixels into a running coder whose contexts carry on; pixels set in skip are left out.
void EncodeGenericInto(MQEncoder* mq, std::vector<uint8_t>* contexts, const Picture& p, const GenericOptions& o,
                       const Picture* skip);

struct RefinementOptions {
    int grTemplate = 0;
    bool tpgron = false;
    int at[4] = {-1, -1, -1, -1};  // x1, y1, x2, y2
};

// MQ-coded refinement of p against the reference (offsets 0).
Bytes EncodeRefinement(const Picture& p, const Picture& reference, const RefinementOptions& o);
// Into a running coder, the reference pixel under (x, y) being reference(x - dx, y - dy).
void EncodeRefinementInto(MQEncoder* mq, std::vector<uint8_t>* contexts, const Picture& p, const Picture& reference,
                          int32_t dx, int32_t dy, const RefinementOptions& o);

// Bits most significant first, then whole bytes.
class BitWriter {
public:
    void Put(uint32_t code, int length);
    void PutString(const char* bits);
    void Align();
    void PutBytes(const Bytes& bytes);
    Bytes Finish();

private:
    void PutBit(int bit);
    Bytes m_out;
    uint8_t m_nByte = 0;
    int m_nBits = 0;
};

// T.6 coded rows; with EOFB when asked; padded to a whole byte.
Bytes EncodeMMR(const Picture& p, bool eofb);

// Segment writing.
struct SegmentSpec {
    uint32_t number = 0;
    uint8_t type = 0;
    uint32_t page = 1;
    std::vector<uint32_t> referred;
    bool longReferredForm = false;
    bool unknownLength = false;  // writes 0xFFFFFFFF as the data length
};
SegmentSpec Spec(uint32_t number, uint8_t type, std::vector<uint32_t> referred = {});
Bytes Segment(const SegmentSpec& s, const Bytes& data);
Bytes PageInformation(uint32_t w, uint32_t h, uint8_t flags = 0, uint16_t striping = 0);
Bytes RegionInfo(uint32_t w, uint32_t h, uint32_t x, uint32_t y, uint8_t op);
// A generic region segment's data: information field, flags, AT bytes and coded data.
Bytes GenericRegionData(const Picture& p, uint32_t x, uint32_t y, uint8_t op, const GenericOptions& o);
Bytes MMRRegionData(const Picture& p, uint32_t x, uint32_t y, uint8_t op, bool eofb);
Bytes RefinementRegionData(const Picture& p, const Picture& reference, uint32_t x, uint32_t y, uint8_t op,
                           const RefinementOptions& o);
void Append(Bytes* to, const Bytes& more);
void PutUInt32(Bytes* to, uint32_t v);

// The picture composed onto a page the way the region operators do.
void ComposePicture(Picture* page, const Picture& region, int64_t x, int64_t y, int op);

// jbig2dec's page 1 of an embedded stream (with optional globals); false when it failed.
bool Jbig2decDecode(const Bytes& page, const Bytes* globals, Picture* out, std::string* pMessage = nullptr);
bool Jbig2decAvailable();

struct OurResult {
    int error = 0;
    bool hasPage = false;
    Picture picture;
};
// Our decoder's page 1 (or page n) of the stream.
OurResult OurDecode(const Bytes& data, const Bytes* globals = nullptr, uint32_t page = 1,
                    uint64_t memoryLimit = 0);

// PBM (P4) file bytes of a picture and back.
Bytes ToPbm(const Picture& p);
bool FromPbm(const Bytes& file, Picture* p);

}  // namespace jbig2test

#endif
