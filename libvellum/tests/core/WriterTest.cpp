/*
 * Exercises the PDF writing code by producing values, object frames, encrypted strings, streams
 * and cross-reference parts in a file and checking the bytes. Most writer tests go through
 * WrittenValue or WriteStream, which write to a fresh memory file and hand back text to compare
 * with literals. Others send the output back through LoadValue, zlib, the decryptor of the same
 * security handler or the qpdf tool, so that writing and reading are checked against each other.
 * Random inputs come from fixed seeds. The last tests cover the disk and memory files underneath:
 * buffering, shared views of one path, late write errors and truncation.
 */
#include "ObjectHelpers.h"
#include "TestBufferFile.h"
#include "TestDiskFile.h"
#include "TestPdfBuilder.h"
#include "TestLocale.h"
#include "TestResourceManager.h"

#include "core/PdfErrors.h"
#include "core/PdfFileMem.h"
#include "core/PdfObject.h"
#include "core/PdfStreamWriter.h"
#include "core/PdfVersion.h"
#include "core/PdfWriter.h"
#include "filters/PdfFilter.h"
#include "filters/PdfStandardSecurityHandler.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <vector>
#include <zlib.h>
#include <string>

namespace {

// unique_ptr calls its deleter for non-null pointers alone, so a CHeld may hold the null that
// stands for the PDF null value.
struct SReleaseObject {
    void operator()(CPdfObject* p) const { p->Release(); }
};
// Owns one reference for the test's scope.
typedef std::unique_ptr<CPdfObject, SReleaseObject> CHeld;

// Every byte of a file, its position kept.
std::string ReadAll(CPdfFile* pFile)
{
    // The size is found by seeking to the end, so the caller's position is saved first and put
    // back after the read. That lets a test call this between writes without moving where the next
    // write goes.
    uint64_t position = 0, size = 0;
    EXPECT_EQ(pFile->Tell(&position), PDF_OK);
    EXPECT_EQ(pFile->SeekToEnd(), PDF_OK);
    EXPECT_EQ(pFile->Tell(&size), PDF_OK);
    std::string out(static_cast<size_t>(size), '\0');
    size_t count = 0;
    pFile->Seek(0);
    EXPECT_EQ(pFile->Read(&out[0], out.size(), &count), PDF_OK);
    pFile->Seek(position);
    // A short read shrinks the result, so a comparison fails on the length instead of meeting zero
    // bytes that were never read.
    out.resize(count);
    return out;
}

// A memory file for one test, with its bytes as text.
struct CMemFile {
    // The struct owns the single reference that Create returns and gives it up in the destructor.
    // Don't copy it: both copies would release the same file.
    CPdfFileMem* file = CPdfFileMem::Create();
    ~CMemFile() { file->Release(); }
    std::string Bytes() { return ReadAll(file); }
};

// Writes the value as part of object 7 0 without a security handler, so strings come out as plain
// text. A caller that passes pStatus judges the result itself; without it a failed write fails the
// test here.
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

// Passes the length explicitly so that NUL bytes inside the string survive. The caller owns the
// returned reference.
CPdfObject* String(const std::string& bytes)
{
    return CPdfSimpleObject::CreateString(bytes.data(), static_cast<unsigned>(bytes.size()));
}

}  // namespace

TEST(WriterTest, ValuesAreWrittenExactly)
{
    // The length is given because the constructor that takes only a pointer would stop at the NUL
    // and keep just "a".
    const std::string nul("a\0b", 3);
    // Each value is paired with its text in literal and in hex string mode; the two differ only
    // where a string occurs. Names escape special bytes as # and two lower-case digits, hex
    // strings use upper-case digits. Dictionary entries come out sorted by key, so /Type before
    // /Pages in the input is written as /Pages, /Type. NaN and infinity have no PDF form and
    // become 0.000000.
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
        {CPdfSimpleObject::CreateReal(3.4028235e38f), "340282346638528859811704183484516925440",
         "340282346638528859811704183484516925440"},
        // Whole numbers beyond 32 bits, as integer tokens of a file are read, keep their digits.
        {CPdfSimpleObject::CreateReal(9999999999.0), "9999999999", "9999999999"},
        {CPdfSimpleObject::CreateReal(-2147483649.0), "-2147483649", "-2147483649"},
        {CPdfSimpleObject::CreateReal(2147483648.0f), "2147483648", "2147483648"},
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
        // Takes over the reference created in the table, so it is released after the row whether
        // or not the comparisons hold.
        CHeld held(row.value);
        EXPECT_EQ(WrittenValue(row.value), row.literal);
        EXPECT_EQ(WrittenValue(row.value, true), row.hex);
    }
}

TEST(WriterTest, UnsignedToText)
{
    // The size counts the terminating NUL: 42 needs 3 bytes and 4294967295, with ten digits, needs
    // 11. One byte less is refused as invalid rather than cut short.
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
        // Larger than any size in the table; the function is told only row.size, so that is the
        // limit under test.
        char buffer[16] = {};
        EXPECT_EQ(PdfUIntToStr(row.value, buffer, row.size), row.status) << row.value << " " << row.size;
        if (row.status == PDF_OK) {
            EXPECT_STREQ(buffer, row.text);
        }
    }
}

TEST(WriterTest, VersionText)
{
    // The value is major times 100 plus minor, so "1.10" gives 110 and not the 1.1 a decimal
    // reading would. Text is rebuilt from the value, hence "1.07" comes back as "1.7" and "2." as
    // "2.0".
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
    // 4294967295 splits into 42949672 and 95, which would be "42949672.95"; only the first seven
    // characters are kept.
    version.SetValue(4294967295u);
    EXPECT_STREQ(version.ToString(), "4294967");  // cut to the buffer, never past it
    version.Clear();
    EXPECT_EQ(version.GetValue(), 0u);
}

namespace {

// One stream object as the stream writer left it.
struct SWrittenStream {
    // The first status that was not PDF_OK, or PDF_OK. The strings below stay empty after a
    // failure.
    int status = PDF_OK;
    std::string dictionary;  // between "obj " and " /Length"
    // Starts with the space after /Length and runs up to the closing ">>", padding included.
    std::string lengthField;
    // The bytes as they stand in the file, so still deflated or encrypted if the writer did so.
    std::string data;
};

// Runs a stream writer through its whole life, Create, Begin, Write for each chunk, End, and then
// takes the written object apart. The object is always 9 1, which a caller must repeat when
// decrypting. Any failing step ends the run, and its status is returned for the caller to check.
SWrittenStream WriteStream(const std::string& dictionary, const std::vector<std::string>& chunks, bool bCompress,
                           const SPdfPredictorParams* pPredictor = nullptr, CPdfSecurityHandler* pSecurity = nullptr,
                           bool bXRefStream = false)
{
    SWrittenStream out;
    CMemFile mem;
    CHeld dict(LoadValue(dictionary));
    EXPECT_NE(dict.get(), nullptr) << dictionary;
    CPdfStreamWriter* pWriter = nullptr;
    out.status = CPdfStreamWriter::Create(mem.file, 9, 1, bCompress, pPredictor, pSecurity, bXRefStream, &pWriter);
    if (out.status != PDF_OK)
        return out;
    out.status = pWriter->Begin(static_cast<CPdfDictionary*>(dict.get()));
    // Only the last chunk carries the final flag, even if it is empty. The chunk list therefore
    // needs at least one entry, or the stream would never be told that its data has ended.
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
    // The split relies on /Length being the last entry: what lies between it and the closing ">>"
    // is taken as the number. A /Length left over from the input dictionary would be found first
    // and spoil the comparison.
    size_t length = bytes.find(" /Length ");
    size_t stream = bytes.find(">>\r\nstream\r\n");
    EXPECT_EQ(bytes.compare(0, head.size(), head), 0);
    EXPECT_EQ(bytes.compare(bytes.size() - tail.size(), tail.size(), tail), 0);
    // The streamed ADD_FAILURE is a void expression, so the comma lets one statement report the
    // failure and still return a value.
    if (length == std::string::npos || stream == std::string::npos)
        return ADD_FAILURE() << bytes, out;
    out.dictionary = bytes.substr(head.size(), length - head.size());
    // Skips the 8 characters of " /Length", leaving the space before the number in the field.
    out.lengthField = bytes.substr(length + 8, stream - length - 8);
    // 12 is the length of ">>", a line end, "stream" and another line end: 2 + 2 + 6 + 2.
    size_t start = stream + 12;
    out.data = bytes.substr(start, bytes.size() - tail.size() - start);
    return out;
}

// Inflates one complete zlib stream. Truncated or damaged data makes inflate return something
// other than Z_OK, which ends the loop and fails the check for Z_STREAM_END.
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
        // avail_out is what inflate left unused, so the difference is the number of bytes produced
        // in this round.
        out.append(buffer, sizeof(buffer) - z.avail_out);
    }
    EXPECT_EQ(status, Z_STREAM_END);
    // Input left over would mean that the writer put bytes after the end of the compressed data.
    EXPECT_EQ(z.avail_in, 0u);
    inflateEnd(&z);
    return out;
}

// Repeatable bytes that depend only on the index, so chunks cut from one pattern can be joined and
// compared. Index 1 gives 7919 >> 5 = 247; larger results keep their low eight bits.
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
    // The four numbers appear in the dictionary as Predictor, Colors, BitsPerComponent and
    // Columns.
    const SPdfPredictorParams png = {12, 3, 8, 100};
    // Zero members are left out of /DecodeParms, so only Predictor and Columns are written.
    const SPdfPredictorParams tiff = {2, 0, 0, 5};
    // Readers undo filters from left to right, so the deflate added last has to stand first:
    // /ASCIIHexDecode becomes [/FlateDecode /ASCIIHexDecode]. Data already marked as Flate or LZW
    // is passed through with its filters as they are, and so is /AHx. An empty filter array counts
    // as no filter. The last two rows hold larger data, once as a single chunk and once split,
    // with an empty chunk carrying the final flag.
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
        // What went in, chunk by chunk. With a predictor the comparison is the same: the writer
        // records the parameters but does not transform the data, so "abc" inflates back to "abc".
        std::string plain;
        for (const auto& chunk : row.chunks)
            plain += chunk;
        // One space and a number right-aligned in 20 columns, whatever its size. For 10 bytes of
        // data that is the space, 18 more and "10". Twenty digits are enough for the largest
        // 64-bit length.
        ASSERT_EQ(stream.lengthField.size(), 21u);
        EXPECT_EQ(stream.lengthField, " " + std::string(20 - std::to_string(stream.data.size()).size(), ' ') +
                                          std::to_string(stream.data.size()));
        EXPECT_EQ(row.deflated ? Inflated(stream.data) : stream.data, plain);
    }
}

TEST(StreamWriterTest, RefusesUnusableFilters)
{
    const SPdfPredictorParams png = {12, 1, 8, 1};
    // The status tells the cases apart: a lone filter that is not a name is invalid, a non-name
    // inside an array has the wrong type, and a null in an array counts as not found. The LZW row
    // shows that later array members are still checked after a compressing filter is met. A
    // predictor together with an existing filter is refused.
    const struct {
        const char* dictionary;
        const SPdfPredictorParams* predictor;
        int status;
    } table[] = {
        {"<< /Filter 3 >>", nullptr, PDF_ERR_INVALID},
        {"<< /Filter (FlateDecode) >>", nullptr, PDF_ERR_INVALID},
        {"<< /Filter [/ASCIIHexDecode 1] >>", nullptr, PDF_ERR_WRONG_TYPE},
        {"<< /Filter [null] >>", nullptr, PDF_ERR_NOT_FOUND},
        {"<< /Filter [/LZWDecode 2] >>", nullptr, PDF_ERR_WRONG_TYPE},
        {"<< /Filter /ASCIIHexDecode >>", &png, PDF_ERR_INVALID},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.dictionary);
        EXPECT_EQ(WriteStream(row.dictionary, {"x"}, true, row.predictor).status, row.status);
    }
}

namespace {

// Uses the C library and therefore the decimal sign of the current locale; call it before the
// locale is changed if a point is wanted. The longest float takes 47 characters (sign, 39 digits,
// point, 6 decimals), so 64 bytes suffice.
std::string CFormatted(float f)
{
    char text[64];
    snprintf(text, sizeof(text), "%f", static_cast<double>(f));
    return text;
}

// How the writer gives a real: "%f", but a whole number beyond 32 bits (every float that
// large) as its digits alone, as an integer token of the file that was read as a real.
std::string WrittenReal(float f)
{
    std::string text = CFormatted(f);
    return fabsf(f) > 2147483647.0f ? text.substr(0, text.find('.')) : text;
}

// Random values of every type, nested, with reals that six decimals hold exactly.
class CValueMaker {
public:
    // The failing seed is printed by the test, and building a maker with it again gives the same
    // values.
    explicit CValueMaker(unsigned seed) : m_random(seed) {}

    // Returns a new reference that the caller must release, or null for the PDF null value.
    // Containers are cases 7 and 8, which Pick can only give while depth is above 0, so nesting
    // ends by itself.
    CPdfObject* Make(int depth)
    {
        switch (Pick(depth > 0 ? 9 : 7)) {
        case 0:
            return nullptr;
        case 1:
            // Takes any 32-bit pattern, so negative numbers and both ends of the int range can
            // occur.
            return CPdfSimpleObject::CreateInteger(static_cast<int>(m_random()));
        case 2:
            // A multiple of 1/64 between -1562.5 and 1562.484375. Since 1/64 is 0.015625, six
            // decimals hold it exactly and the value read back is equal, not just close.
            return CPdfSimpleObject::CreateReal(static_cast<float>(static_cast<int>(Pick(200000)) - 100000) / 64);
        case 3:
            return CPdfSimpleObject::CreateBoolean(Pick(2) == 1);
        case 4:
            return CPdfSimpleObject::CreateReference(static_cast<int>(Pick(100000)), static_cast<int>(Pick(65536)));
        case 5: {
            // At least one byte, and no NUL, because CreateName takes a C string and would end the
            // name there.
            std::string name = Bytes(1, true);
            return CPdfSimpleObject::CreateName(name.c_str());
        }
        case 6:
            return String(Bytes(0, false));
        case 7: {
            CPdfArray* pArray = CPdfArray::Create();
            // Pick runs once, before the loop, so an array gets 0 to 4 elements. A null from Make
            // is stored as an element here, unlike in a dictionary.
            for (unsigned n = Pick(5); n > 0; --n)
                Store(pArray, nullptr, Make(depth - 1));
            return pArray;
        }
        default: {
            CPdfDictionary* pDict = CPdfDictionary::Create();
            // A null entry means no entry: a reader drops it.
            for (unsigned n = Pick(5); n > 0; --n) {
                CPdfObject* pValue = Make(depth - 1);
                Store(pDict, Bytes(1, true).c_str(), pValue ? pValue : CPdfSimpleObject::CreateInteger(0));
            }
            return pDict;
        }
        }
    }

private:
    // Gives 0 to n - 1; n must not be 0.
    unsigned Pick(unsigned n) { return static_cast<unsigned>(m_random() % n); }

    // Bytes of every value, weighted towards those a string or name escapes.
    std::string Bytes(unsigned nMin, bool bName)
    {
        static const char kSpecial[] = "()\\\r\n\t\b\f #%/<>[]{}";
        std::string s;
        for (unsigned n = nMin + Pick(12); n > 0; --n) {
            // The - 1 leaves out the NUL that ends the array.
            char c = Pick(2) ? kSpecial[Pick(sizeof(kSpecial) - 1)] : static_cast<char>(Pick(256));
            if (bName && c == 0)
                c = 'z';
            s += c;
        }
        return s;
    }

    // Uses up the caller's reference: the container keeps its own, so the one from creation is
    // released here. A null key means that the container is an array.
    static void Store(CPdfObject* pContainer, const char* pKey, CPdfObject* pValue)
    {
        if (pKey)
            static_cast<CPdfDictionary*>(pContainer)->SetValue(pKey, pValue);
        else
            static_cast<CPdfArray*>(pContainer)->AddValue(pValue);
        if (pValue)
            pValue->Release();
    }

    std::mt19937 m_random;
};

}  // namespace

// Reals must use a decimal point even when the C locale prints a comma, since "0,5" is not a PDF
// number.
TEST(WriterTest, RealsAreCFormattedInEveryLocale)
{
    std::mt19937 random(7);
    std::vector<float> values = {0.0f, -0.0f, 1.0f, 0.1f, 0.0000005f, 0.0000015f, 2.5e-7f, -3.75f,
                                 16777216.0f, 9.2e12f, 1e19f, -3.4028235e38f, 1.17549435e-38f};
    for (int i = 0; i < 20000; ++i) {
        // Random bit patterns spread over the whole range of exponents, which random decimal
        // numbers would not. NaN and infinity are dropped below because the writer does not print
        // them as "%f" does.
        uint32_t bits = static_cast<uint32_t>(random());
        float f = 0;
        memcpy(&f, &bits, sizeof(f));
        if (isfinite(f))
            values.push_back(f);
    }
    // The expected texts have to be made before the comma locale is set, as CFormatted follows the
    // locale.
    std::vector<std::string> expected;
    for (float f : values)
        expected.push_back(WrittenReal(f));
    CCommaLocale comma;
    for (size_t i = 0; i < values.size(); ++i) {
        CHeld real(CPdfSimpleObject::CreateReal(values[i]));
        ASSERT_EQ(WrittenValue(real.get()), expected[i]) << values[i];
    }
    // The skip comes after the loop, so without such a locale the values have still been compared
    // under the current one.
    if (!comma.Active())
        GTEST_SKIP() << "no locale with a decimal comma could be set";
    // Confirms that the locale really changes printf, without which the loop above would prove
    // nothing about commas.
    EXPECT_EQ(CFormatted(0.5f), "0,500000");
    // Reading is checked under the same locale: "0.5" must not end at the point.
    CHeld held(LoadValue("[0.5 -2.25]"));
    EXPECT_EQ(WrittenValue(held.get()), "[ 0.500000 -2.250000]");
}

TEST(WriterTest, FixedFormattingMatchesPrintfAtEveryPrecision)
{
    std::mt19937 random(11);
    // Holds exact ties, which printf rounds to even: 0.5, 1.5 and 2.5 give 0, 2 and 2 without
    // decimals, and 6.0625 gives 6.062 with three. -0.0004 at three decimals keeps its sign as
    // "-0.000".
    std::vector<float> values = {0.0f, -0.0f, 0.5f, 1.5f, 2.5f, 0.0005f, -0.0004f, 6.0625f, 0.125f, 1e-7f, 3.4028235e38f};
    for (int i = 0; i < 5000; ++i) {
        uint32_t bits = static_cast<uint32_t>(random());
        float f = 0;
        memcpy(&f, &bits, sizeof(f));
        if (isfinite(f))
            values.push_back(f);
        // Multiples of 1/1024 are exact in binary and often land on a tie, as 512/1024 = 0.5 does
        // without decimals. Random bit patterns rarely do.
        values.push_back(static_cast<float>(static_cast<int>(random() % 2000001) - 1000000) / 1024);
    }
    for (unsigned nDecimals = 0; nDecimals <= 6; ++nDecimals) {
        for (float f : values) {
            char expected[kPdfFixedSize], written[kPdfFixedSize];
            snprintf(expected, sizeof(expected), "%.*f", static_cast<int>(nDecimals), static_cast<double>(f));
            // The returned length leaves out the terminating NUL, as strlen does.
            ASSERT_EQ(PdfFormatFixed(f, nDecimals, written), strlen(expected));
            ASSERT_STREQ(written, expected) << nDecimals;
        }
    }
    char text[kPdfFixedSize];
    // Here the function parts from printf, which would print "nan" or "inf": the result is zero
    // with the requested number of decimals.
    for (float f : {NAN, INFINITY, -INFINITY}) {
        PdfFormatFixed(f, 3, text);
        EXPECT_STREQ(text, "0.000");
    }
}

TEST(WriterTest, RandomValuesReadBackEqual)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        CValueMaker maker(seed);
        // The outer array gives the values a common root, so a bare null is tested as well and one
        // write covers all four.
        CHeld array(CPdfArray::Create());
        for (int i = 0; i < 4; ++i) {
            CPdfObject* pValue = maker.Make(4);
            static_cast<CPdfArray*>(array.get())->AddValue(pValue);
            if (pValue)
                pValue->Release();
        }
        // Both string forms must give back the same bytes, including NUL, line ends and unbalanced
        // parentheses.
        for (bool bHex : {false, true}) {
            const std::string text = WrittenValue(array.get(), bHex);
            int status = 0;
            CHeld back(LoadValue(text, &status));
            ASSERT_EQ(status, PDF_OK) << seed << ": " << text;
            ASSERT_TRUE(SameValue(array.get(), back.get())) << seed << ": " << text;
        }
    }
}

// Fails by exhausting the stack if the writer recurses once per level. Releasing root at the end
// takes down the same chain, so freeing is exercised at this depth too.
TEST(WriterTest, DeepValuesNeedNoCallStack)
{
    // Arrays and dictionaries by turns, 200,000 deep, the innermost a dictionary.
    const int kDepth = 200000;
    CHeld root(CPdfArray::Create());
    CPdfObject* pInner = root.get();
    std::string opening = "[", closing = "]";
    // Level 0 is the root array, odd levels are dictionaries and even ones arrays. The last index,
    // 199999, is odd, so the innermost is a dictionary that can take /End.
    for (int i = 1; i < kDepth; ++i) {
        bool bArray = i % 2 == 0;
        CPdfObject* pChild = bArray ? static_cast<CPdfObject*>(CPdfArray::Create()) : CPdfDictionary::Create();
        if (pInner->GetType() == PDF_TYPE_ARRAY) {
            static_cast<CPdfArray*>(pInner)->AddValue(pChild);
            opening += " ";
        } else {
            static_cast<CPdfDictionary*>(pInner)->SetValue("K", pChild);
            opening += " /K ";
        }
        // The parent now holds the child, so pInner stays valid after this release for as long as
        // root lives.
        pChild->Release();
        pInner = pChild;
        opening += bArray ? "[" : "<<";
        // Closing marks are collected from the outside in and reversed at the end. Reversing
        // single characters works because "]" and ">>" read the same both ways.
        closing += bArray ? "]" : ">>";
    }
    ASSERT_EQ(pInner->GetType(), PDF_TYPE_DICTIONARY);
    static_cast<CPdfDictionary*>(pInner)->SetInteger("End", 1);
    // With four levels the text would be "[ << /K [ << /End 1>>]>>]".
    EXPECT_EQ(WrittenValue(root.get()), opening + " /End 1" + std::string(closing.rbegin(), closing.rend()));
}

TEST(WriterTest, FramesAndFileStructure)
{
    CMemFile mem;
    ASSERT_EQ(CPdfWriter::WriteHeader(mem.file, "1.7"), PDF_OK);
    ASSERT_EQ(CPdfWriter::BeginObject(mem.file, 12, 0), PDF_OK);
    ASSERT_EQ(CPdfWriter::EndObject(mem.file), PDF_OK);
    ASSERT_EQ(CPdfWriter::WriteNewLine(mem.file), PDF_OK);
    // Also writes the first subsection, "0 1", with the free entry of object 0. A caller lists
    // only its own objects after it.
    ASSERT_EQ(CPdfWriter::WriteXRefHeader(mem.file), PDF_OK);
    ASSERT_EQ(CPdfWriter::WriteXRefSubsection(mem.file, 12, 2), PDF_OK);
    ASSERT_EQ(CPdfWriter::WriteXRefEntry(mem.file, 9, 0), PDF_OK);
    // An entry is ten digits of offset, five of generation, a letter and a two-byte line end: 20
    // bytes, the fixed size PDF asks for so that entries can be found by position. 4294967295 just
    // fills the ten digits.
    ASSERT_EQ(CPdfWriter::WriteXRefEntry(mem.file, 4294967295u, 65535), PDF_OK);
    ASSERT_EQ(CPdfWriter::WriteTrailerKeyword(mem.file), PDF_OK);
    ASSERT_EQ(CPdfWriter::WriteStartXRef(mem.file, 1234), PDF_OK);
    EXPECT_EQ(mem.Bytes(), "%PDF-1.7\r\n\r\n12 0 obj \r\nendobj\r\n\r\nxref\r\n0 1\r\n0000000000 65535 f\r\n"
                           "12 2\r\n0000000009 00000 n\r\n4294967295 65535 n\r\n\r\ntrailer\r\n"
                           "\r\nstartxref\r\n1234\r\n%%EOF\r\n");
}

// Each call has to pass on the file's own error code instead of dropping it or replacing it.
TEST(WriterTest, FailuresOfTheFileAreReturned)
{
    CTestBufferFile* pReadOnly = CTestBufferFile::Create(std::string("x"));
    CHeld dict(LoadValue("<< /A [1 2 (three)] >>"));
    EXPECT_EQ(CPdfWriter::WriteValue(pReadOnly, 1, 0, dict.get(), nullptr, false), PDF_ERR_WRITE);
    EXPECT_EQ(CPdfWriter::WriteLiteralString(pReadOnly, 1, 0, "ab", 2, nullptr), PDF_ERR_WRITE);
    EXPECT_EQ(CPdfWriter::BeginObject(pReadOnly, 1, 0), PDF_ERR_WRITE);
    CPdfStreamWriter* pWriter = nullptr;
    // Create writes nothing yet, so it succeeds even on a file that refuses writes; Begin is the
    // first step to fail.
    ASSERT_EQ(CPdfStreamWriter::Create(pReadOnly, 1, 0, true, nullptr, nullptr, false, &pWriter), PDF_OK);
    EXPECT_EQ(pWriter->Begin(static_cast<CPdfDictionary*>(dict.get())), PDF_ERR_WRITE);
    pWriter->Release();
    pReadOnly->Release();
}

namespace {

const unsigned char kId[16] = {'w', 'r', 'i', 't', 'e', 'r', ' ', 't', 'e', 's', 't', ' ', 'i', 'd', '0', '1'};

// A standard handler with new encryption, which both encrypts and decrypts.
struct CEncryption {
    // The handler is created with a pointer to this object. The destructor body releases the
    // handler before members are destroyed, so the resources outlive it.
    CTestResourceManager resources;
    CPdfStandardSecurityHandler* handler = nullptr;

    CEncryption(int nMethod, int nBits, bool bEncryptMetadata = true)
    {
        CPdfSecurityHandler* pHandler = nullptr;
        EXPECT_EQ(CPdfSecurityHandler::CreateNew(nullptr, &resources, kId, sizeof(kId), CPdfSecurityHandler::kStandard,
                                                 &pHandler),
                  PDF_OK);
        // The cast holds because the handler was requested as kStandard just above.
        handler = static_cast<CPdfStandardSecurityHandler*>(pHandler);
        EXPECT_EQ(handler->SetEncryption("user", "owner", -4, bEncryptMetadata, nMethod, nBits), PDF_OK);
    }
    ~CEncryption() { handler->Release(); }

    // Decrypts data as the given object would. nKind selects string or stream handling; number and
    // generation must be those used for writing wherever the method derives a key per object.
    std::string Decrypt(int nKind, int nNumber, int nGeneration, const std::string& data)
    {
        CPdfFilter* pFilter = nullptr;
        EXPECT_EQ(handler->CreateDecryptor(nKind, PDF_CRYPT_DECRYPT, nNumber, nGeneration, &pFilter), PDF_OK);
        std::string out;
        // All input goes in at once with the final flag, which lets a block cipher finish and
        // remove its padding.
        int status = pFilter->PutData(reinterpret_cast<const unsigned char*>(data.data()), data.size(), true);
        while (status == PDF_OK) {
            const unsigned char* p = nullptr;
            size_t n = 0;
            status = pFilter->GetOutput(&p, &n);
            // An empty output with a good status means that the filter is drained.
            if (n == 0)
                break;
            out.append(reinterpret_cast<const char*>(p), n);
        }
        EXPECT_EQ(status, PDF_OK);
        pFilter->Release();
        return out;
    }
};

// The bytes of the one string in a written value.
std::string StringIn(const std::string& text)
{
    // The brackets turn any single value into an array, so the string can be fetched by index
    // whatever its written form.
    CHeld held(LoadValue("[" + text + "]"));
    const char* pData = nullptr;
    unsigned nLength = 0;
    if (!held.get() || static_cast<CPdfArray*>(held.get())->GetString(0, &pData, &nLength) != PDF_OK)
        return ADD_FAILURE() << text, std::string();
    // Copies the bytes while held still owns the string they belong to.
    return std::string(pData, nLength);
}

struct SMethod {
    int method;
    int bits;
    bool objectKeys;  // AESV3 uses the file key for every object
};
const SMethod kMethods[] = {{PDF_CRYPT_RC4, 128, true}, {PDF_CRYPT_AESV2, 128, true}, {PDF_CRYPT_AESV3, 256, false}};

}  // namespace

TEST(WriterTest, StringsAreEncryptedWithTheirObjectsKey)
{
    static const char kPlain[] = "A secret (with) \\ CR\r NUL\0 and more than one block of bytes";
    // The size comes from the array, so the NUL in the middle is kept and only the terminating one
    // is dropped.
    const std::string plain(kPlain, sizeof(kPlain) - 1);
    for (const SMethod& m : kMethods) {
        SCOPED_TRACE(m.method);
        CEncryption crypt(m.method, m.bits);
        for (bool bHex : {false, true}) {
            CMemFile mem;
            // Both functions have the same signature, so one pointer serves for the two string
            // forms.
            auto write = bHex ? CPdfWriter::WriteHexString : CPdfWriter::WriteLiteralString;
            ASSERT_EQ(write(mem.file, 21, 2, plain.data(), plain.size(), crypt.handler), PDF_OK);
            const std::string sealed = StringIn(mem.Bytes());
            EXPECT_NE(sealed, plain);
            EXPECT_EQ(crypt.Decrypt(PDF_DATA_STRING, 21, 2, sealed), plain);
            if (m.objectKeys) {
                // Object 22 must not be able to read a string of object 21. With AESV3 both share
                // a key and the text would come out plain, so that method is left out.
                EXPECT_NE(crypt.Decrypt(PDF_DATA_STRING, 22, 2, sealed), plain);
            }
        }
        // Values pass the handler on to every string inside them.
        CHeld dict(CPdfDictionary::Create());
        static_cast<CPdfDictionary*>(dict.get())->SetString("T", plain.data(), static_cast<unsigned>(plain.size()));
        CMemFile mem;
        ASSERT_EQ(CPdfWriter::WriteValue(mem.file, 21, 2, dict.get(), crypt.handler, false), PDF_OK);
        const std::string text = mem.Bytes();
        ASSERT_EQ(text.compare(0, 6, "<< /T "), 0);
        // Cuts off the 6 characters of "<< /T " in front and the ">>" behind, 8 in all, leaving
        // just the string.
        EXPECT_EQ(crypt.Decrypt(PDF_DATA_STRING, 21, 2, StringIn(text.substr(6, text.size() - 8))), plain);
    }
}

// In an encrypted file /Contents of a signature stays unencrypted, as PDF requires, while other
// strings such as /M are encrypted as usual. The fixed text before and after /M is compared
// exactly, and the date between them is decrypted.
TEST(WriterTest, SignatureContentsStayReadableInTheFile)
{
    CEncryption crypt(PDF_CRYPT_AESV2, 128);
    CHeld dict(LoadValue("<< /Type /Sig /Contents <00AB00> /M (D:20240101) /ByteRange [0 1 2 3] >>"));
    CMemFile mem;
    ASSERT_EQ(CPdfWriter::WriteSignatureDictionary(mem.file, 5, 0, static_cast<CPdfDictionary*>(dict.get()), crypt.handler),
              PDF_OK);
    const std::string text = mem.Bytes();
    const std::string head = "<< /ByteRange [ 0 1 2 3] /Contents <00AB00> /M ";
    ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
    const std::string tail = " /Type /Sig>>";
    ASSERT_EQ(text.compare(text.size() - tail.size(), tail.size(), tail), 0) << text;
    const std::string date = StringIn(text.substr(head.size(), text.size() - head.size() - tail.size()));
    EXPECT_EQ(crypt.Decrypt(PDF_DATA_STRING, 5, 0, date), "D:20240101");

    // Contents that is missing, null or not a string is refused before anything is written, so the
    // file stays empty.
    for (const char* bad : {"<< /Contents 3 >>", "<< /Contents null >>", "<< /Type /Sig >>"}) {
        CHeld other(LoadValue(bad));
        CMemFile empty;
        EXPECT_EQ(CPdfWriter::WriteSignatureDictionary(empty.file, 5, 0, static_cast<CPdfDictionary*>(other.get()),
                                                       nullptr),
                  PDF_ERR_INVALID)
            << bad;
        EXPECT_EQ(empty.Bytes(), "") << bad;
    }
}

TEST(StreamWriterTest, DataIsEncryptedAsTheReaderDecryptsIt)
{
    const std::string plain = Pattern(40000);
    for (const SMethod& m : kMethods) {
        SCOPED_TRACE(m.method);
        // Metadata encryption is switched off here, which is why the /Metadata row below expects
        // its data in the clear.
        CEncryption crypt(m.method, m.bits, false);
        // The encrypted column gives the expected result, not an input. Cross-reference streams
        // are exempt by the PDF rules, since a reader needs them before it can set up decryption.
        const struct {
            const char* dictionary;
            bool compress;
            bool xref;
            bool encrypted;
        } table[] = {
            {"<< /Subtype /Form >>", true, false, true},
            {"<< /Subtype /Form >>", false, false, true},
            {"<< /Type /Metadata /Subtype /XML >>", false, false, false},
            {"<< /Type /XRef /ID [(first) (second)] /Info (i) >>", true, true, false},
        };
        for (const auto& row : table) {
            SCOPED_TRACE(row.dictionary);
            SWrittenStream stream =
                WriteStream(row.dictionary, {plain.substr(0, 100), plain.substr(100)}, row.compress, nullptr,
                            crypt.handler, row.xref);
            ASSERT_EQ(stream.status, PDF_OK);
            // The order matters: the writer compresses and then encrypts, so reading decrypts
            // first and inflates afterwards.
            std::string data = row.encrypted ? crypt.Decrypt(PDF_DATA_STREAM, 9, 1, stream.data) : stream.data;
            EXPECT_EQ(row.compress ? Inflated(data) : data, plain);
            // /Length counts the bytes in the file, after encryption has added to them. stoul
            // skips the leading padding.
            EXPECT_EQ(std::stoul(stream.lengthField), stream.data.size());
            if (row.xref) {
                // The strings in this dictionary are not encrypted either. /ID is written in hex,
                // "first" as 66 69 72 73 74, while /Info stays a literal.
                EXPECT_EQ(stream.dictionary,
                          "<< /ID [ <6669727374> <7365636F6E64>] /Info (i) /Type /XRef /Filter /FlateDecode");
            }
        }
    }
}

// Builds a small complete PDF by hand and has qpdf judge it, so the tool must be installed. The
// order is that of the file: header, objects, cross-reference table, trailer, start offset.
TEST(WriterTest, WrittenFileIsValidForQpdf)
{
    const std::string path = TempPath("written.pdf");
    CTestDiskFile* pFile = nullptr;
    ASSERT_EQ(CTestDiskFile::Open(path.c_str(), "w+b", &pFile), PDF_OK);
    const std::string content = "BT /F1 24 Tf 72 700 Td (Written \\(by\\) the writer) Tj ET\n" + std::string(20000, ' ');
    // Index n - 1 holds object n. The null entry is object 4, the page content, which goes through
    // the stream writer instead.
    const char* objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
        nullptr,
        "<< /Title (T\\(i\\)tle) /Author <00410042> >>",
    };
    ASSERT_EQ(CPdfWriter::WriteHeader(pFile, "1.7"), PDF_OK);
    std::vector<uint64_t> offsets;
    for (uint32_t n = 1; n <= 5; ++n) {
        uint64_t position = 0;
        ASSERT_EQ(pFile->Tell(&position), PDF_OK);
        // After the 10-byte header line the first frame begins at 10 with a line end, so object 1
        // itself starts at 12. The table must point at its number.
        offsets.push_back(position + 2);  // after the line end that starts the frame
        if (!objects[n - 1]) {
            CPdfStreamWriter* pWriter = nullptr;
            CHeld dict(LoadValue("<< /Length 0 >>"));
            ASSERT_EQ(CPdfStreamWriter::Create(pFile, n, 0, true, nullptr, nullptr, false, &pWriter), PDF_OK);
            ASSERT_EQ(pWriter->Begin(static_cast<CPdfDictionary*>(dict.get())), PDF_OK);
            ASSERT_EQ(pWriter->Write(content.data(), 30, false), PDF_OK);
            ASSERT_EQ(pWriter->Write(content.data() + 30, content.size() - 30, true), PDF_OK);
            ASSERT_EQ(pWriter->End(), PDF_OK);
            pWriter->Release();
            continue;
        }
        CHeld value(LoadValue(objects[n - 1]));
        ASSERT_EQ(CPdfWriter::BeginObject(pFile, n, 0), PDF_OK);
        ASSERT_EQ(CPdfWriter::WriteValue(pFile, n, 0, value.get(), nullptr, false), PDF_OK);
        ASSERT_EQ(CPdfWriter::EndObject(pFile), PDF_OK);
    }
    uint64_t xref = 0;
    // Taken before the table is written, because startxref has to name the place where it begins.
    ASSERT_EQ(pFile->Tell(&xref), PDF_OK);
    ASSERT_EQ(CPdfWriter::WriteXRefHeader(pFile), PDF_OK);
    // Covers objects 1 to 5. WriteXRefHeader has already listed object 0, which makes the /Size of
    // 6 in the trailer right.
    ASSERT_EQ(CPdfWriter::WriteXRefSubsection(pFile, 1, 5), PDF_OK);
    for (uint64_t offset : offsets)
        ASSERT_EQ(CPdfWriter::WriteXRefEntry(pFile, offset, 0), PDF_OK);
    ASSERT_EQ(CPdfWriter::WriteTrailerKeyword(pFile), PDF_OK);
    CHeld trailer(LoadValue("<< /Size 6 /Root 1 0 R /Info 5 0 R >>"));
    ASSERT_EQ(CPdfWriter::WriteValue(pFile, 0, 0, trailer.get(), nullptr, false), PDF_OK);
    ASSERT_EQ(CPdfWriter::WriteStartXRef(pFile, xref), PDF_OK);
    // qpdf reads the file as a separate process, so buffered bytes have to reach the disk before
    // it is started.
    ASSERT_EQ(pFile->Flush(), PDF_OK);
    pFile->Release();

    int exitCode = -1;
    const std::string check = RunCommand("qpdf --check " + path + " 2>&1", &exitCode);
    EXPECT_EQ(exitCode, 0) << check;
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    // Compares the decoded stream, so compression, /Length and the offset of object 4 must all be
    // right.
    EXPECT_EQ(RunCommand("qpdf --show-object=4 --filtered-stream-data " + path, &exitCode), content);
    EXPECT_NE(RunCommand("qpdf --show-object=5 " + path, &exitCode).find("/Title (T\\(i\\)tle)"), std::string::npos);
    unlink(path.c_str());
}

// Several file objects on one path must agree on the contents even while writes are still buffered
// in one of them.
TEST(DiskFileBufferTest, SmallWritesAreSeenByEveryObjectOnTheFile)
{
    const std::string path = TempPath("buffered.bin");
    CTestDiskFile* pFile = nullptr;
    ASSERT_EQ(CTestDiskFile::Open(path.c_str(), "w+b", &pFile), PDF_OK);
    std::string expected;
    for (int i = 0; i < 50000; ++i) {
        const std::string piece = std::to_string(i) + " ";
        ASSERT_EQ(pFile->Write(piece.data(), piece.size()), PDF_OK);
        expected += piece;
    }
    // A patch inside what is still buffered, then more at the end.
    uint64_t end = 0;
    ASSERT_EQ(pFile->Tell(&end), PDF_OK);
    // The last piece is "49999 ", so writing two bytes four from the end turns it into "49XY9 ".
    // The length must not change.
    ASSERT_EQ(pFile->Seek(end - 4), PDF_OK);
    ASSERT_EQ(pFile->Write("XY", 2), PDF_OK);
    expected.replace(expected.size() - 4, 2, "XY");
    // The end must be that of the whole data, not the position just after the patch.
    ASSERT_EQ(pFile->SeekToEnd(), PDF_OK);
    ASSERT_EQ(pFile->Tell(&end), PDF_OK);
    EXPECT_EQ(end, expected.size());
    ASSERT_EQ(pFile->Write("tail", 4), PDF_OK);
    expected += "tail";

    CPdfFile* pClone = nullptr;
    // No Flush comes before the clone and the second open, so the reads below must not miss the
    // tail.
    ASSERT_EQ(pFile->Clone(&pClone), PDF_OK);
    CTestDiskFile* pOther = nullptr;
    ASSERT_EQ(CTestDiskFile::Open(path.c_str(), "rb", &pOther), PDF_OK);
    EXPECT_EQ(ReadAll(pClone), expected);
    // The clone's own buffered write is seen through the first object and a separate open.
    ASSERT_EQ(pClone->Seek(0), PDF_OK);
    ASSERT_EQ(pClone->Write("#", 1), PDF_OK);
    expected[0] = '#';
    EXPECT_EQ(ReadAll(pOther), expected);
    EXPECT_EQ(ReadAll(pFile), expected);
    EXPECT_EQ(pClone->Flush(), PDF_OK);
    pClone->Release();
    pOther->Release();
    pFile->Release();
    unlink(path.c_str());
}

// Buffering may delay an error but must not lose it, so a caller that checks Flush learns of each
// failed write.
TEST(DiskFileBufferTest, WriteFailuresSurfaceAtTheLatestAtFlush)
{
    CTestDiskFile* pFull = nullptr;
    // Linux provides /dev/full, a device on which writes fail for lack of space; elsewhere the
    // open fails and the test is skipped.
    if (CTestDiskFile::Open("/dev/full", "r+b", &pFull) != PDF_OK)
        GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(pFull->Write("abc", 3), PDF_OK);  // still in the buffer
    EXPECT_EQ(pFull->Flush(), PDF_ERR_NO_SPACE);
    // One byte would fit into the buffer, yet the call fails: the error stays with the object
    // after the failed flush.
    EXPECT_EQ(pFull->Write("d", 1), PDF_ERR_NO_SPACE);
    EXPECT_EQ(pFull->Flush(), PDF_ERR_NO_SPACE);
    pFull->Release();

    // A new object is needed because the first one keeps its error.
    ASSERT_EQ(CTestDiskFile::Open("/dev/full", "r+b", &pFull), PDF_OK);
    // A write as large as the buffer is not held back, so its error comes from Write itself.
    const std::string large(CTestDiskFile::kBufferSize, 'x');
    EXPECT_EQ(pFull->Write(large.data(), large.size()), PDF_ERR_NO_SPACE);
    pFull->Release();
}

TEST(FileTruncateTest, CutsAndExtendsTheData)
{
    const std::string path = TempPath("truncate.bin");
    CTestDiskFile* pDisk = nullptr;
    ASSERT_EQ(CTestDiskFile::Open(path.c_str(), "w+b", &pDisk), PDF_OK);
    CMemFile mem;
    const struct {
        CPdfFile* file;
        // The two kinds differ here: the disk file stays at 10, beyond the new end, while the
        // memory file moves back to 4.
        uint64_t positionAfterCut;  // from 10
    } files[] = {{pDisk, 10}, {mem.file, 4}};
    for (const auto& f : files) {
        ASSERT_EQ(f.file->Write("0123456789", 10), PDF_OK);
        ASSERT_EQ(f.file->Truncate(4), PDF_OK);
        uint64_t position = 0;
        ASSERT_EQ(f.file->Tell(&position), PDF_OK);
        EXPECT_EQ(position, f.positionAfterCut);
        EXPECT_EQ(ReadAll(f.file), "0123");
        // Growing fills the gap with zeros; the old "45" must not reappear.
        ASSERT_EQ(f.file->Truncate(6), PDF_OK);
        EXPECT_EQ(ReadAll(f.file), std::string("0123\0\0", 6));
        // Needed because the positions differ after the cut: without it the disk file would write
        // at 10 and leave a gap.
        ASSERT_EQ(f.file->SeekToEnd(), PDF_OK);
        ASSERT_EQ(f.file->Write("ab", 2), PDF_OK);
        EXPECT_EQ(ReadAll(f.file), std::string("0123\0\0ab", 8));
    }
    ASSERT_EQ(pDisk->Flush(), PDF_OK);
    pDisk->Release();

    CTestDiskFile* pReadOnly = nullptr;
    ASSERT_EQ(CTestDiskFile::Open(path.c_str(), "rb", &pReadOnly), PDF_OK);
    // A refused cut must leave the data alone. The buffer file below answers with a different
    // code, as it doesn't support truncation at all.
    EXPECT_EQ(pReadOnly->Truncate(0), PDF_ERR_WRITE);
    EXPECT_EQ(ReadAll(pReadOnly), std::string("0123\0\0ab", 8));
    pReadOnly->Release();
    CTestBufferFile* pBuffer = CTestBufferFile::Create(std::string("abc"));
    EXPECT_EQ(pBuffer->Truncate(1), PDF_ERR_UNSUPPORTED);
    pBuffer->Release();
    unlink(path.c_str());
}
