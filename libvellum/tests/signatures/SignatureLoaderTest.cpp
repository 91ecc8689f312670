/*
 * Checks that the signature loaders hand back the right string bytes and the right file positions.
 * One half builds a small PDF in memory, lets qpdf encrypt it in several ways, and compares what
 * the loaders return with qpdf's own output and with a load that skips decryption. The other half
 * parses dictionaries from a byte buffer and compares the reported spans of /Contents and
 * /ByteRange with positions found by searching the same bytes. Expected values therefore come from
 * outside the loader under test. Objects returned as bare pointers are reference counted and have
 * to be released here, while dictionaries looked up inside them are borrowed.
 */
#include "ObjectHelpers.h"
#include "TestBufferFile.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"

#include <gtest/gtest.h>

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfFileMem.h"
#include "core/PdfObject.h"
#include "core/PdfWriter.h"
#include "signatures/PdfSignatureDictionaryLoaderOffsets.h"
#include "signatures/PdfSignatureIndirectObject.h"

#include <stdint.h>

#include <string>
#include <vector>

namespace {

const char kContentsHex[] = "3082000a0102030405060708090a";
const char kDigest[] = "digest-bytes-20.....";

// A signature dictionary with a reference dictionary, and an ordinary dictionary with /Contents.
std::string SignedFile()
{
    // Objects are numbered by their place in this list, so the catalog is 1 and the three under
    // test are 3, 4 and 5. /Keep makes them reachable from the catalog, which lets KeptNumbers
    // find them again, in this order, after a rewrite. Adding an object before them shifts the
    // references and the loop bounds used below.
    return BuildPdf({"<< /Type /Catalog /Pages 2 0 R /Keep [3 0 R 4 0 R 5 0 R] >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                     std::string("<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 10 20 30] /Contents <") + kContentsHex +
                         "> /Reason (Because) /Reference [ << /Type /SigRef /DigestValue (" + kDigest +
                         ") /TransformMethod /DocMDP >> ] >>",
                     "<< /Contents (plain text) /Reason (also plain) >>",
                     "<< /FT /Sig /T (Sig1) /V << /Type /Sig /ByteRange [0 1 2 3] /Contents <0a0b0c> /Name (Signer) >> >>"});
}

std::string Bytes(CPdfDictionary* pDict, const char* key)
{
    const char* pData = nullptr;
    unsigned nLength = 0;
    if (!pDict || pDict->GetString(key, &pData, &nLength) != PDF_OK)
        return "<none>";
    return std::string(pData, nLength);
}

// Looks at the first entry of /Reference and gives null if the dictionary, the array or the entry
// is missing. The result belongs to pSig's tree, so callers must not release it.
CPdfDictionary* ReferenceOf(CPdfDictionary* pSig)
{
    CPdfArray* pReferences = nullptr;
    CPdfDictionary* pRef = nullptr;
    if (pSig && pSig->GetArray("Reference", &pReferences) == PDF_OK)
        pReferences->GetDictionary(0, &pRef);
    return pRef;
}

// The type is tested before the cast, so an empty object or another type gives null. The pointer
// is borrowed from the indirect object and must not be used after that object is gone.
CPdfDictionary* AsDictionary(CPdfIndirectObject& object)
{
    CPdfObject* p = object.GetObject();
    return p && p->GetType() == PDF_TYPE_DICTIONARY ? static_cast<CPdfDictionary*>(p) : nullptr;
}

// qpdf's view of an object (decrypted, except what it knows is stored in the clear).
CPdfDictionary* QpdfObject(const std::string& path, int nNumber)
{
    // qpdf prints the object as PDF syntax, which LoadValue parses back, so both sides can be
    // compared as dictionaries. The error output is dropped to keep warnings off the test log. The
    // caller owns the returned dictionary and wraps it in SReleased.
    std::string text = RunCommand("qpdf --password=user --show-object=" + std::to_string(nNumber) + " '" + path + "' 2>/dev/null");
    CPdfObject* p = LoadValue(text);
    if (p && p->GetType() != PDF_TYPE_DICTIONARY) {
        p->Release();
        return nullptr;
    }
    return static_cast<CPdfDictionary*>(p);
}

// The numbers of the catalog's /Keep references (qpdf renumbers objects).
std::vector<int> KeptNumbers(CPdfDocument* pDocument)
{
    std::vector<int> numbers;
    int nRoot = 0, nGeneration = 0;
    CPdfIndirectObject catalog(pDocument);
    CPdfArray* pKeep = nullptr;
    // The order of these conditions matters: LoadObject fills the catalog that AsDictionary then
    // reads. Any failure returns an empty list, which the caller's check for three numbers
    // catches.
    if (pDocument->GetTrailer()->GetReference("Root", &nRoot, &nGeneration) != PDF_OK ||
        pDocument->LoadObject(nRoot, nGeneration, &catalog) != PDF_OK || !AsDictionary(catalog) ||
        AsDictionary(catalog)->GetArray("Keep", &pKeep) != PDF_OK)
        return numbers;
    for (unsigned i = 0; i < pKeep->Size(); ++i) {
        int nNumber = 0;
        // Entries that are not references are skipped rather than recorded as 0, so the list can
        // be shorter than /Keep.
        if (pKeep->GetReference(i, &nNumber, &nGeneration) == PDF_OK)
            numbers.push_back(nNumber);
    }
    return numbers;
}

// Releases the object at the end of the scope. The ASSERT macros return from the test at once, so
// a plain Release at the end of the loop body would be missed after a failure.
struct SReleased {
    CPdfDictionary* p;
    ~SReleased()
    {
        if (p)
            p->Release();
    }
};

}  // namespace

// The stored /Contents of a signature and /DigestValue of its references survive encryption
// as stored; every other string is decrypted.
TEST(SignatureLoaderTest, EncryptedSignatureStringsKeepTheirStoredBytes)
{
    SKIP_WITHOUT_TOOLS("qpdf");
    std::string plain = TempPath("signed.pdf");
    ASSERT_TRUE(WriteWholeFile(plain, SignedFile()));
    // Each key length is tried with and without object streams. Strings inside an object stream
    // are not encrypted one by one, the stream as a whole is, so the loader meets both kinds of
    // storage. The closing -- ends qpdf's encryption options.
    const char* const variants[] = {
        "--object-streams=disable --encrypt user owner 128 --use-aes=y --",
        "--object-streams=generate --encrypt user owner 128 --use-aes=y --",
        "--object-streams=disable --encrypt user owner 256 --",
        "--object-streams=generate --encrypt user owner 256 --",
    };
    for (const char* options : variants) {
        SCOPED_TRACE(options);
        std::string path = QpdfVariant(plain, options);
        ASSERT_FALSE(path.empty());
        // Declared before the document so that it is destroyed after it.
        CTestResourceManager resources;
        STestDocument d = OpenPdfPath(path, &resources);
        ASSERT_EQ(d.status, PDF_OK);
        ASSERT_TRUE(d.document->RequiresPassword());
        // The password has to be accepted before the loads below, as decrypting strings needs the
        // key derived from it.
        ASSERT_EQ(d.document->SetPassword("user"), PDF_OK);
        ASSERT_NE(d.document->GetEncryptDictionary(), nullptr);

        std::vector<int> kept = KeptNumbers(d.document.get());
        ASSERT_EQ(kept.size(), 3u);
        // The first flag is set here because the object loaded is itself the signature dictionary.
        // The loads with both flags clear further down cover objects that are not.
        CPdfSignatureIndirectObject sig(d.document.get(), true, false);
        ASSERT_EQ(d.document->LoadObject(kept[0], 0, &sig), PDF_OK);
        CPdfIndirectObject stored(d.document.get());
        // Has to be set before LoadObject, since strings are decrypted during the load. This
        // object then holds the bytes as they lie in the file.
        stored.SetNoDecryption(true);
        ASSERT_EQ(d.document->LoadObject(kept[0], 0, &stored), PDF_OK);
        SReleased qpdf3{QpdfObject(path, kept[0])};
        ASSERT_NE(qpdf3.p, nullptr);

        EXPECT_EQ(Bytes(AsDictionary(sig), "Contents"), Bytes(qpdf3.p, "Contents"));
        EXPECT_EQ(Bytes(AsDictionary(sig), "Reason"), "Because");
        EXPECT_EQ(Bytes(AsDictionary(sig), "Reason"), Bytes(qpdf3.p, "Reason"));
        // The expected value is the raw load and not kDigest, because qpdf may have encrypted this
        // string while writing the file.
        EXPECT_EQ(Bytes(ReferenceOf(AsDictionary(sig)), "DigestValue"),
                  Bytes(ReferenceOf(AsDictionary(stored)), "DigestValue"));

        // Plain mode: an ordinary /Contents is decrypted, a /V signature's is kept.
        CPdfSignatureIndirectObject other(d.document.get(), false, false);
        ASSERT_EQ(d.document->LoadObject(kept[1], 0, &other), PDF_OK);
        EXPECT_EQ(Bytes(AsDictionary(other), "Contents"), "plain text");
        EXPECT_EQ(Bytes(AsDictionary(other), "Reason"), "also plain");
        CPdfSignatureIndirectObject field(d.document.get(), false, false);
        ASSERT_EQ(d.document->LoadObject(kept[2], 0, &field), PDF_OK);
        // pValue lies inside field and is not released, just as pQpdfValue lies inside qpdf5. This
        // signature is a direct value of the field, so the loader has to recognise it while
        // parsing the outer dictionary.
        CPdfDictionary* pValue = nullptr;
        ASSERT_EQ(AsDictionary(field)->GetDictionary("V", &pValue), PDF_OK);
        SReleased qpdf5{QpdfObject(path, kept[2])};
        ASSERT_NE(qpdf5.p, nullptr);
        CPdfDictionary* pQpdfValue = nullptr;
        ASSERT_EQ(qpdf5.p->GetDictionary("V", &pQpdfValue), PDF_OK);
        EXPECT_EQ(Bytes(pValue, "Contents"), Bytes(pQpdfValue, "Contents"));
        EXPECT_EQ(Bytes(pValue, "Name"), "Signer");
        EXPECT_EQ(Bytes(AsDictionary(field), "T"), "Sig1");
    }
}

// Without encryption every mode reads the same values, and the plain loaders are unchanged.
TEST(SignatureLoaderTest, UnencryptedFilesLoadAlikeInEveryMode)
{
    STestDocument d = OpenPdfBytes(SignedFile());
    ASSERT_EQ(d.status, PDF_OK);
    // The bytes are opened without a rewrite by qpdf, so the numbers given by SignedFile still
    // hold.
    for (int n = 3; n <= 5; ++n) {
        CPdfIndirectObject plain(d.document.get());
        ASSERT_EQ(d.document->LoadObject(n, 0, &plain), PDF_OK);
        const bool modes[][2] = {{true, false}, {false, true}, {false, false}};
        for (const auto& mode : modes) {
            CPdfSignatureIndirectObject sig(d.document.get(), mode[0], mode[1]);
            ASSERT_EQ(d.document->LoadObject(n, 0, &sig), PDF_OK);
            EXPECT_TRUE(SameValue(sig.GetObject(), plain.GetObject())) << n;
        }
    }
}

namespace {

// The fields start at -1 because 0 is what the loader reports for a key without a usable value. A
// -1 left in a result means the loader was never asked.
struct SOffsets {
    int status = -1;
    int64_t contentsStart = -1, contentsEnd = -1, rangeStart = -1, rangeEnd = -1;
};

// Runs the offsets loader over the bytes from the first "<<" on.
SOffsets FindOffsets(const std::string& bytes)
{
    SOffsets o;
    CTestBufferFile* pFile = CTestBufferFile::Create(bytes);
    if (!pFile)
        return o;
    CPdfSignatureDictionaryLoaderOffsets loader(pFile);
    // Parsing starts at the dictionary, past any header, yet the offsets are compared with
    // positions in the whole buffer. They must therefore count from the start of the file.
    size_t nStart = bytes.find("<<");
    o.status = pFile->Seek(nStart == std::string::npos ? 0 : nStart);
    if (o.status == PDF_OK)
        o.status = ParseFromFile(pFile, &loader);
    loader.GetContentsOffsets(&o.contentsStart, &o.contentsEnd);
    loader.GetByteRangeOffsets(&o.rangeStart, &o.rangeEnd);
    // TakeObject hands the parsed object over, so it is released here. It may be null after a
    // failed parse.
    CPdfObject* p = loader.TakeObject();
    if (p)
        p->Release();
    pFile->Release();
    return o;
}

// The span of the first occurrence of open..close after the key, found by searching the bytes.
void SearchSpan(const std::string& bytes, const std::string& key, char open, char close, int64_t* pStart,
                int64_t* pEnd)
{
    // The span is half open, from the opening delimiter to one past the closing one. In "<<
    // /Contents <00>" the key is at 3, the search resumes at 12, and '<' at 13 with '>' at 16
    // gives 13 to 17. The key must be present in the bytes.
    size_t nKey = bytes.find(key);
    size_t nOpen = bytes.find(open, nKey + key.size());
    size_t nClose = bytes.find(close, nOpen);
    *pStart = static_cast<int64_t>(nOpen);
    *pEnd = static_cast<int64_t>(nClose + 1);
}

}  // namespace

// Dictionaries written as signature dictionaries: the spans are where a byte search finds them.
TEST(SignatureLoaderTest, OffsetsOfWrittenSignatureDictionariesMatchAByteSearch)
{
    const std::vector<std::string> dicts = {
        "<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 1234567890 1234567890 1234567890] /Contents <" +
            std::string(64, '0') + "> /Reason (r) >>",
        "<< /Contents <00> /ByteRange [0 0 0 0] /M (D:20240101) >>",
        "<< /ByteRange [ 0 10 20 30 ] /Sub << /Contents <ffff> >> /Contents <abcdef> >>",
    };
    for (const std::string& text : dicts) {
        SCOPED_TRACE(text);
        int status = -1;
        CPdfObject* pValue = LoadValue(text, &status);
        ASSERT_NE(pValue, nullptr);
        CPdfFileMem* pMem = CPdfFileMem::Create();
        ASSERT_NE(pMem, nullptr);
        // The doubled percent sign prints as one, so 17 bytes come before the dictionary. An
        // offset counted from the dictionary instead of the file would not match.
        ASSERT_EQ(pMem->Printf("%%PDF-1.7\n7 0 obj\n"), PDF_OK);
        ASSERT_EQ(CPdfWriter::WriteSignatureDictionary(pMem, 7, 0, static_cast<CPdfDictionary*>(pValue), nullptr),
                  PDF_OK);
        ASSERT_EQ(pMem->Printf("\nendobj\n"), PDF_OK);
        pValue->Release();
        uint64_t nSize = 0;
        ASSERT_EQ(pMem->GetSize(&nSize), PDF_OK);
        std::string bytes(static_cast<size_t>(nSize), '\0');
        size_t nCount = 0;
        // Writing left the position at the end, so it goes back to the start before reading.
        ASSERT_EQ(pMem->Seek(0), PDF_OK);
        ASSERT_EQ(pMem->Read(&bytes[0], bytes.size(), &nCount), PDF_OK);
        pMem->Release();

        SOffsets o = FindOffsets(bytes);
        ASSERT_EQ(o.status, PDF_OK);
        // Keys are written in order, so the top-level /Contents comes before /Sub's.
        int64_t start = 0, end = 0;
        SearchSpan(bytes, "/Contents", '<', '>', &start, &end);
        EXPECT_EQ(o.contentsStart, start);
        EXPECT_EQ(o.contentsEnd, end);
        SearchSpan(bytes, "/ByteRange", '[', ']', &start, &end);
        EXPECT_EQ(o.rangeStart, start);
        EXPECT_EQ(o.rangeEnd, end);
    }
}

// Only the value right after the key counts, and only where the file holds its delimiters.
TEST(SignatureLoaderTest, OffsetsAreFoundOnlyForTheValueAfterTheKey)
{
    // The flags tell whether a span is expected. In the fourth row [1 2] comes after /ByteRange in
    // the bytes but is the value of /Other, so it must not be taken. In the last row both keys sit
    // in a nested dictionary, which does not count either.
    struct SCase {
        const char* text;
        bool bContents;
        bool bByteRange;
    } cases[] = {
        {"<< /Contents <0102> /ByteRange [0 1 2 3] >>", true, true},
        {"<< /Contents<0102>/ByteRange[0 1 2 3]>>", true, true},
        {"<< /Contents  \r\n <0102> /ByteRange \n\n [0 1 2 3] >>", true, true},
        {"<< /Contents 5 0 R /Reason (later) /ByteRange /X /Other [1 2] >>", false, false},
        {"<< /Contents /Name /Reason <0102> /ByteRange 7 /Prop [0 1] >>", false, false},
        {"<< /Contents (literal) /ByteRange [0 [1] 2] >>", false, true},
        {"<< /Reason <0102> /Extra [0 1] >>", false, false},
        {"<< /Inner << /Contents <0102> /ByteRange [0 1 2 3] >> >>", false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string bytes = std::string("1 0 obj\n") + c.text + "\nendobj\n";
        SOffsets o = FindOffsets(bytes);
        // A key without a usable span is not an error: the parse succeeds and both offsets are 0.
        EXPECT_EQ(o.status, PDF_OK);
        int64_t start = 0, end = 0;
        if (c.bContents) {
            SearchSpan(bytes, "/Contents", '<', '>', &start, &end);
            EXPECT_EQ(o.contentsStart, start);
            EXPECT_EQ(o.contentsEnd, end);
        } else {
            EXPECT_EQ(o.contentsStart, 0);
            EXPECT_EQ(o.contentsEnd, 0);
        }
        if (c.bByteRange) {
            size_t nKey = bytes.find("/ByteRange");
            start = static_cast<int64_t>(bytes.find('[', nKey));
            // Takes the last ']' because the array may be nested. In [0 [1] 2] the first ']' would
            // end the span after 6 bytes, the last one after 9. This works as long as no other
            // array follows /ByteRange in these rows.
            end = static_cast<int64_t>(bytes.rfind(']') + 1);
            EXPECT_EQ(o.rangeStart, start);
            EXPECT_EQ(o.rangeEnd, end);
        } else {
            EXPECT_EQ(o.rangeStart, 0);
            EXPECT_EQ(o.rangeEnd, 0);
        }
    }
}

// Misplaced values stop the loaders with -999, as the plain loaders do.
TEST(SignatureLoaderTest, MisplacedValuesFail)
{
    // Each text puts a value where a key is due: a string, an array and a dictionary.
    const char* const texts[] = {"<< (string) /A 1 >>", "<< [1] /A 1 >>", "<< << >> /A 1 >>"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        SOffsets o = FindOffsets(std::string("1 0 obj ") + text + " endobj");
        EXPECT_EQ(o.status, PDF_ERR_INVALID);
    }
}
