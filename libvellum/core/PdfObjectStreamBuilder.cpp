/*
 * Serialises objects one after another into a growing buffer and writes them out as a single
 * object stream. AddObject notes each object's number and its start in the buffer; Flush turns
 * those pairs into the text header, puts it before the buffer and writes both through a stream
 * writer. Flush leaves the collected pairs and bytes in place.
 */
#include "core/PdfObjectStreamBuilder.h"

#include "core/PdfErrors.h"
#include "core/PdfFileMem.h"
#include "core/PdfObject.h"
#include "core/PdfStreamWriter.h"
#include "core/PdfWriter.h"
#include "core/PdfWrittenObjectSet.h"

#include <stdlib.h>
#include <string.h>

namespace {

const size_t kDataStep = 1024;
// Offsets inside the stream are stored as 32-bit values.
const size_t kMaxData = 0xFFFFFFFFu;

// The serialised value, read back out of the memory file.
int Serialise(uint32_t nNumber, const CPdfObject* pValue, CPdfFileMem* pText, CPdfByteVector* pBytes)
{
    // The value goes into an empty memory file, so the position after writing is its length.
    int status = CPdfWriter::WriteValue(pText, nNumber, 0, pValue, nullptr, false);
    uint64_t nSize = 0;
    if (status == PDF_OK)
        status = pText->Tell(&nSize);
    // Checked before the casts to unsigned below, which would cut a larger size short.
    if (status == PDF_OK && nSize > kMaxData)
        status = PDF_ERR_NO_MEMORY;
    if (status == PDF_OK)
        status = pBytes->Reserve(static_cast<unsigned>(nSize));
    // Reading starts at the current position, which is at the end after the write.
    if (status == PDF_OK)
        status = pText->Seek(0);
    size_t nRead = 0;
    if (status == PDF_OK)
        status = pText->Read(pBytes->Data(), static_cast<size_t>(nSize), &nRead);
    if (status == PDF_OK)
        pBytes->SetSize(static_cast<unsigned>(nRead));
    return status;
}

}  // namespace

CPdfObjectStreamBuilder::~CPdfObjectStreamBuilder()
{
    free(m_pData);
}

int CPdfObjectStreamBuilder::AddObject(uint32_t nNumber, const CPdfObject* pValue)
{
    CPdfFileMem* pText = CPdfFileMem::Create();
    if (!pText)
        return PDF_ERR_NO_MEMORY;
    CPdfByteVector bytes;
    int status = Serialise(nNumber, pValue, pText, &bytes);
    // The bytes are copied out by now, so the file is released before the status is looked at, on
    // success and failure alike.
    pText->Release();
    if (status != PDF_OK)
        return status;

    // One more than the value, for the space that follows it.
    size_t nNeeded = m_nUsed + bytes.Size() + 1;
    if (nNeeded > kMaxData)
        return PDF_ERR_NO_MEMORY;
    if (nNeeded > m_nCapacity) {
        // To the step above what is needed, and at least half as much again as now, so that a
        // stream of many objects is not copied once per kilobyte.
        size_t nWanted = nNeeded > m_nCapacity + m_nCapacity / 2 ? nNeeded : m_nCapacity + m_nCapacity / 2;
        // Rounds up to a multiple of 1024 strictly above the wanted size. From capacity 0 a need
        // of 300 gives 1024; from 4096 a need of 4100 asks for 6144 and gives 7168.
        size_t nCapacity = (nWanted / kDataStep + 1) * kDataStep;
        unsigned char* pData = static_cast<unsigned char*>(realloc(m_pData, nCapacity));
        if (!pData)
            return PDF_ERR_NO_MEMORY;
        m_pData = pData;
        m_nCapacity = nCapacity;
    }
    // The pair is added once the buffer has room and before m_nUsed moves, so a failure up to here
    // leaves the collected objects as they were.
    status = m_pairs.Append(SPair{nNumber, static_cast<uint32_t>(m_nUsed)});
    if (status != PDF_OK)
        return status;
    if (bytes.Size())
        memcpy(m_pData + m_nUsed, bytes.Data(), bytes.Size());
    m_nUsed += bytes.Size();
    // Keeps neighbours apart: 12 and 7 become "12 7 ", with offsets 0 and 3, where "127" would
    // read as one number.
    m_pData[m_nUsed++] = ' ';
    return PDF_OK;
}

namespace {

// Appends the decimal digits and a space; the space after the header's last number also parts it
// from the first object.
int AppendNumber(uint32_t nValue, CPdfByteVector* pText)
{
    char digits[16];
    int status = PdfUIntToStr(nValue, digits, sizeof(digits));
    if (status == PDF_OK)
        status = pText->Append(reinterpret_cast<const unsigned char*>(digits), static_cast<unsigned>(strlen(digits)));
    if (status == PDF_OK)
        status = pText->Append(' ');
    return status;
}

int WriteStream(IPdfStreamWriter* pWriter, const CPdfDictionary* pDictionary, const CPdfByteVector& header,
                const unsigned char* pData, size_t nLength)
{
    int status = pWriter->Begin(pDictionary);
    // The false says that more data follows; the object data below is passed as the last piece.
    if (status == PDF_OK)
        status = pWriter->Write(header.Data(), header.Size(), false);
    if (status == PDF_OK)
        status = pWriter->Write(pData, nLength, true);
    if (status == PDF_OK)
        status = pWriter->End();
    return status;
}

}  // namespace

int CPdfObjectStreamBuilder::Flush(CPdfFile* pTarget, CPdfSecurityHandler* pSecurity, uint64_t* pOffset)
{
    // Two numbers of at most ten digits and their spaces per pair, reserved at once.
    CPdfByteVector header;
    int status = header.Reserve(m_pairs.Size() * 22);
    for (unsigned i = 0; i < m_pairs.Size() && status == PDF_OK; ++i) {
        status = AppendNumber(m_pairs[i].nNumber, &header);
        if (status == PDF_OK)
            status = AppendNumber(m_pairs[i].nOffset, &header);
    }
    if (status != PDF_OK)
        return status;
    CPdfDictionary* pDictionary = CPdfDictionary::Create();
    if (!pDictionary)
        return PDF_ERR_NO_MEMORY;
    status = pDictionary->SetName("Type", "ObjStm");
    if (status == PDF_OK)
        status = pDictionary->SetInteger("N", static_cast<int>(m_pairs.Size()));
    // The objects follow the header directly, so its length is where offset 0 lies. The pairs (12,
    // 0) and (15, 3) give "12 0 15 3 ", ten bytes, and /First 10.
    if (status == PDF_OK)
        status = pDictionary->SetInteger("First", static_cast<int>(header.Size()));
    uint64_t nPosition = 0;
    // Taken before the writer exists, because writing moves the target's position.
    if (status == PDF_OK)
        status = pTarget->Tell(&nPosition);
    CPdfStreamWriter* pWriter = nullptr;
    if (status == PDF_OK)
        status = CPdfStreamWriter::Create(pTarget, m_nStreamNumber, 0, true, nullptr, pSecurity, false, &pWriter);
    if (status == PDF_OK)
        status = WriteStream(pWriter, pDictionary, header, m_pData, m_nUsed);
    // Still null when an earlier step failed, so the release has to be conditional.
    if (pWriter)
        pWriter->Release();
    pDictionary->Release();
    // Set on success only; a caller must not read the offset after an error.
    if (status == PDF_OK)
        *pOffset = nPosition + kPdfObjectFrameLead;
    return status;
}
