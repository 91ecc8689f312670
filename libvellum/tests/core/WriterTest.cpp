#include "ObjectHelpers.h"

#include "core/PdfErrors.h"
#include "core/PdfFileMem.h"
#include "core/PdfObject.h"
#include "core/PdfStreamWriter.h"
#include "core/PdfVersion.h"
#include "core/PdfWriter.h"

#include <gtest/gtest.h>

#include <math.h>
#include <vector>
#include <zlib.h>
#include <string>

namespace {

// Owns one reference for the test's scope.
struct CHeld {
    CPdfObject* p;
    explicit CHeld(CPdfObject* object) : p(object) {}
    ~CHeld()
    {
        if (p)
            p->Release();
    }
    CHeld(const CHeld&) = delete;
};

// A memory file for one test, with its bytes as text.
struct CMemFile {
    CPdfFileMem* file = CPdfFileMem::Create();
    ~CMemFile() { file->Release(); }
    std::string Bytes()
    {
        uint64_t end = 0;
        file->Tell(&end);
        std::string out(file->Capacity(), '\0');
        size_t count = 0;
        file->Seek(0);
        file->Read(&out[0], out.size(), &count);
        file->Seek(end);
        out.resize(count);
        return out;
    }
};

std::string WrittenValue(const CPdfObject* pValue, bool bHex = false, int* pStatus = nullptr)
{
    CMemFile mem;
    int status = CPdfWriter::WriteValue(mem.file, 7, 0, pValue, nullptr, bHex);
    if (pStatus)
        *pStatus = status;
    else
        EXPECT_EQ(status, PDF_OK);
    return mem.Bytes();
}

CPdfObject* String(const std::string& bytes)
{
    return CPdfSimpleObject::CreateString(bytes.data(), static_cast<unsigned>(bytes.size()));
}

}  // namespace

TEST(WriterTest, ValuesAreWrittenExactly)
{
    const std::string nul("a\0b", 3);
    const struct {
        CPdfObject* value;
        std::string literal;
        std::string hex;
    } table[] = {
        {nullptr, "null", "null"},
        {CPdfSimpleObject::CreateName("Type"), "/Type", "/Type"},
        {CPdfSimpleObject::CreateName("A B#C"), "/A#20B#23C", "/A#20B#23C"},
        {CPdfSimpleObject::CreateName("x%()/<>[]{}\x7f\xe9"), "/x#25#28#29#2f#3c#3e#5b#5d#7b#7d#7f#e9",
         "/x#25#28#29#2f#3c#3e#5b#5d#7b#7d#7f#e9"},
        {String("(a)\\\r\n\t\b\fz"), "(\\(a\\)\\\\\\r\\n\\t\\b\\fz)", "<2861295C0D0A09080C7A>"},
        {String(nul), std::string("(a\0b)", 5), "<610062>"},
        {String(""), "()", "<>"},
        {CPdfSimpleObject::CreateInteger(0), "0", "0"},
        {CPdfSimpleObject::CreateInteger(-2147483647 - 1), "-2147483648", "-2147483648"},
        {CPdfSimpleObject::CreateReal(0.5f), "0.500000", "0.500000"},
        {CPdfSimpleObject::CreateReal(-1.25f), "-1.250000", "-1.250000"},
        {CPdfSimpleObject::CreateReal(1e-7f), "0.000000", "0.000000"},
        {CPdfSimpleObject::CreateReal(3.4028235e38f), "340282346638528859811704183484516925440.000000",
         "340282346638528859811704183484516925440.000000"},
        {CPdfSimpleObject::CreateReal(NAN), "0.000000", "0.000000"},
        {CPdfSimpleObject::CreateReal(-INFINITY), "0.000000", "0.000000"},
        {CPdfSimpleObject::CreateBoolean(true), "true", "true"},
        {CPdfSimpleObject::CreateBoolean(false), "false", "false"},
        {CPdfSimpleObject::CreateReference(12, 3), "12 3 R", "12 3 R"},
        {LoadValue("<< /Type /Catalog /Pages 2 0 R >>"), "<< /Pages 2 0 R /Type /Catalog>>",
         "<< /Pages 2 0 R /Type /Catalog>>"},
        {LoadValue("[1 2]"), "[ 1 2]", "[ 1 2]"},
        {LoadValue("<<>>"), "<<>>", "<<>>"},
        {LoadValue("[]"), "[]", "[]"},
        {LoadValue("<< /Z [null (s) << /B 1 /A [] >>] /A << >> >>"), "<< /A <<>> /Z [ null (s) << /A [] /B 1>>]>>",
         "<< /A <<>> /Z [ null <73> << /A [] /B 1>>]>>"},
    };
    for (const auto& row : table) {
        CHeld held(row.value);
        EXPECT_EQ(WrittenValue(row.value), row.literal);
        EXPECT_EQ(WrittenValue(row.value, true), row.hex);
    }
}

TEST(WriterTest, UnsignedToText)
{
    const struct {
        uint32_t value;
        size_t size;
        int status;
        const char* text;
    } table[] = {
        {0, 2, PDF_OK, "0"},
        {0, 1, PDF_ERR_INVALID, ""},
        {0, 0, PDF_ERR_INVALID, ""},
        {42, 3, PDF_OK, "42"},
        {42, 2, PDF_ERR_INVALID, ""},
        {4294967295u, 10, PDF_ERR_INVALID, ""},
        {4294967295u, 11, PDF_OK, "4294967295"},
    };
    for (const auto& row : table) {
        char buffer[16] = {};
        EXPECT_EQ(PdfUIntToStr(row.value, buffer, row.size), row.status) << row.value << " " << row.size;
        if (row.status == PDF_OK) {
            EXPECT_STREQ(buffer, row.text);
        }
    }
}

TEST(WriterTest, VersionText)
{
    const struct {
        const char* parsed;
        unsigned value;
        const char* text;
    } table[] = {{"1.7", 107, "1.7"}, {"1.10", 110, "1.10"}, {"1.07", 107, "1.7"}, {"2.", 200, "2.0"},
                 {"99.99", 9999, "99.99"}};
    for (const auto& row : table) {
        CPdfVersion version;
        ASSERT_EQ(version.Parse(row.parsed), PDF_OK);
        EXPECT_EQ(version.GetValue(), row.value);
        EXPECT_STREQ(version.ToString(), row.text);
    }
    CPdfVersion version;
    EXPECT_STREQ(version.ToString(), "0.0");
    version.SetValue(4294967295u);
    EXPECT_STREQ(version.ToString(), "4294967");  // cut to the buffer, never past it
    version.Clear();
    EXPECT_EQ(version.GetValue(), 0u);
}

namespace {

// One stream object as the stream writer left it.
struct SWrittenStream {
    int status = PDF_OK;
    std::string dictionary;  // between "obj " and " /Length"
    std::string lengthField;
    std::string data;
};

SWrittenStream WriteStream(const std::string& dictionary, const std::vector<std::string>& chunks, bool bCompress,
                           const SPdfPredictorParams* pPredictor = nullptr, CPdfSecurityHandler* pSecurity = nullptr,
                           bool bXRefStream = false)
{
    SWrittenStream out;
    CMemFile mem;
    CHeld dict(LoadValue(dictionary));
    EXPECT_NE(dict.p, nullptr) << dictionary;
    CPdfStreamWriter* pWriter = nullptr;
    out.status = CPdfStreamWriter::Create(mem.file, 9, 1, bCompress, pPredictor, pSecurity, bXRefStream, &pWriter);
    if (out.status != PDF_OK)
        return out;
    out.status = pWriter->Begin(static_cast<CPdfDictionary*>(dict.p));
    for (size_t i = 0; i < chunks.size() && out.status == PDF_OK; ++i)
        out.status = pWriter->Write(chunks[i].data(), chunks[i].size(), i + 1 == chunks.size());
    if (out.status == PDF_OK)
        out.status = pWriter->End();
    pWriter->Release();
    if (out.status != PDF_OK)
        return out;
    const std::string bytes = mem.Bytes();
    const std::string head = "\r\n9 1 obj ";
    const std::string tail = "\r\nendstream\r\nendobj\r\n";
    size_t length = bytes.find(" /Length ");
    size_t stream = bytes.find(">>\r\nstream\r\n");
    EXPECT_EQ(bytes.compare(0, head.size(), head), 0);
    EXPECT_EQ(bytes.compare(bytes.size() - tail.size(), tail.size(), tail), 0);
    if (length == std::string::npos || stream == std::string::npos)
        return ADD_FAILURE() << bytes, out;
    out.dictionary = bytes.substr(head.size(), length - head.size());
    out.lengthField = bytes.substr(length + 8, stream - length - 8);
    size_t start = stream + 12;
    out.data = bytes.substr(start, bytes.size() - tail.size() - start);
    return out;
}

std::string Inflated(const std::string& data)
{
    z_stream z = {};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    std::string out;
    char buffer[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof(buffer);
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof(buffer) - z.avail_out);
    }
    EXPECT_EQ(status, Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u);
    inflateEnd(&z);
    return out;
}

std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7919) >> 5);
    return s;
}

}  // namespace

TEST(StreamWriterTest, DictionaryFilterAndData)
{
    const SPdfPredictorParams png = {12, 3, 8, 100};
    const SPdfPredictorParams tiff = {2, 0, 0, 5};
    const struct {
        const char* dictionary;
        bool compress;
        const SPdfPredictorParams* predictor;
        std::vector<std::string> chunks;
        const char* written;
        bool deflated;
    } table[] = {
        {"<< /Type /XObject /Length 99 >>", true, nullptr, {"hello ", "world"},
         "<< /Type /XObject /Filter /FlateDecode", true},
        {"<< /Length 3 >>", true, &png, {"abc"},
         "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Colors 3 /BitsPerComponent 8 /Columns 100>>", true},
        {"<<>>", true, &tiff, {"abc"}, "<< /Filter /FlateDecode /DecodeParms << /Predictor 2 /Columns 5>>", true},
        {"<< /DecodeParms << /Predictor 12 >> /Filter /FlateDecode /Width 2 >>", true, nullptr, {"raw"},
         "<< /Filter /FlateDecode /Width 2 /DecodeParms << /Predictor 12>>", false},
        {"<< /Filter /ASCIIHexDecode /DecodeParms << /X 1 >> >>", true, nullptr, {"414243>"},
         "<< /Filter [/FlateDecode /ASCIIHexDecode]", true},
        {"<< /Filter [/ASCII85Decode /ASCIIHexDecode] >>", true, nullptr, {"x"},
         "<< /Filter [/FlateDecode /ASCII85Decode /ASCIIHexDecode]", true},
        {"<< /Filter [/ASCII85Decode /LZWDecode] >>", true, nullptr, {"x"},
         "<< /Filter [ /ASCII85Decode /LZWDecode]", false},
        {"<< /Filter /AHx >>", true, nullptr, {"x"}, "<< /Filter /AHx", false},
        {"<< /Filter [] /Z 1 >>", true, nullptr, {"x"}, "<< /Z 1 /Filter /FlateDecode", true},
        {"<< /Filter /FlateDecode /DecodeParms [null] >>", false, nullptr, {"x"},
         "<< /Filter /FlateDecode /DecodeParms [ null]", false},
        {"<< /A (s) >>", false, nullptr, {"plain", "", " data"}, "<< /A (s)", false},
        {"<<>>", true, nullptr, {""}, "<< /Filter /FlateDecode", true},
        {"<<>>", false, nullptr, {""}, "<<", false},
        {"<<>>", true, nullptr, {Pattern(16384)}, "<< /Filter /FlateDecode", true},
        {"<<>>", true, nullptr, {Pattern(16383), Pattern(1), Pattern(100000), ""}, "<< /Filter /FlateDecode", true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.dictionary);
        SWrittenStream stream = WriteStream(row.dictionary, row.chunks, row.compress, row.predictor);
        ASSERT_EQ(stream.status, PDF_OK);
        EXPECT_EQ(stream.dictionary, row.written);
        std::string plain;
        for (const auto& chunk : row.chunks)
            plain += chunk;
        ASSERT_EQ(stream.lengthField.size(), 21u);
        EXPECT_EQ(stream.lengthField, " " + std::string(20 - std::to_string(stream.data.size()).size(), ' ') +
                                          std::to_string(stream.data.size()));
        EXPECT_EQ(row.deflated ? Inflated(stream.data) : stream.data, plain);
    }
}

TEST(StreamWriterTest, RefusesUnusableFilters)
{
    const SPdfPredictorParams png = {12, 1, 8, 1};
    const struct {
        const char* dictionary;
        const SPdfPredictorParams* predictor;
        int status;
    } table[] = {
        {"<< /Filter 3 >>", nullptr, PDF_ERR_INVALID},
        {"<< /Filter (FlateDecode) >>", nullptr, PDF_ERR_INVALID},
        {"<< /Filter [/ASCIIHexDecode 1] >>", nullptr, PDF_ERR_WRONG_TYPE},
        {"<< /Filter [null] >>", nullptr, PDF_ERR_NOT_FOUND},
        {"<< /Filter /ASCIIHexDecode >>", &png, PDF_ERR_INVALID},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.dictionary);
        EXPECT_EQ(WriteStream(row.dictionary, {"x"}, true, row.predictor).status, row.status);
    }
}
