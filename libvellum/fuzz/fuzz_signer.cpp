// The signer's patching step over mutated copies of a saved file that holds an unsigned
// signature dictionary (the /ByteRange and /Contents placeholders), signed with the test key.
// The input chooses byte changes, inserts and cuts, anywhere or inside the signature object.
// Whatever the bytes: a success wrote only inside the /ByteRange placeholder and between the
// /Contents brackets, kept the size and left ranges that cover the file around /Contents; a
// failure left the file empty. No crash, no hang, no leak.
#include "FuzzFeed.h"
#include "FuzzReader.h"
#include "TestBufferFile.h"
#include "TestPdfBuilder.h"
#include "TestPki.h"
#include "TestPrivateKey.h"
#include "TestResourceManager.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfFileMem.h"
#include "core/PdfObject.h"
#include "core/PdfUpdate.h"
#include "signatures/PdfAlgorithms.h"
#include "signatures/PdfSignatureFlags.h"
#include "signatures/PdfSignatureSigner.h"
#include "signatures/PdfSigningInfo.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Never returning lets callers go on after a failed check without a path of their own; the text
// tells which rule broke.
[[noreturn]] void Fail(const char* what)
{
    fprintf(stderr, "fuzz_signer: %s\n", what);
    abort();
}

// A memory file that records where each write went.
class CRecordingFile : public CPdfFile {
public:
    // The starting bytes go straight to the inner file, so m_writes holds only what comes later
    // through Write. The position is put back to 0, as in a file just opened.
    explicit CRecordingFile(const std::string& bytes) : m_pInner(CPdfFileMem::Create())
    {
        if (!m_pInner || m_pInner->Write(bytes.data(), bytes.size()) != PDF_OK || m_pInner->Seek(0) != PDF_OK)
            Fail("no memory for the file");
    }
    ~CRecordingFile() override { m_pInner->Release(); }

    // The object is owned by the scope that declares it, so a Release from outside must not
    // destroy it; the destructor releases the inner file.
    void Release() override {}
    int Read(void* pBuffer, size_t nLength, size_t* pCount) override { return m_pInner->Read(pBuffer, nLength, pCount); }
    int Write(const void* pData, size_t nLength) override
    {
        // The position is read before the write, which moves it. Five bytes written at 100 are
        // recorded as {100, 105}, end exclusive; failed and empty writes leave no entry.
        uint64_t nPosition = 0;
        m_pInner->Tell(&nPosition);
        int status = m_pInner->Write(pData, nLength);
        if (status == PDF_OK && nLength)
            m_writes.push_back({static_cast<size_t>(nPosition), static_cast<size_t>(nPosition) + nLength});
        return status;
    }
    int Seek(uint64_t nPosition) override { return m_pInner->Seek(nPosition); }
    int SeekToEnd() override { return m_pInner->SeekToEnd(); }
    int Tell(uint64_t* pPosition) override { return m_pInner->Tell(pPosition); }
    int Flush() override { return m_pInner->Flush(); }
    int Truncate(uint64_t nSize) override { return m_pInner->Truncate(nSize); }
    int Clone(CPdfFile** ppFile) override { return m_pInner->Clone(ppFile); }

    // Moves the file position, so call it only when writing is over. An empty file gives an empty
    // string without a read.
    std::string Bytes()
    {
        uint64_t nSize = 0;
        if (GetSize(&nSize) != PDF_OK || m_pInner->Seek(0) != PDF_OK)
            Fail("the file cannot be measured");
        std::string bytes(static_cast<size_t>(nSize), '\0');
        size_t nRead = 0;
        if (nSize && m_pInner->Read(&bytes[0], bytes.size(), &nRead) != PDF_OK)
            Fail("the file cannot be read back");
        return bytes;
    }

    const std::vector<std::pair<size_t, size_t>>& Writes() const { return m_writes; }

private:
    CPdfFileMem* m_pInner;
    std::vector<std::pair<size_t, size_t>> m_writes;
};

// Setup sizes the placeholder with the same settings object that later signs each input, so the
// signature is made under the settings its space was reserved for.
void Configure(CPdfSigningInfo* pSettings)
{
    pSettings->SetType(PDF_SIGTYPE_APPROVAL);
    pSettings->SetFilter(PDF_FILTER_PPKLITE);
    pSettings->SetSubFilter(PDF_SUBFILTER_PKCS7_DETACHED);
    pSettings->SetDigestAlgorithm(PDF_DIGEST_SHA256);
}

// A ready signer for the document: its dictionary made, so that its value is sized.
CPdfSignatureSigner* NewSigner(CPdfDocument* pDocument, CPdfPrivateKey* pKey, CPdfSigningInfo* pSettings,
                               CPdfDictionary** ppDictionary = nullptr)
{
    CPdfSignatureSigner* pSigner = nullptr;
    CPdfDictionary* pDictionary = nullptr;
    // The order matters: CreateDictionary is reached only when a signer was made.
    if (CreateSignatureSigner(pDocument, pKey, pSettings, &pSigner) != PDF_OK ||
        pSigner->CreateDictionary(&pDictionary) != PDF_OK)
        Fail("no signer");
    // The dictionary's reference goes to a caller that asks for it and is released otherwise. The
    // signer itself is the caller's to delete.
    if (ppDictionary)
        *ppDictionary = pDictionary;
    else
        pDictionary->Release();
    return pSigner;
}

// The document, key and settings every input signs with, and the saved file with the
// placeholders: the signer's state right before it patches.
struct SSetup {
    // The document and its resources are shared by all inputs and stay alive for the whole
    // process.
    CTestResourceManager* pResources = nullptr;
    CPdfDocument* pDocument = nullptr;
    CTestPrivateKey key;
    CPdfSigningInfo settings;
    std::string placeholder;
    uint32_t nNumber = 0, nGeneration = 0;
    // The signature object's bytes in the placeholder file.
    size_t nObjectStart = 0, nObjectEnd = 0;

    SSetup()
    {
        const CTestPki* pPki = CTestPki::Get();
        if (!pPki || !key.LoadPem(pPki->Path("signer-dp.key"), pPki->Path("signer-dp.pem")))
            Fail("the test PKI cannot be made");
        Configure(&settings);
        pResources = new CTestResourceManager(TempPath("fuzz-signer.cache"));
        // A cache file left by an earlier run would have its edits replayed into this document, so
        // it must go before the document is opened.
        remove(TempPath("fuzz-signer.cache").c_str());
        CTestBufferFile* pFile = CTestBufferFile::Create(BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                                    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>"}));
        pDocument = new CPdfDocument(pResources, nullptr, 16u << 20);
        CPdfUpdate* pUpdate = nullptr;
        if (!pFile || pDocument->Open(pFile, 0) != PDF_OK || pDocument->GetUpdate(&pUpdate) != PDF_OK)
            Fail("the document does not open for editing");
        CPdfDictionary* pDictionary = nullptr;
        // Only the dictionary is needed here. It has a reference of its own, so the signer can be
        // deleted before the dictionary is added and saved.
        CPdfSignatureSigner* pSigner = NewSigner(pDocument, &key, &settings, &pDictionary);
        delete pSigner;
        CRecordingFile saved("");
        if (pUpdate->AddObject(pDictionary, &nNumber, &nGeneration, true) != PDF_OK ||
            pUpdate->Save(&saved, nullptr, nullptr) != PDF_OK)
            Fail("the placeholder file cannot be saved");
        pDictionary->Release();
        placeholder = saved.Bytes();
        std::string header = std::to_string(nNumber) + " " + std::to_string(nGeneration) + " obj";
        // The search runs from the end, where the saved update puts the new object.
        nObjectStart = placeholder.rfind(header);
        // A missing header is carried on as npos, so the one test below covers both a missing
        // header and a missing "endobj".
        nObjectEnd = nObjectStart == std::string::npos ? nObjectStart : placeholder.find("endobj", nObjectStart);
        if (nObjectEnd == std::string::npos)
            Fail("the placeholder file holds no signature object");
        // Adds the six letters of "endobj", so that nObjectEnd is exclusive and changes can hit
        // the keyword too.
        nObjectEnd += 6;
    }
};

// These are the six white-space characters of PDF, the zero byte among them.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0;
}

// Signs and decimal points are left out, so a placeholder that contains one does not count as
// range text.
bool IsRangeText(char c)
{
    return (c >= '0' && c <= '9') || IsBlank(c) || c == '[' || c == ']';
}

// Whether the write [nStart, nEnd) lies inside a run of zeros between "<" and ">".
bool InsideContents(const std::string& before, size_t nStart, size_t nEnd)
{
    // Works on the bytes before signing, when the value was still zeros. In "<000000>" a write of
    // [1, 5) meets "<" at 0 on the left and, after two more zeros, ">" at 7 on the right, so it
    // passes.
    size_t nFirst = nStart;
    while (nFirst > 0 && before[nFirst - 1] == '0')
        --nFirst;
    size_t nLast = nEnd;
    while (nLast < before.size() && before[nLast] == '0')
        ++nLast;
    // The two scans look only outside the write. Without this loop a write across "0><0" would
    // pass, as its outer neighbours look right.
    for (size_t i = nStart; i < nEnd; ++i)
        if (before[i] != '0')
            return false;
    return nFirst > 0 && before[nFirst - 1] == '<' && nLast < before.size() && before[nLast] == '>';
}

// Whether the write lies inside "[ ... ]" of numbers and blanks right after "/ByteRange".
bool InsideByteRange(const std::string& before, size_t nStart, size_t nEnd)
{
    // The write may itself cover the brackets, so each scan stops on a bracket already inside it.
    // For "/ByteRange [0 0 0 0]" a write of [11, 20) needs no widening. The write must be
    // non-empty and end within the text, since before[nLast - 1] is read at once.
    size_t nFirst = nStart;
    while (nFirst > 0 && before[nFirst] != '[' && IsRangeText(before[nFirst - 1]))
        --nFirst;
    size_t nLast = nEnd;
    while (nLast < before.size() && before[nLast - 1] != ']' && IsRangeText(before[nLast]))
        ++nLast;
    for (size_t i = nStart; i < nEnd; ++i)
        if (!IsRangeText(before[i]))
            return false;
    if (before[nFirst] != '[' || before[nLast - 1] != ']')
        return false;
    // Steps back over the blanks between key and bracket; in that example from 11 to 10, just
    // behind the ten letters of the key. The length test keeps the subtraction below from wrapping
    // round.
    size_t nKey = nFirst;
    while (nKey > 0 && IsBlank(before[nKey - 1]))
        --nKey;
    static const char kKey[] = "/ByteRange";
    size_t nKeyLength = sizeof(kKey) - 1;
    return nKey >= nKeyLength && before.compare(nKey - nKeyLength, nKeyLength, kKey) == 0;
}

// The four integers after the last "/ByteRange" of the file.
bool ReadRanges(const std::string& bytes, long long ranges[4])
{
    // Takes the last occurrence, so an earlier key that a change may have spoilt is not read.
    size_t n = bytes.rfind("/ByteRange");
    size_t nOpen = n == std::string::npos ? n : bytes.find('[', n);
    if (nOpen == std::string::npos)
        return false;
    const char* p = bytes.c_str() + nOpen + 1;
    for (int i = 0; i < 4; ++i) {
        char* pEnd = nullptr;
        ranges[i] = strtoll(p, &pEnd, 10);
        // No digits were found, so fewer than four numbers are there. The text ends with a zero
        // byte, which also stops strtoll at the end of the file.
        if (pEnd == p)
            return false;
        p = pEnd;
    }
    return true;
}

void CheckSigned(const std::string& before, CRecordingFile& file)
{
    for (const std::pair<size_t, size_t>& write : file.Writes()) {
        // This test must come first, because the two helpers index the old bytes with the write's
        // offsets.
        if (write.second > before.size())
            Fail("a write went past the end of the file");
        if (!InsideContents(before, write.first, write.second) && !InsideByteRange(before, write.first, write.second))
            Fail("a write landed outside the placeholders");
    }
    std::string after = file.Bytes();
    long long ranges[4];
    // Equal sizes are required before the ranges are read, so that the offsets below refer to a
    // file of the expected length.
    if (after.size() != before.size() || !ReadRanges(after, ranges))
        Fail("the signed file changed its size or lost its ranges");
    long long nSize = static_cast<long long>(after.size());
    // In a file of 350 bytes, [0 100 300 50] passes when "<" is at 100 and ">" at 299: the first
    // range ends right before the opening bracket, the second starts right after the closing one
    // and runs to the end.
    if (ranges[0] != 0 || ranges[1] <= 0 || ranges[2] <= ranges[1] || ranges[2] + ranges[3] != nSize ||
        after[static_cast<size_t>(ranges[1])] != '<' || after[static_cast<size_t>(ranges[2] - 1)] != '>')
        Fail("the ranges do not frame /Contents");
}

// Byte changes, inserts and cuts the input chooses, anywhere or inside the signature object.
std::string Mutate(const SSetup& setup, CFuzzReader& reader)
{
    // Mostly delimiters, which shift the borders of PDF tokens more often than random bytes would.
    // The length minus one leaves out the terminating zero, so a value of 12 picks index 2, "[".
    static const char kTokens[] = "0 []<>/%\n9";
    std::string bytes = setup.placeholder;
    // Read once, so all the changes of one input share the same target area.
    bool bObject = reader.Byte() & 1;
    unsigned nChanges = reader.Byte() % 8;
    for (unsigned i = 0; i < nChanges && !bytes.empty(); ++i) {
        size_t nStart = bObject ? setup.nObjectStart : 0;
        // The object's bounds come from the unchanged placeholder. Earlier inserts and cuts shift
        // the real object, so they are only approximate and must be clamped to the present size.
        size_t nEnd = bObject ? setup.nObjectEnd : bytes.size();
        if (nEnd > bytes.size())
            nEnd = bytes.size();
        // A cut before the object leaves its start past the end; the change then falls anywhere in
        // what remains. As the loop stops on an empty string, the range is never empty and the
        // remainder below never divides by zero.
        if (nStart >= nEnd)
            nStart = 0;
        size_t nAt = nStart + reader.Word() % (nEnd - nStart);
        uint8_t nOperation = reader.Byte();
        uint8_t nValue = reader.Byte();
        switch (nOperation % 5) {
        case 0:
            bytes[nAt] = static_cast<char>(nValue);
            break;
        case 1:
            bytes[nAt] = kTokens[nValue % (sizeof(kTokens) - 1)];
            break;
        case 2:
            bytes.insert(nAt, 1, kTokens[nValue % (sizeof(kTokens) - 1)]);
            break;
        case 3:
            // Removes one to four bytes; erase stops by itself at the end of the string.
            bytes.erase(nAt, 1 + nValue % 4);
            break;
        default:
            // Cuts off everything from nAt on. A cut at 0 leaves nothing and ends the loop.
            bytes.resize(nAt);
            break;
        }
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_bSilenced = (FuzzSilenceLog(), true);
    // Built on the first input and kept through a static pointer, so the key and document are not
    // made again each time and a leak check still finds them reachable.
    static SSetup* s_pSetup = new SSetup();
    (void)s_bSilenced;
    CFuzzReader reader{data, size};
    std::string before = Mutate(*s_pSetup, reader);
    CRecordingFile file(before);
    // Each input gets a new signer, so no state of a failed signing reaches the next one. The
    // object number is still the placeholder's, even if the changes destroyed that object.
    CPdfSignatureSigner* pSigner = NewSigner(s_pSetup->pDocument, &s_pSetup->key, &s_pSetup->settings);
    int status = pSigner->WriteSignature(&file, s_pSetup->nNumber, s_pSetup->nGeneration, nullptr);
    delete pSigner;
    if (status > 0)
        Fail("a positive status");
    // Success is compared with the bytes from before signing. On failure the file must be empty
    // although it started with the mutated bytes, so that a half-signed file is never left.
    if (status == PDF_OK)
        CheckSigned(before, file);
    else if (!file.Bytes().empty())
        Fail("a failed signing left bytes behind");
    return 0;
}
