/*
 * Checks how image dictionaries turn into CPdfXObjectImage records and how sample bytes land in
 * them. The dictionary tests go through a fixture that owns a document and an executor, call
 * Create, and compare the status, row size, decode ranges and tables, and mask fields. A further
 * test feeds PutData by hand and looks at the buffer. The last one builds a PDF of generated
 * images, reads them back through an XObject stream, turns the raw samples into colours with the
 * record's own tables and the colour space, and compares those with what pdfimages extracts from
 * the same bytes.
 */
#include "ObjectHelpers.h"
#include "RasterScript.h"
#include "TestContent.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestPnm.h"
#include "TestTool.h"
#include "TestResourceDocument.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfColorSpace.h"
#include "graphics/PdfOperatorExecutor.h"
#include "graphics/PdfXObjectImage.h"
#include "raster/PdfRasterDevice.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Owns the one reference that Create hands out and gives it back at the end of the scope, so a
// test may leave early through an ASSERT. A Load that stops before Create leaves status at -1.
struct SImage {
    int status = -1;
    CPdfXObjectImage* image = nullptr;
    ~SImage()
    {
        if (image)
            image->Release();
    }
};

// An image record from dictionary text, with the resources and extra objects of a test
// document (objects from 5 on).
struct SImageFixture {
    // The document is declared before the executor because members are built in that order and the
    // executor's constructor takes doc.Document(). They are destroyed in reverse, so the executor
    // goes first.
    CTestResourceDocument doc;
    CPdfOperatorExecutor executor;
    // The default /CS0 is a palette with highest index 1, so it has two colours, red and green,
    // and fits 1-bit samples.
    explicit SImageFixture(const std::vector<std::string>& extra = {},
                           const std::string& resources = "<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <FF000000FF00>] >> >>")
        : doc(resources, extra), executor(doc.Document(), nullptr)
    {
        // Names such as /CS0 in a test dictionary are looked up in these resources, so they must
        // be set before the first Load.
        executor.SetResources(doc.Resources());
    }
    // The ASSERT here ends Load and not the calling test, so callers check the status themselves
    // before they touch the image.
    void Load(const std::string& dictionary, SImage* pOut)
    {
        CPdfObject* pDict = LoadValue(dictionary);
        ASSERT_NE(pDict, nullptr) << dictionary;
        pOut->status = CPdfXObjectImage::Create(&executor, static_cast<CPdfDictionary*>(pDict), &pOut->image);
        // The dictionary goes away right after Create, so the checks that follow read a record
        // that has to stand without the test's reference to it.
        pDict->Release();
    }
};

// Copies one component's part of the decode table. The table holds 2^bits entries per component,
// one component after the other: with 4 bits, component 2 starts at entry 32. A record without a
// table, as with 16-bit samples, gives an empty vector.
std::vector<int> Table(const CPdfXObjectImage* p, int nComponent)
{
    std::vector<int> entries;
    if (!p->m_pDecodeTable)
        return entries;
    const int n = 1 << p->m_nBitsPerComponent;
    for (int k = 0; k < n; ++k)
        entries.push_back(p->m_pDecodeTable[nComponent * n + k]);
    return entries;
}

}  // namespace

TEST(XObjectImageTest, RecordFieldsFromTheDictionary)
{
    // A row with a failing status leaves the last three fields unused, since the loop goes on to
    // the next row before it compares them.
    struct SCase {
        std::string dictionary;
        int status;
        size_t rowSize;
        std::vector<int> range0;   // {low, high} of component 0
        std::vector<int> table0;   // the decode table of component 0, or empty
    };
    // With 8 bits and the default decode, a sample is its own component byte.
    std::vector<int> identity(256);
    for (int k = 0; k < 256; ++k)
        identity[k] = k;
    // Lab lightness is kept in its own units, 0 to 100, and not stretched to 255. The division
    // truncates: sample 127 gives 49 and sample 128 gives 50.
    std::vector<int> lab;
    for (int k = 0; k < 256; ++k)
        lab.push_back(k * 100 / 255);
    // /Decode [0 0.5] becomes the byte range {0, 128}, and the 16 values of a 4-bit sample are
    // spread over it with truncation: 7 gives 59 and 15 gives 128.
    std::vector<int> half;
    for (int k = 0; k < 16; ++k)
        half.push_back(k * 128 / 15);
    // Row sizes are bits rounded up to whole bytes: 9 pixels of 1 bit take 2 bytes, 5 pixels of 4
    // bits take 3, and 10 CMYK pixels of 2 bits are 80 bits or 10 bytes. Ranges of an indexed
    // space are palette indices, those of a device space are bytes. A stencil mask without /Decode
    // maps sample 0 to 255 and sample 1 to 0, and [1 0] swaps them.
    const std::vector<SCase> cases = {
        {"<< /Width 3 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB >>", 0, 9, {0, 255}, identity},
        {"<< /Width 9 /Height 1 /BitsPerComponent 1 /ColorSpace /CS0 >>", 0, 2, {0, 1}, {0, 1}},
        {"<< /Width 9 /Height 1 /BitsPerComponent 1 /ColorSpace /CS0 /Decode [1 0] >>", 0, 2, {1, 0}, {1, 0}},
        {"<< /Width 5 /Height 1 /BitsPerComponent 4 /ColorSpace /DeviceGray /Decode [0 0.5] >>", 0, 3, {0, 128}, half},
        {"<< /Width 10 /Height 2 /ImageMask true >>", 0, 2, {255, 0}, {255, 0}},
        {"<< /Width 10 /Height 2 /ImageMask true /Decode [1 0] >>", 0, 2, {0, 255}, {0, 255}},
        // The mask's own entries are not read.
        {"<< /Width 10 /Height 2 /ImageMask true /BitsPerComponent 8 /ColorSpace /DeviceRGB >>", 0, 2, {255, 0}, {255, 0}},
        {"<< /Width 10.0 /Height 1 /BitsPerComponent 2 /ColorSpace /DeviceCMYK >>", 0, 10, {0, 255}, {0, 85, 170, 255}},
        {"<< /Width 2 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceRGB >>", 0, 12, {0, 255}, {}},
        {"<< /Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace [/Lab << /WhitePoint [0.95 1 1.09] >>] /Decode [0 100 -50 50 -20 20] >>",
         0, 12, {0, 100}, lab},
        {"<< /Width 0 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", PDF_ERR_INVALID, 0, {}, {}},
        {"<< /Width -5 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", PDF_ERR_INVALID, 0, {}, {}},
        {"<< /Width 10.5 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", PDF_ERR_INVALID, 0, {}, {}},
        {"<< /Width (10) /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", PDF_ERR_INVALID, 0, {}, {}},
        {"<< /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", PDF_ERR_INVALID, 0, {}, {}},
        {"<< /Width 1 /Height 1 /BitsPerComponent 3 /ColorSpace /DeviceGray >>", PDF_ERR_INVALID, 0, {}, {}},
        {"<< /Width 1 /Height 1 /BitsPerComponent 32 /ColorSpace /DeviceGray >>", PDF_ERR_INVALID, 0, {}, {}},
        {"<< /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Decode [0 1 0 1] >>", PDF_ERR_WRONG_TYPE, 0,
         {}, {}},
        {"<< /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /Nothing >>", PDF_ERR_NOT_FOUND, 0, {}, {}},
        {"<< /Width 1 /Height 1 /BitsPerComponent 8 >>", PDF_ERR_WRONG_TYPE, 0, {}, {}},
        // Beyond what one stream may decode: undrawn rather than a giant allocation.
        {"<< /Width 100000 /Height 100000 /BitsPerComponent 8 /ColorSpace /DeviceRGB >>", PDF_ERR_INVALID, 0, {}, {}},
        {"<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask [0 10 0 10 0 10] >>", 0, 6, {0, 255},
         identity},
        {"<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask [0 10 0 10] >>", PDF_ERR_INVALID, 0, {}, {}},
        {"<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask [0 10 0 10 0 (x)] >>", PDF_ERR_INVALID,
         0, {}, {}},
        {"<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /SMaskInData 0 >>", 0, 2, {0, 255}, identity},
        {"<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /SMaskInData 1 >>", PDF_ERR_UNSUPPORTED, 0,
         {}, {}},
        {"<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /SMaskInData 2 >>", PDF_ERR_UNSUPPORTED, 0,
         {}, {}},
    };
    // One fixture serves the whole table, so a good dictionary is also loaded after refused ones
    // on the same executor.
    SImageFixture fixture;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.dictionary);
        SImage r;
        fixture.Load(c.dictionary, &r);
        ASSERT_EQ(r.status, c.status);
        if (c.status != PDF_OK)
            continue;
        EXPECT_EQ(r.image->m_nRowSize, c.rowSize);
        // The two ends are kept in /Decode order and are not sorted: [1 0] gives {1, 0}, so the
        // first may be the larger one.
        EXPECT_EQ(r.image->m_pDecodeRanges[0][0], c.range0[0]);
        EXPECT_EQ(r.image->m_pDecodeRanges[0][1], c.range0[1]);
        EXPECT_EQ(Table(r.image, 0), c.table0);
        // A stencil mask has no colour space and counts 0 components, although it stores one bit
        // per pixel.
        EXPECT_EQ(r.image->m_nComponents, r.image->m_pColorSpace ? r.image->m_pColorSpace->GetComponentCount() : 0);
    }
}

TEST(XObjectImageTest, MasksAndReferenceChains)
{
    // Objects 5 to 8: a reference to a reference (which the object reader refuses), a number,
    // a colour-key array and a stencil image.
    const std::vector<std::string> extra = {"6 0 R", "7", "[0 10 20 30 40 50]",
                                            StreamObject("x", "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true")};
    SImageFixture fixture(extra);
    struct SCase {
        std::string dictionary;
        int status;
        int width;
    };
    // One reference is followed: object 6 gives width and height 7. Object 5 leads to a second
    // reference, 99 lies past the last object, 8, and object 7 is an array; these three are
    // refused like a missing width.
    const std::vector<SCase> cases = {
        {"<< /Width 6 0 R /Height 6 0 R /BitsPerComponent 8 /ColorSpace /DeviceGray >>", 0, 7},
        {"<< /Width 5 0 R /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", PDF_ERR_INVALID, 0},
        {"<< /Width 99 0 R /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", PDF_ERR_INVALID, 0},
        {"<< /Width 7 0 R /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", PDF_ERR_INVALID, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.dictionary);
        SImage r;
        fixture.Load(c.dictionary, &r);
        EXPECT_EQ(r.status, c.status);
        // The width of a refused row is a filler and is not compared.
        if (r.status == PDF_OK) {
            EXPECT_EQ(r.image->m_nWidth, c.width);
        }
    }
    // Four separate holders are needed because Load overwrites the image pointer without releasing
    // what was there.
    SImage keyed, stencil, soft, both;
    fixture.Load("<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask 7 0 R >>", &keyed);
    ASSERT_EQ(keyed.status, PDF_OK);
    ASSERT_NE(keyed.image->m_pColorKeyRanges, nullptr);
    // The key array is read as low and high pairs per component, so [0 10 20 30 40 50] gives
    // component 2 the range 40 to 50.
    EXPECT_EQ(keyed.image->m_pColorKeyRanges[2][1], 50);
    // Mask number 0 means that no mask object is referenced, which is so for a colour key even
    // when its array is itself an indirect object.
    EXPECT_EQ(keyed.image->m_nMaskNumber, 0);
    fixture.Load("<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask 8 0 R >>", &stencil);
    ASSERT_EQ(stencil.status, PDF_OK);
    EXPECT_EQ(stencil.image->m_pColorKeyRanges, nullptr);
    // A /Mask that refers to a stream is kept as an object number in place of key ranges.
    EXPECT_EQ(stencil.image->m_nMaskNumber, 8);
    fixture.Load("<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 8 0 R >>", &soft);
    ASSERT_EQ(soft.status, PDF_OK);
    // /SMask uses the same field as a stencil /Mask. Object 8 is a stencil and not a grey image,
    // and Create still records its number.
    EXPECT_EQ(soft.image->m_nMaskNumber, 8);
    // /SMask wins over /Mask.
    fixture.Load("<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 8 0 R /Mask [0 1 0 1 0 1] >>",
                 &both);
    ASSERT_EQ(both.status, PDF_OK);
    EXPECT_EQ(both.image->m_nMaskNumber, 8);
    // The inline key array here is a valid one for RGB, so null shows that it was passed over and
    // not that it was refused.
    EXPECT_EQ(both.image->m_pColorKeyRanges, nullptr);
}

TEST(XObjectImageTest, DataFillTheBufferAsAllocated)
{
    SImageFixture fixture;
    SImage r;
    fixture.Load("<< /Width 1000 /Height 1000 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", &r);
    ASSERT_EQ(r.status, PDF_OK);
    // Create sets up the description alone. The sample buffer comes with the first data.
    EXPECT_EQ(r.image->GetMemorySize(), 0u);
    const unsigned char ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // The last argument is false, as if more data were to follow, and the buffer must already have
    // its full size.
    ASSERT_EQ(r.image->PutData(ten, 10, false), PDF_OK);
    // The cache counts what the image holds, not what arrived.
    EXPECT_EQ(r.image->GetMemorySize(), 1000000u);
    EXPECT_EQ(r.image->m_nReceived, 10u);
    // A short stream leaves zeros, never stale memory.
    EXPECT_EQ(r.image->m_pData[10], 0);
    // The last byte of 1000 rows of 1000 bytes: the zeros must reach the end of the buffer, not
    // just follow the ten bytes.
    EXPECT_EQ(r.image->m_pData[999999], 0);

    SImage small;
    fixture.Load("<< /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", &small);
    ASSERT_EQ(small.status, PDF_OK);
    ASSERT_EQ(small.image->PutData(ten, 3, false), PDF_OK);
    // The buffer holds 2 x 2 = 4 bytes and 3 are filled, so this call stores the value 4 and drops
    // the other six bytes. The surplus is not an error.
    ASSERT_EQ(small.image->PutData(ten + 3, 7, true), PDF_OK);
    EXPECT_EQ(small.image->m_nReceived, 4u);
    EXPECT_EQ(std::vector<unsigned char>(small.image->m_pData, small.image->m_pData + 4),
              std::vector<unsigned char>({1, 2, 3, 4}));

    // Without BitsPerComponent the record loads, but it takes no samples.
    SImage none;
    // Leaving out both /BitsPerComponent and /ColorSpace is accepted, while 8 bits without a
    // colour space is refused in the table of the first test.
    fixture.Load("<< /Width 2 /Height 2 >>", &none);
    ASSERT_EQ(none.status, PDF_OK);
    EXPECT_EQ(none.image->m_pColorSpace, nullptr);
    EXPECT_EQ(none.image->PutData(ten, 4, true), PDF_ERR_INVALID);
}

namespace {

// Sample value k of component c at (x, y) of the record's data.
int RawSample(const CPdfXObjectImageBase* p, int x, int y, int c)
{
    // Samples are packed from the high bit down with no gap between pixels, and components of a
    // pixel lie side by side.
    const int bits = p->m_nBitsPerComponent;
    const size_t index = static_cast<size_t>(x) * p->m_nComponents + c;
    // Rows start on a byte boundary, so the position in a row is counted afresh from m_nRowSize
    // and padding bits at a row's end are skipped.
    const unsigned char* row = p->m_pData + static_cast<size_t>(y) * p->m_nRowSize;
    // Samples of 16 bits are stored with the high byte first.
    if (bits == 16)
        return row[2 * index] << 8 | row[2 * index + 1];
    const size_t bit = index * bits;
    // Depths of 1, 2, 4 and 8 divide a byte evenly, so a sample does not cross into the next one.
    // With 2 bits and index 1 the sample starts at bit 2, is shifted right by 8 - 2 - 2 = 4 and
    // masked with 3.
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
}

// The record's colour at (x, y) the way the rasteriser reads it: decode table (or range for
// 16 bits), then the colour space.
uint32_t RecordColor(const CPdfXObjectImageBase* p, int x, int y)
{
    for (int c = 0; c < p->m_nComponents; ++c) {
        const int raw = RawSample(p, x, y, c);
        int v;
        if (p->m_pDecodeTable) {
            // The same layout as in Table: the shift moves to the component's block of 2^bits
            // entries.
            v = p->m_pDecodeTable[(c << p->m_nBitsPerComponent) + raw];
        } else {
            // An inverted range has high below low, so the product may be negative and the result
            // runs downwards. For {255, 0}, sample 0 gives 255, 32768 gives 255 - 127 = 128 and
            // 65535 gives 0.
            const int64_t low = p->m_pDecodeRanges[c][0], high = p->m_pDecodeRanges[c][1];
            v = static_cast<int>(low + raw * (high - low) / 65535);
        }
        // The colour space keeps the current components itself, so they must all be set before
        // GetARGB is asked for the pixel.
        p->m_pColorSpace->SetComponentByte(c, v);
    }
    return p->m_pColorSpace->GetARGB();
}

// Deterministic sample bytes.
std::string Samples(size_t n, unsigned seed)
{
    // The same seed gives the same bytes on each run, so a mismatch can be repeated. The unsigned
    // product wraps by definition, and the byte is taken from bit 16 up because the low bits of
    // such a generator repeat after a short period.
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s += static_cast<char>(seed >> 16);
    }
    return s;
}

// The image record of object 5 read through an XObject stream (data decoded by its filters).
struct SStreamImage {
    // The small bitmap is there to give the device a target and its pixels are not examined. The
    // order of the members matters: the bitmap points into pixels, and the device takes the
    // bitmap.
    std::vector<uint32_t> pixels = std::vector<uint32_t>(64, 0);
    CPdfBitmap bitmap{pixels.data(), 8, 8};
    CPdfRasterDevice device{&bitmap, nullptr};
    CPdfOperatorExecutor* executor = nullptr;
    CPdfXObjectStream* stream = nullptr;
    const CPdfXObjectImageBase* image = nullptr;
    SStreamImage(CPdfDocument* pDocument, CPdfDictionary* pResources, int nNumber)
    {
        device.Begin({8, 0, 0, 8, 0, 0});
        executor = new CPdfOperatorExecutor(pDocument, &device);
        executor->SetResources(pResources);
        stream = new CPdfXObjectStream(executor, &device);
        // Loading pushes the object through the stream, which picks its handler by what it reads,
        // so GetHandler is asked after this call.
        pDocument->LoadObject(nNumber, 0, stream);
        CPdfXObjectStream::CDataHandler* p = stream->GetHandler();
        // The cast is valid for an image handler alone, hence the IsImage test before it. The
        // pointer is borrowed from the stream and ends with it; other objects leave it null.
        image = p && p->IsImage() ? static_cast<const CPdfXObjectImageBase*>(p) : nullptr;
    }
    ~SStreamImage()
    {
        // The stream was built on the executor, so it is deleted first.
        delete stream;
        delete executor;
    }
};

}  // namespace

TEST(XObjectImageTest, SamplesMatchPdfimages)
{
    int exitCode = -1;
    // A plain version call tells whether the tool can be run at all. Without it the test is
    // skipped and not failed.
    RunCommand("pdfimages -v >/dev/null 2>&1", &exitCode);
    if (exitCode != 0)
        GTEST_SKIP() << "pdfimages is not installed";
    struct SCase {
        std::string entries;
        int components;
    };
    std::vector<SCase> cases;
    // Five depths with four colour settings each, and a palette at 2, 4 and 8 bits, make 23
    // images. The palette ends at index 3, so from 4 bits on the random samples also reach indices
    // beyond it.
    for (int bits : {1, 2, 4, 8, 16}) {
        const std::string bpc = "/BitsPerComponent " + std::to_string(bits);
        cases.push_back({bpc + " /ColorSpace /DeviceGray", 1});
        cases.push_back({bpc + " /ColorSpace /DeviceGray /Decode [1 0]", 1});
        cases.push_back({bpc + " /ColorSpace /DeviceRGB", 3});
        cases.push_back({bpc + " /ColorSpace /DeviceRGB /Decode [0 1 1 0 0.2 0.8]", 3});
        // pdfimages writes 1-bit palette images as bitmaps, and rounds decoded palette indices
        // where the record truncates them: palettes are compared without /Decode from 2 bits.
        if (bits > 1 && bits <= 8)
            cases.push_back({bpc + " /ColorSpace [/Indexed /DeviceRGB 3 <FF0000 00FF00 0000FF 808080>]", 1});
    }
    // An odd width leaves unused bits at the end of rows at low depths: 13 grey pixels of 1 bit
    // take 2 bytes, and 13 RGB pixels take 39 bits, or 5 bytes. A wrong row size would shift the
    // rows after the first.
    const int w = 13, h = 5;
    std::vector<std::string> objects;
    std::string content, xobjects;
    for (size_t i = 0; i < cases.size(); ++i) {
        // The depth is read back from the entry text, where atoi stops at the space after the
        // number.
        const int bits = std::atoi(cases[i].entries.c_str() + strlen("/BitsPerComponent "));
        const size_t rowSize = (static_cast<size_t>(bits) * w * cases[i].components + 7) / 8;
        const std::string data = FlateEncode(Samples(rowSize * h, static_cast<unsigned>(i)));
        objects.push_back(StreamObject(data, "/Type /XObject /Subtype /Image /Width 13 /Height 5 /Filter /FlateDecode " +
                                                 cases[i].entries));
        // Objects 1 to 3 belong to the page builder and 4 is the content stream, so image i is
        // object 5 + i.
        xobjects += "/Im" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R ";
        // The images are drawn in case order, and the output files of pdfimages are numbered in
        // that order.
        content += "q 13 0 0 5 0 " + std::to_string(i * 6) + " cm /Im" + std::to_string(i) + " Do Q ";
    }
    // The content is complete after the loop and goes in at the front, which makes it object 4 and
    // moves the images to 5 and up.
    objects.insert(objects.begin(), StreamObject(content));
    const std::string pdf = OnePagePdf("/MediaBox [0 0 20 400] /Contents 4 0 R /Resources << /XObject << " +
                                           xobjects + ">> >>",
                                       objects);
    const std::string path = WriteTempFile("images.pdf", pdf), root = TempPath("images");
    RunCommand("pdfimages '" + path + "' '" + root + "' 2>&1", &exitCode);
    ASSERT_EQ(exitCode, 0);
    STestDocument doc = OpenPdfBytes(pdf);
    ASSERT_EQ(doc.status, PDF_OK);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].entries);
        char suffix[24];
        snprintf(suffix, sizeof(suffix), "-%03zu", i);
        SPnmImage peer;
        // The tool picks the file type by the kind of image, so the three endings are tried. A
        // file is removed as soon as it is read.
        for (const char* extension : {".ppm", ".pgm", ".pbm"}) {
            const std::string file = root + suffix + extension;
            if (access(file.c_str(), R_OK) == 0) {
                peer = ReadPnm(ReadWholeFile(file));
                unlink(file.c_str());
            }
        }
        ASSERT_EQ(peer.width, w);
        ASSERT_EQ(peer.height, h);
        // No resources are needed, since the colour spaces are device names or written out in the
        // image itself.
        SStreamImage ours(doc.document.get(), nullptr, static_cast<int>(5 + i));
        ASSERT_NE(ours.image, nullptr);
        // A record cut short would end in zeros and be compared as if they were samples, so
        // completeness is checked first.
        ASSERT_EQ(ours.image->m_nReceived, ours.image->m_nDataSize);
        int nOff = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t c = RecordColor(ours.image, x, y);
                for (int k = 0; k < 3; ++k) {
                    int expected;
                    // In a bitmap file 1 stands for black, the reverse of a grey sample. In a grey
                    // file the single component stands for red, green and blue alike.
                    if (peer.maxval == 1)
                        expected = peer.At(x, y, 0) ? 0 : 255;
                    else
                        expected = peer.At(x, y, peer.components == 1 ? 0 : k);
                    const int v = static_cast<int>((c >> (16 - 8 * k)) & 0xFF);
                    // A difference of one step is allowed because rounding differs: the 16-bit
                    // sample 32768 is truncated to 127 here, where rounding gives 128. Bad channel
                    // values are counted, so a broken image gives one failure and not up to 195.
                    if (v - expected > 1 || expected - v > 1)
                        ++nOff;
                }
            }
        EXPECT_EQ(nOff, 0);
    }
    unlink(path.c_str());
}
