/*
 * Turns an embedded JBIG2 stream into the bitmap of one page. Init creates the decoder and loads
 * the optional globals stream, PutData gathers bytes until the last chunk starts the single
 * decode, and GetOutput then gives out the bitmap's bytes once. The output pointer comes from the
 * page's bitmap and is not freed here, so it is used only while the decoder lives.
 */
#include "filters/PdfJBIG2Filter.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfObjectSource.h"
#include "core/PdfParser.h"
#include "core/PdfTrace.h"
#include "graphics/PdfBufferedStream.h"
#include "jbig2/Decoder.h"

#include <new>
#include <string.h>

namespace {

bool IsJBIG2Name(const CPdfObject* pObject)
{
    const char* name = nullptr;
    return pObject && pObject->GetType() == PDF_TYPE_NAME &&
           static_cast<const CPdfSimpleObject*>(pObject)->GetName(&name) == PDF_OK && strcmp(name, "JBIG2Decode") == 0;
}

// The globals' own data: a chain that holds JBIG2Decode again is not decoded, which ends
// globals that name themselves (or each other) as their globals.
class CGlobalsStream : public CPdfBufferedStream {
public:
    explicit CGlobalsStream(IPdfObjectSource* pDocument) : CPdfBufferedStream(pDocument) {}

    // The check runs before the base class call, so a refused stream is never begun there.
    void OnStreamBegin(CPdfParser* pParser) override
    {
        if (HoldsJBIG2Filter()) {
            pParser->Stop(PDF_ERR_FORMAT);
            return;
        }
        CPdfBufferedStream::OnStreamBegin(pParser);
    }

private:
    bool HoldsJBIG2Filter() const
    {
        CPdfDictionary* pDict = GetDictionary();
        CPdfObject* pFilter = pDict ? pDict->Find("Filter") : nullptr;
        if (!pFilter)
            return false;
        if (pFilter->GetType() != PDF_TYPE_ARRAY)
            return IsJBIG2Name(pFilter);
        CPdfArray* pArray = static_cast<CPdfArray*>(pFilter);
        for (unsigned i = 0; i < pArray->Size(); ++i)
            if (IsJBIG2Name(pArray->GetValue(i)))
                return true;
        return false;
    }
};

}  // namespace

CPdfJBIG2Filter::~CPdfJBIG2Filter()
{
    delete m_pDecoder;
    ReleaseGlobals();
}

void CPdfJBIG2Filter::ReleaseGlobals()
{
    delete m_pGlobals;
    m_pGlobals = nullptr;
}

int CPdfJBIG2Filter::Init(CPdfDictionary* pParams, IPdfObjectSource* pDocument)
{
    delete m_pDecoder;
    m_pDecoder = new (std::nothrow) jbig2::CDecoder();
    m_bEmitted = false;
    m_bDecoded = false;
    ReleaseGlobals();
    if (!m_pDecoder)
        return PDF_ERR_NO_MEMORY;
    if (!pParams || !pDocument)
        return PDF_OK;
    int nNumber = 0;
    int nGeneration = 0;
    // Parameters that yield no reference count as having no globals, and Init still succeeds.
    if (pParams->GetReference("JBIG2Globals", &nNumber, &nGeneration) != PDF_OK)
        return PDF_OK;
    CGlobalsStream* pGlobals = new (std::nothrow) CGlobalsStream(pDocument);
    if (!pGlobals)
        return PDF_ERR_NO_MEMORY;
    // Until the assignment to m_pGlobals the new stream belongs to this function, so the failure
    // path deletes it.
    if (pDocument->LoadObject(nNumber, nGeneration, pGlobals) != PDF_OK || !pGlobals->GetDictionary()) {
        delete pGlobals;
        return PDF_OK;
    }
    PdfTrace("JBIG2 Globals Data Length=%d\n", (int)pGlobals->Length());
    m_pGlobals = pGlobals;
    return PDF_OK;
}

int CPdfJBIG2Filter::PutData(const unsigned char* data, size_t length, bool last)
{
    // Once Decode has run, with or without success, later chunks are accepted and dropped; its
    // error is reported only by the call that ran it.
    if (m_bDecoded)
        return PDF_OK;
    if (length) {
        // Nothing is skipped or compacted in m_collected, so Unread() in Decode is the whole
        // stream from its first byte.
        int status = m_collected.Append(data, length, OutputLimit());
        if (status != PDF_OK)
            return status;
    }
    return last ? Decode() : PDF_OK;
}

int CPdfJBIG2Filter::Decode()
{
    m_bDecoded = true;
    if (!m_pDecoder)
        return PDF_ERR_FORMAT;
    m_pDecoder->SetMemoryLimit(OutputLimit());
    if (m_pGlobals)
        m_pDecoder->SetGlobals(m_pGlobals->Data(), m_pGlobals->Length());
    m_pDecoder->Decode(m_collected.Unread(), m_collected.UnreadLength());
    int error = m_pDecoder->GetError();
    if (error != 0) {
        PdfTrace("Error decoding JBIG2: %d\n", error);
        return StatusOf(error);
    }
    // The globals are held until Decode has finished with the data pointer passed to SetGlobals.
    ReleaseGlobals();
    jbig2::CSharedRef<jbig2::CPageInformationSegment> page = m_pDecoder->GetPageInformationSegment(1);
    if (!page || !page->GetBitmap())
        return PDF_ERR_FORMAT;
    jbig2::CBitmapRef bitmap = page->GetBitmap();
    // An invalid bitmap is not an error: m_pOutput stays as it was, and without earlier output
    // GetOutput then yields zero bytes.
    if (bitmap->IsValid()) {
        bitmap->ConvertForOutput();
        uint64_t length = 0;
        m_pOutput = bitmap->GetData(&length);
        m_nOutput = (size_t)length;
    }
    return PDF_OK;
}

int CPdfJBIG2Filter::StatusOf(int decoderError)
{
    if (decoderError == 0)
        return PDF_OK;
    if (decoderError == jbig2::kErrNoMemory)
        return PDF_ERR_NO_MEMORY;
    return decoderError == jbig2::kErrUnsupported ? PDF_ERR_UNSUPPORTED : PDF_ERR_FORMAT;
}

int CPdfJBIG2Filter::GetOutput(const unsigned char** data, size_t* length)
{
    *data = nullptr;
    *length = 0;
    // No output yet and output already given both answer PDF_OK with a null pointer and zero
    // length.
    if (m_bEmitted || !m_pOutput)
        return PDF_OK;
    *data = m_pOutput;
    *length = m_nOutput;
    m_bEmitted = true;
    return PDF_OK;
}
