/*
 * Runs each input byte through the inherited code expander and lets the predictor hand out what
 * has collected in m_output. A failure is kept and returned by every later PutData, while input
 * after the end-of-data code is ignored. Init must come first.
 */
#include "filters/PdfLZWFilter.h"

#include "core/PdfErrors.h"

int CPdfLZWFilter::Init(const PdfPredictorParams* params)
{
    PdfPredictorParams p = params ? *params : PdfPredictorParams();
    // An EarlyChange value other than 1 turns early change off.
    if (!CPdfLZWExpander::Init(p.EarlyChange == 1))
        return PDF_ERR_NO_MEMORY;
    return m_predictor.Init(p);
}

int CPdfLZWFilter::PutData(const unsigned char* data, size_t length, bool)
{
    if (m_nFailure != 0)
        return m_nFailure;
    // Compacting here rather than per row keeps handing out rows free of copies.
    m_output.Compact();
    size_t limit = OutputLimit();
    for (size_t i = 0; i < length && !m_bEndOfData; ++i) {
        switch (PutByte(data[i], limit)) {
        case kGoOn:
            break;
        case kEndOfData:
            m_bEndOfData = true;
            break;
        case kNoMemory:
            // Bytes expanded before the failure stay in m_output for GetOutput.
            return m_nFailure = PDF_ERR_NO_MEMORY;
        default:
            return m_nFailure = PDF_ERR_INVALID;
        }
    }
    return PDF_OK;
}

int CPdfLZWFilter::GetOutput(const unsigned char** data, size_t* length)
{
    return m_predictor.TakeOutput(m_output, data, length);
}
